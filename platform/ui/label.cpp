/*
 * Draws read-only text by building a render TextLayout from the label's text, font, colour, line
 * count, alignment and break mode; each setter stores its value and asks for a redraw. draw() asks
 * textRectForBounds for a rect whose height comes from that same layout, centred vertically, and
 * drawTextInRect then draws the layout clipped to the bounds. sizeThatFits measures with the
 * unshrunk font, while drawing uses effectiveFont, which may shrink a one-line label to fit.
 * applyProperty maps interface-file keys onto the setters.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

#include "platform/render/canvas.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/text_support.h"

namespace platform::ui {

using platform::base::Rect;
using platform::base::Size;
using platform::render::Font;
using platform::render::TextLayout;

// Labels ignore touches until userInteractionEnabled is set again.
Label::Label() { setUserInteractionEnabled(false); }

void Label::setText(const std::string& text) {
  // Setting the same text returns early, which keeps its spans and skips a redraw. New text drops
  // the spans, since their byte ranges were set against the old text.
  if (text == text_) return;
  text_ = text;
  spans_.clear();
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void Label::setTextColor(const platform::base::Color& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void Label::setTextAlignment(platform::render::TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // A negative count becomes 0, which means no limit.
  numberOfLines_ = std::max(0, lines);
  setNeedsDisplay();
}

void Label::setLineBreakMode(platform::render::LineBreak mode) {
  lineBreak_ = mode;
  setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  adjustsFontSize_ = adjusts;
  setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
  // The factor is clamped to [0, 1]; 0 makes effectiveFont use 0.1 instead.
  minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
  setNeedsDisplay();
}

void Label::setTextSpans(std::vector<platform::render::TextSpan> spans) {
  spans_ = std::move(spans);
  setNeedsDisplay();
}

Font Label::effectiveFont(double width) const {
  // Shrinking applies only to adjusting one-line labels with a positive width and some text; every
  // other case draws with the font as set.
  if (!adjustsFontSize_ || numberOfLines_ != 1 || width <= 0 || text_.empty()) return font_;
  double natural = platform::render::measureText(text_, font_).width;
  if (natural <= width) return font_;
  double minimum = std::max(1.0, font_.size * (minimumScaleFactor_ > 0 ? minimumScaleFactor_ : 0.1));
  Font f = font_;
  // Starts from the proportional size, rounded down to a half point. For example, size 17, natural
  // width 200 and width 150 give 17 × 150 / 200 = 12.75, which becomes 12.5. The loop below then
  // steps down by 0.5 while the text is still too wide and the size is above the minimum, because
  // measured width need not scale exactly with size.
  f.size = std::max(minimum, std::floor(font_.size * width / natural * 2) / 2);
  while (f.size > minimum && platform::render::measureText(text_, f).width > width) f.size -= 0.5;
  return f;
}

TextLayout Label::makeLayout(double width) const {
  // The highlighted colour is used only while highlighted and when one has been set.
  auto color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
  TextLayout layout(text_, effectiveFont(width), color, width, numberOfLines_, alignment_, lineBreak_);
  if (!spans_.empty()) layout.setSpans(spans_);
  return layout;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  // One-line labels are measured at width 0 with Clip, not their own break mode. The font used is
  // font_, not the shrunk effectiveFont.
  double width = numberOfLines_ == 1 ? 0 : std::max(0.0, size.width);
  TextLayout layout(text_, font_, textColor_, width, numberOfLines_, alignment_,
                    numberOfLines_ == 1 ? platform::render::LineBreak::Clip : lineBreak_);
  if (!spans_.empty()) layout.setSpans(spans_);
  return layout.size();
}

Rect Label::textRectForBounds(const Rect& bounds, int) const {
  // Empty text gives a zero-height rect on the vertical middle of the bounds.
  if (text_.empty()) return {bounds.x(), bounds.midY(), bounds.width(), 0};
  double h = makeLayout(bounds.width()).size().height;
  h = std::min(h, bounds.height());
  // The height is capped at the bounds and centred. For example, bounds 44 high with a 20-high
  // layout put the text at y + 12.
  return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
}

void Label::drawTextInRect(platform::render::Canvas& canvas, const Rect& rect) {
  if (text_.empty()) return;
  // The drawing is clipped to the whole bounds, not just the text rect, with the layout placed at
  // the rect's origin.
  textsupport::drawClipped(canvas, makeLayout(rect.width()), bounds(), rect.origin);
}

void Label::draw(platform::render::Canvas& canvas, const Rect&) {
  drawTextInRect(canvas, textRectForBounds(bounds(), numberOfLines_));
}

PropertyResult Label::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Properties shared by the text views are tried first. Their result is returned as soon as one
  // of them handles the key.
  if (auto common = textsupport::applyCommonProperty(*this, key, value)) return *common;
  if (key == "numberOfLines") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    // The number is truncated to int; the setter then clamps negatives to 0.
    setNumberOfLines(int(*n));
  } else if (key == "lineBreakMode") {
    auto m = nibvalue::lineBreak(value);
    if (!m) return PropertyResult::Invalid;
    setLineBreakMode(*m);
  } else if (key == "adjustsFontSizeToFitWidth") {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    setAdjustsFontSizeToFitWidth(*b);
  } else if (key == "minimumScaleFactor") {
    auto n = nibvalue::number(value);
    if (!n) return PropertyResult::Invalid;
    setMinimumScaleFactor(*n);
  } else {
    // Keys the label does not know go on to View.
    return View::applyProperty(key, value);
  }
  return PropertyResult::Applied;
}

}  // namespace platform::ui
