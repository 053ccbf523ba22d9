/*
 * Sizes, places and draws a text badge that lives as a subview. Every setter that can change its
 * size or pinned point calls reposition. reposition sizes the badge from its text and font,
 * centres it on the chosen point of the parent's bounds, and sets autoresizing margins so it stays
 * there as the parent resizes. Colour setters only redraw. Placement needs a superview, so
 * didMoveToSuperview runs it again once the badge is added.
 */
#include "platform/ui/badge_view.h"

#include <algorithm>

#include "platform/render/canvas.h"
#include "platform/render/text_layout.h"

namespace platform::ui {

using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {
constexpr double kPaddingX = 6;
constexpr double kPaddingY = 2;
}  // namespace

BadgeView::BadgeView() {
  setUserInteractionEnabled(false);
  setHidden(true);
}

std::shared_ptr<BadgeView> BadgeView::attach(const std::shared_ptr<View>& parent, BadgeAlignment alignment) {
  auto badge = std::make_shared<BadgeView>();
  badge->setBadgeAlignment(alignment);
  // With a null parent the badge comes back unattached and places itself when it is later added.
  if (parent) parent->addSubview(badge);
  return badge;
}

void BadgeView::setBadgeText(const std::string& text) {
  text_ = text;
  // The size is recomputed because the pill's width follows the text.
  setHidden(text_.empty());
  reposition();
}

void BadgeView::setBadgeAlignment(BadgeAlignment alignment) {
  alignment_ = alignment;
  reposition();
}

void BadgeView::setBadgePositionAdjustment(Point adjustment) {
  adjustment_ = adjustment;
  reposition();
}

void BadgeView::setBadgeBackgroundColor(const platform::base::Color& color) {
  background_ = color;
  setNeedsDisplay();
}

void BadgeView::setBadgeTextColor(const platform::base::Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void BadgeView::setBadgeTextFont(const platform::render::Font& font) {
  font_ = font;
  reposition();
}

void BadgeView::didMoveToSuperview() {
  View::didMoveToSuperview();
  reposition();
}

Size BadgeView::sizeThatFits(Size) const {
  if (text_.empty()) return {};
  Size t = platform::render::measureText(text_, font_);
  // Text measuring 4 by 12 gives height 16 and width max(16, 16) = 16, a circle; text measuring 20
  // by 12 gives a 32 by 16 pill.
  double h = t.height + 2 * kPaddingY;
  return {std::max(h, t.width + 2 * kPaddingX), h};
}

// Centred on its pinned point of the parent, and kept there as the parent
// resizes: the margins on the far side of that point are the flexible ones.
void BadgeView::reposition() {
  auto parent = superview();
  // There is no point to pin to yet; didMoveToSuperview calls this again once there is one.
  if (!parent) return;
  Size size = sizeThatFits({});
  Size p = parent->bounds().size;
  double x = 0, y = 0;
  uint32_t mask = 0;
  switch (alignment_) {
    case BadgeAlignment::TopLeft:
    case BadgeAlignment::CenterLeft:
    case BadgeAlignment::BottomLeft: x = 0; mask |= Autoresizing::FlexibleRightMargin; break;
    case BadgeAlignment::TopRight:
    case BadgeAlignment::CenterRight:
    case BadgeAlignment::BottomRight: x = p.width; mask |= Autoresizing::FlexibleLeftMargin; break;
    // Centre alignments pin to the middle, so both horizontal margins stretch.
    default: x = p.width / 2; mask |= Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin;
  }
  switch (alignment_) {
    case BadgeAlignment::TopLeft:
    case BadgeAlignment::TopRight:
    case BadgeAlignment::TopCenter: y = 0; mask |= Autoresizing::FlexibleBottomMargin; break;
    case BadgeAlignment::BottomLeft:
    case BadgeAlignment::BottomRight:
    case BadgeAlignment::BottomCenter: y = p.height; mask |= Autoresizing::FlexibleTopMargin; break;
    default: y = p.height / 2; mask |= Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin;
  }
  setAutoresizingMask(mask);
  // The pinned point plus the adjustment becomes the badge's centre. TopRight on a 100 by 40
  // parent with a 32 by 16 badge gives a frame at (84, -8), half outside the corner.
  setFrame({x + adjustment_.x - size.width / 2, y + adjustment_.y - size.height / 2, size.width, size.height});
  setNeedsDisplay();
}

void BadgeView::draw(platform::render::Canvas& canvas, const Rect&) {
  if (text_.empty()) return;
  Rect b = bounds();
  // A radius of half the height gives the pill round ends.
  canvas.fillRoundedRect(b, b.height() / 2, background_);
  platform::render::TextLayout layout(text_, font_, textColor_);
  Size t = layout.size();
  layout.draw(canvas, {b.midX() - t.width / 2, b.midY() - t.height / 2});
}

}  // namespace platform::ui
