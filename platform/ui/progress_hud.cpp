/*
 * Implements the progress overlay: the static helpers make overlays over a host view and find the
 * ones showing among its direct subviews, and show and hide flip showing_ and fade alpha, with
 * finishHiding doing the final hide, removal and completion. The subviews are added lazily by
 * ensureParts, because it needs a shared pointer to the overlay. layoutSubviews computes box_,
 * which draw then fills and moveClearOfContent shifts by changing yOffset_. The Content helper
 * walks the host's view tree in window coordinates to find what the box should not cover.
 */
#include "platform/ui/progress_hud.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;
using platform::render::Font;

namespace {
// Side of the square indicator, gap between stacked parts, and corner radius of the box.
constexpr double kIndicatorSize = 37;
constexpr double kPadding = 4;
constexpr double kCornerRadius = 10;
}  // namespace

namespace {

// Between a note moved clear and what it keeps clear of.
constexpr double kClearGap = 6;

// What a note must not lie over, in window points: controls, rows, a
// table's headers and footers, and texts, as far as they show (within the
// scrolling views around them, and not wholly under an opaque view drawn
// after them, as a screen pushed over another is). Other overlays are passed by.
struct Content {
  // Each rect is paired with its visit number. Visits go a view before its subviews and subviews
  // in list order, so a cover with a higher number is visited after the thing it may hide.
  std::vector<std::pair<size_t, Rect>> things, covers;
  size_t drawn = 0;

  // visible is the window rect the view can show within. It narrows as the walk enters scroll
  // views and clipping views.
  void collect(const View& view, const Rect& visible) {
    // A hidden, near-transparent or overlay view is skipped along with its whole subtree, this
    // overlay included.
    if (view.isHidden() || view.alpha() < 0.01 || dynamic_cast<const ProgressHUD*>(&view)) return;
    const Rect frame = view.convert(view.bounds(), nullptr);
    const Rect shown = frame.intersection(visible);
    if (shown.isEmpty()) return;
    ++drawn;
    // An opaque view is recorded as a cover before it is classed, so a control can hide things
    // visited before it. Its own entry has the same number, so it never hides itself.
    if (view.backgroundColor().a >= 0.99 && view.alpha() >= 0.99) covers.emplace_back(drawn, shown);
    auto* label = dynamic_cast<const Label*>(&view);
    auto* up = view.superview().get();
    // A table's headers and footers are the views besides its rows that run
    // across it (its scroll bars and index are narrow).
    const bool header = dynamic_cast<const TableView*>(up) && !dynamic_cast<const TableViewCell*>(&view) &&
                        frame.width() >= up->bounds().width() / 2;
    // A control, a row or a header is one thing under a finger: all of it counts.
    if (dynamic_cast<const Control*>(&view) || dynamic_cast<const TableViewCell*>(&view) || header) {
      // Returning here leaves a control's, row's or header's subviews unvisited: the whole rect
      // already counts.
      things.emplace_back(drawn, shown);
      return;
    }
    // A label with text counts, but its subviews are still walked.
    if (label && !label->text().empty()) things.emplace_back(drawn, shown);
    // Scroll views and clipping views cut their subviews to what they show. Other views pass on
    // the rect they received.
    const Rect inner = dynamic_cast<const ScrollView*>(&view) || view.clipsToBounds() ? shown : visible;
    for (const auto& sub : view.subviews()) collect(*sub, inner);
  }

  // A thing is dropped when a later-visited cover contains it within half a point. For example, a
  // row 3 at (0,100,320,44) is dropped under a cover 7 at (0,0,320,480), but kept under a cover 2
  // at the same place.
  std::vector<Rect> shown() const {
    std::vector<Rect> out;
    for (const auto& thing : things) {
      // Named apart: a lambda may not capture a structured binding in C++20 as clang reads it.
      const auto& at = thing.first;
      const Rect& rect = thing.second;
      const bool hidden = std::any_of(covers.begin(), covers.end(), [&](const auto& cover) {
        const Rect& over = cover.second;
        return cover.first > at && over.minX() <= rect.minX() + 0.5 && over.maxX() >= rect.maxX() - 0.5 &&
               over.minY() <= rect.minY() + 0.5 && over.maxY() >= rect.maxY() - 0.5;
      });
      if (!hidden) out.push_back(rect);
    }
    return out;
  }
};

}  // namespace

// Starts hidden and follows its host's size. The subviews are not added here but by ensureParts.
ProgressHUD::ProgressHUD()
    : label_(std::make_shared<Label>()),
      detailsLabel_(std::make_shared<Label>()),
      spinner_(std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge)) {
  setHidden(true);
  setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  label_->setFont(Font::boldSystem(16));
  label_->setTextColor(Color::white());
  label_->setTextAlignment(platform::render::TextAlignment::Center);
  detailsLabel_->setFont(Font::boldSystem(12));
  detailsLabel_->setTextColor(Color::white());
  detailsLabel_->setTextAlignment(platform::render::TextAlignment::Center);
  detailsLabel_->setNumberOfLines(0);
  spinner_->setHidesWhenStopped(true);
}

ProgressHUD::~ProgressHUD() { cancelDelayedHide(); }

// Const but changes the view tree through the shared pointer. Without an owning pointer it leaves
// partsAdded_ false, so a later call from create, show or layout tries again.
void ProgressHUD::ensureParts() const {
  if (partsAdded_) return;
  auto self = sharedAs<ProgressHUD>();
  if (!self) return;
  partsAdded_ = true;
  self->addSubview(spinner_);
  self->addSubview(label_);
  self->addSubview(detailsLabel_);
}

// ---- Making and finding overlays

std::shared_ptr<ProgressHUD> ProgressHUD::create(const std::shared_ptr<View>& view) {
  // A null view gives an overlay that is not in any view.
  auto hud = std::make_shared<ProgressHUD>();
  hud->ensureParts();
  if (view) {
    hud->setFrame(view->bounds());
    view->addSubview(hud);
  }
  return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
  auto hud = create(view);
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(animated);
  return hud;
}

// Only direct subviews are checked, in subview order, so back() is the frontmost.
std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::visibleHUDs(const View& view) {
  std::vector<std::shared_ptr<ProgressHUD>> found;
  for (auto& sub : view.subviews()) {
    auto hud = std::dynamic_pointer_cast<ProgressHUD>(sub);
    if (hud && hud->isShowing()) found.push_back(hud);
  }
  return found;
}

bool ProgressHUD::hideHUDForView(const View& view, bool animated) {
  auto shown = visibleHUDs(view);
  if (shown.empty()) return false;
  shown.back()->hide(animated);
  return true;
}

std::shared_ptr<ProgressHUD> ProgressHUD::showText(const std::shared_ptr<View>& view, const std::string& text,
                                                   double seconds) {
  // The hide is scheduled right after the show, so the note fades in, waits seconds, fades out and
  // is removed.
  auto hud = create(view);
  hud->setMode(ProgressHUDMode::Text);
  hud->setLabelText(text);
  hud->setMargin(10);
  hud->setYOffset(-40);
  hud->setRemoveFromSuperViewOnHide(true);
  hud->show(true);
  hud->hide(true, seconds);
  return hud;
}

// Everything is compared in window coordinates. The area is the overlay's own bounds, so the box
// is kept within it.
void ProgressHUD::moveClearOfContent() {
  auto host = superview();
  if (!host) return;
  // Lays out first so that box_ matches the current text.
  layoutIfNeeded();
  const Rect area = convert(bounds(), nullptr);
  const Rect box = convert(box_, nullptr);
  Content found;
  found.collect(*host, area);
  const std::vector<Rect> content = found.shown();
  // Only what lies across the box's columns is in its way up or down.
  std::vector<std::pair<double, double>> taken;
  for (const auto& r : content)
    if (r.maxX() > box.minX() - kClearGap && r.minX() < box.maxX() + kClearGap)
      taken.emplace_back(r.minY() - kClearGap, r.maxY() + kClearGap);
  auto clearAt = [&](double top) {
    // A place counts only if the whole box fits in the area and meets no span. Spans that merely
    // touch the box do not overlap it.
    if (top < area.minY() || top + box.height() > area.maxY()) return false;
    return std::none_of(taken.begin(), taken.end(), [&](const auto& span) {
      return span.first < top + box.height() && span.second > top;
    });
  };
  // Already clear: the box stays put.
  if (clearAt(box.minY())) return;
  // The places nearest to where it is: just below or just above each thing in the way, or at the area's ends.
  std::vector<double> tops = {area.minY(), area.maxY() - box.height()};
  for (const auto& [from, to] : taken) {
    tops.push_back(to);
    tops.push_back(from - box.height());
  }
  std::optional<double> best;
  // Picks the clear top nearest the current one. For example, a box at 200..260 with a row at
  // 190..234 has the span 184..240, which gives tops 240 and 124; 240 is 40 away and wins if
  // clear.
  for (double top : tops)
    if (clearAt(top) && (!best || std::abs(top - box.minY()) < std::abs(*best - box.minY()))) best = top;
  if (!best) return;
  // box_.y is midY + yOffset − height/2, so adding the difference to the offset moves the top
  // exactly onto best.
  setYOffset(yOffset_ + (*best - box.minY()));
  layoutIfNeeded();
}

// ---- Content

void ProgressHUD::setMode(ProgressHUDMode mode) {
  // The spinner runs only when the overlay is showing and indeterminate. Otherwise it stops, and
  // it hides because it hides when stopped.
  mode_ = mode;
  if (showing_ && mode_ == ProgressHUDMode::Indeterminate)
    spinner_->startAnimating();
  else
    spinner_->stopAnimating();
  setNeedsLayout();
  setNeedsDisplay();
}

std::string ProgressHUD::labelText() const { return label_->text(); }

void ProgressHUD::setLabelText(const std::string& text) {
  label_->setText(text);
  setNeedsLayout();
}

std::string ProgressHUD::detailsLabelText() const { return detailsLabel_->text(); }

void ProgressHUD::setDetailsLabelText(const std::string& text) {
  detailsLabel_->setText(text);
  setNeedsLayout();
}

Color ProgressHUD::detailsLabelColor() const { return detailsLabel_->textColor(); }

void ProgressHUD::setDetailsLabelColor(const Color& color) { detailsLabel_->setTextColor(color); }

void ProgressHUD::setLabelFont(const Font& font) {
  label_->setFont(font);
  setNeedsLayout();
}

void ProgressHUD::setDetailsLabelFont(const Font& font) {
  detailsLabel_->setFont(font);
  setNeedsLayout();
}

void ProgressHUD::setMargin(double margin) {
  margin_ = margin;
  setNeedsLayout();
}

void ProgressHUD::setXOffset(double offset) {
  xOffset_ = offset;
  setNeedsLayout();
}

void ProgressHUD::setYOffset(double offset) {
  yOffset_ = offset;
  setNeedsLayout();
}

void ProgressHUD::setProgress(double progress) {
  // Out-of-range values are pinned, so 1.3 is stored as 1 and −0.2 as 0.
  progress_ = std::clamp(progress, 0.0, 1.0);
  setNeedsDisplay();
}

void ProgressHUD::setBoxColor(const Color& color) {
  boxColor_ = color;
  setNeedsDisplay();
}

void ProgressHUD::setDimBackground(bool dim) {
  dimBackground_ = dim;
  setNeedsDisplay();
}

// ---- Showing and hiding

void ProgressHUD::show(bool animated) {
  ensureParts();
  // Drops any pending delayed hide so that it cannot close this new showing.
  cancelDelayedHide();
  if (mode_ == ProgressHUDMode::Text && !showing_)
    reportShownMessage({ShownMessage::Kind::Toast, {}, labelText() + detailsLabelText()});
  showing_ = true;
  if (auto parent = superview()) {
    // Refits to the host and moves in front of siblings added since it was created.
    setFrame(parent->bounds());
    parent->bringSubviewToFront(this);
  }
  if (mode_ == ProgressHUDMode::Indeterminate) spinner_->startAnimating();
  setNeedsLayout();
  // Lays out before unhiding so that the first frame drawn has the box in place.
  layoutIfNeeded();
  setHidden(false);
  if (animated) {
    setAlpha(0);
    View::animate(kFadeDuration, [this] { setAlpha(1); });
  } else {
    setAlpha(1);
  }
}

void ProgressHUD::hide(bool animated) {
  cancelDelayedHide();
  // Hiding an overlay that is not showing only cancels the delayed hide.
  if (!showing_) return;
  showing_ = false;
  if (!animated) {
    finishHiding();
    return;
  }
  // The completion holds only a weak pointer, so it does nothing if the overlay is gone by the
  // time the fade ends.
  std::weak_ptr<ProgressHUD> weak = sharedAs<ProgressHUD>();
  View::animate(
      kFadeDuration, [this] { setAlpha(0); },
      [weak](bool) {
        if (auto hud = weak.lock()) hud->finishHiding();
      });
}

// Replaces any earlier scheduled hide. Whether the overlay still shows is checked by hide when the
// timer fires.
void ProgressHUD::hide(bool animated, double afterDelay) {
  cancelDelayedHide();
  std::weak_ptr<ProgressHUD> weak = sharedAs<ProgressHUD>();
  delayedHide_ = platform::base::afterDelay(afterDelay, [weak, animated] {
    if (auto hud = weak.lock()) hud->hide(animated);
  });
}

// Shown again while fading out: it stays.
void ProgressHUD::finishHiding() {
  // A show during the fade-out set showing_ again, so the overlay stays.
  if (showing_) return;
  // Keeps the overlay alive while removeFromSuperview drops the host's hold and the completion
  // runs.
  auto keep = sharedAs<ProgressHUD>();
  spinner_->stopAnimating();
  setHidden(true);
  // Alpha goes back to 1 so that a later non-animated show is fully opaque.
  setAlpha(1);
  if (removeOnHide_) removeFromSuperview();
  if (completion_) completion_();
}

void ProgressHUD::cancelDelayedHide() {
  if (delayedHide_) delayedHide_->invalidate();
  delayedHide_.reset();
}

// ---- Layout and drawing

// The box holds, top to bottom, the indicator, the label and the details,
// each centred, and is centred (plus the offsets) in the overlay.
void ProgressHUD::layoutSubviews() {
  ensureParts();
  Rect b = bounds();
  // Two margins on each side: the box's inner margin and as much again outside it. For example, a
  // width of 320 with margin 20 gives 240.
  double maxWidth = std::max(0.0, b.width() - 4 * margin_);
  bool indicator = mode_ != ProgressHUDMode::Text;
  Size is = indicator ? Size{kIndicatorSize, kIndicatorSize} : Size{};
  Size ls = label_->text().empty() ? Size{} : label_->sizeThatFits({maxWidth, 0});
  ls.width = std::min(ls.width, maxWidth);
  Size ds = detailsLabel_->text().empty() ? Size{} : detailsLabel_->sizeThatFits({maxWidth, 0});
  ds.width = std::min(ds.width, maxWidth);
  double width = std::max({is.width, ls.width, ds.width});
  double height = is.height;
  for (double h : {ls.height, ds.height})
    if (h > 0) height += (height > 0 ? kPadding : 0) + h;
  Size box{width + 2 * margin_, height + 2 * margin_};
  // With an indicator the box is at least as wide as it is high. For example, 77×101 becomes
  // 101×101.
  if (mode_ != ProgressHUDMode::Text) box.width = std::max(box.width, box.height);
  box_ = {b.midX() + xOffset_ - box.width / 2, b.midY() + yOffset_ - box.height / 2, box.width, box.height};

  double y = box_.y() + margin_;
  spinner_->setFrame({box_.midX() - is.width / 2, y, is.width, is.height});
  // y moves only past present parts, so an empty label gets a zero-size frame and takes no space.
  if (is.height > 0) y += is.height + kPadding;
  label_->setFrame({box_.midX() - ls.width / 2, y, ls.width, ls.height});
  if (ls.height > 0) y += ls.height + kPadding;
  detailsLabel_->setFrame({box_.midX() - ds.width / 2, y, ds.width, ds.height});
  setNeedsDisplay();
  View::layoutSubviews();
}

void ProgressHUD::draw(platform::render::Canvas& canvas, const Rect&) {
  // Dimming covers the whole overlay, and the box is drawn over it.
  if (dimBackground_) canvas.fillRect(bounds(), Color::black().withAlpha(0.5));
  canvas.fillRoundedRect(box_, kCornerRadius, boxColor_);
  if (mode_ != ProgressHUDMode::Determinate) return;
  // The ring: a faint full circle and the filled part of it, clockwise from the top.
  Rect ring = spinner_->frame().insetBy(2, 2);
  Point c = ring.center();
  double r = ring.width() / 2;
  auto arc = [&](double fraction) {
    std::vector<Point> points;
    // About 64 segments for a full circle, scaled by fraction, and never fewer than 2. For
    // example, 0.25 gives 16 and 0.01 gives 2.
    int steps = std::max(2, int(64 * fraction));
    for (int i = 0; i <= steps; ++i) {
      // Angles start at −π/2, the top, and sweep fraction of a full turn.
      double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * fraction * i / steps;
      points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return points;
  };
  canvas.strokePolyline(arc(1.0), Color::white().withAlpha(0.1), 3);
  if (progress_ > 0) canvas.strokePolyline(arc(progress_), Color::white(), 3);
}

}  // namespace platform::ui
