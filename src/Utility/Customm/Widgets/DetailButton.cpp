#include "src/Utility/Customm/Widgets/DetailButton.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::TextSpan;

DetailButton::DetailButton() : Button(platform::ui::ButtonType::Custom) {}

void DetailButton::setText(const std::string& text, const Font& font, const Color& color) {
  setTitle(text);
  attributed_.reset(text, font, color);
  setNeedsDisplay();
}

void DetailButton::setKeyWordTextArray(const std::vector<std::string>& keywords, const Font&, const Color& color) {
  for (const auto& found : attributed_.findKeywords(keywords)) {
    TextSpan span;
    span.start = found.start;
    span.length = found.length;
    span.color = color;
    attributed_.addSpan(span);
    const auto index = static_cast<int64_t>(attributed_.characterIndex(found.start));
    const auto end = static_cast<int64_t>(attributed_.characterIndex(found.start + found.length));
    setStyle(1, index, end - index);
  }
  setNeedsDisplay();
}

void DetailButton::setTextFont(const std::vector<std::string>& keywords, const Font& font, const Color& color) {
  for (const auto& found : attributed_.findKeywords(keywords)) {
    TextSpan span;
    span.start = found.start;
    span.length = found.length;
    span.color = color;
    span.font = font;
    attributed_.addSpan(span);
  }
  setNeedsDisplay();
}

void DetailButton::setStyle(int32_t style, int64_t index, int64_t length) {
  if (!attributed_.underline(style, index, length)) return;
  markLine_ = false;
  setNeedsDisplay();
}

void DetailButton::setVerticalAlignment(int32_t alignment) {
  verticalAlignment_ = alignment;
  setNeedsDisplay();
}

// The title label keeps the plain text for readers; the button draws the text itself.
void DetailButton::layoutSubviews() {
  Button::layoutSubviews();
  titleLabel()->setHidden(true);
}

void DetailButton::draw(platform::render::Canvas& canvas, const Rect& dirty) {
  Button::draw(canvas, dirty);
  attributed_.draw(canvas, bounds().size, verticalAlignment_);
}
