/*
 * Implements a page indicator control that keeps one PageIndicatorView subview per page and
 * recolours the dots as the current page changes. Setters clamp the page count and current page,
 * then either rebuild the dot subviews (count or hiding changed) or only recolour them (page or
 * colours changed). layoutSubviews centres the dots in slots kSpacing wide, and a tap ending on
 * either half of the control steps one page and sends ValueChanged. applyProperty maps
 * interface-file keys onto these setters.
 */
#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Rect;
using platform::base::Size;

namespace {
// Largest dot diameter; each dot sits in a slot kSpacing wide.
constexpr double kDot = 7;
constexpr double kSpacing = 16;
}  // namespace

void PageIndicatorView::draw(platform::render::Canvas& canvas, const Rect& dirty) {
  // A dot given an image draws as a plain image view; otherwise it is a filled circle in
  // dotColor_.
  if (image()) {
    ImageView::draw(canvas, dirty);
    return;
  }
  Rect b = bounds();
  // The diameter is also capped by the view's own size, e.g. a 16 by 5 slot draws a 5-point dot.
  double d = std::min({kDot, b.width(), b.height()});
  canvas.fillEllipse({b.midX() - d / 2, b.midY() - d / 2, d, d}, dotColor_);
}

void PageControl::setNumberOfPages(int pages) {
  // Negative counts become 0; the current page is then pulled into range, e.g. shrinking from 5 to
  // 3 pages with page 4 current leaves page 2, and 0 pages leaves page 0.
  pages_ = std::max(0, pages);
  current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
  rebuild();
}

void PageControl::setCurrentPage(int page) {
  // With no pages the range is [0, 0], so currentPage reads 0.
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  recolour();
}

void PageControl::setHidesForSinglePage(bool hides) {
  hidesForSinglePage_ = hides;
  rebuild();
}

void PageControl::setPageIndicatorTintColor(const platform::base::Color& color) {
  dotColor_ = color;
  recolour();
}

void PageControl::setCurrentPageIndicatorTintColor(const platform::base::Color& color) {
  currentColor_ = color;
  recolour();
}

std::vector<std::shared_ptr<PageIndicatorView>> PageControl::indicators() const { return dots_; }

void PageControl::rebuild() {
  // Every dot is discarded and recreated, so views handed out earlier by indicators() stop being
  // subviews.
  for (auto& d : dots_) d->removeFromSuperview();
  dots_.clear();
  for (int i = 0; i < pages_; ++i) {
    auto dot = std::make_shared<PageIndicatorView>();
    dot->setContentMode(ContentMode::Center);
    dots_.push_back(dot);
    addSubview(dot);
  }
  // Hiding applies only when exactly one page exists.
  for (auto& d : dots_) d->setHidden(hidesForSinglePage_ && pages_ == 1);
  recolour();
  setNeedsLayout();
}

void PageControl::recolour() {
  for (size_t i = 0; i < dots_.size(); ++i) dots_[i]->setDotColor(int(i) == current_ ? currentColor_ : dotColor_);
  setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
  // Width is kSpacing per page, e.g. 5 pages give 80 by 37; height is fixed at 37.
  return {pages > 0 ? kSpacing * double(pages) : 0, 37};
}

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(pages_); }

void PageControl::layoutSubviews() {
  Rect b = bounds();
  double total = kSpacing * double(dots_.size());
  // Centres the row: 3 dots in a 100-wide control take 48 points starting at x = 26, each slot
  // spanning the full height.
  double x = b.x() + (b.width() - total) / 2;
  for (auto& d : dots_) {
    d->setFrame({x, b.y(), kSpacing, b.height()});
    x += kSpacing;
  }
  Control::layoutSubviews();
}

void PageControl::endTracking(const Touch& touch, const Event& event) {
  auto p = touch.locationInView(this);
  // Only a touch that ends inside the control counts, and only with at least two pages.
  if (!bounds().contains(p) || pages_ < 2) return;
  // Left of the midpoint goes back a page, otherwise forward; stepping past either end does
  // nothing and sends no event.
  int next = p.x < bounds().midX() ? current_ - 1 : current_ + 1;
  if (next < 0 || next >= pages_) return;
  setCurrentPage(next);
  sendActions(ControlEvent::ValueChanged, &event);
}

PropertyResult PageControl::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Numbers are truncated to int before the setters clamp them, so 2.7 pages becomes 2.
  if (key == "numberOfPages" || key == "currentPage") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    if (key == "numberOfPages") setNumberOfPages(int(*n));
    else setCurrentPage(int(*n));
    return PropertyResult::Applied;
  }
  if (key == "pageIndicatorTintColor" || key == "currentPageIndicatorTintColor") {
    auto c = nibvalue::color(value);
    if (!c) return PropertyResult::Invalid;
    if (key == "pageIndicatorTintColor") setPageIndicatorTintColor(*c);
    else setCurrentPageIndicatorTintColor(*c);
    return PropertyResult::Applied;
  }
  if (key == "hidesForSinglePage") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setHidesForSinglePage(*b);
    return PropertyResult::Applied;
  }
  // Other keys fall through to Control::applyProperty.
  return Control::applyProperty(key, value);
}

}  // namespace platform::ui
