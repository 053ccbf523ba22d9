#include "src/Utility/Customm/Widgets/DetailButton.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;

DetailButton::DetailButton() : DetailTextDrawn(platform::ui::ButtonType::Custom) {}

void DetailButton::setText(const std::string& text, const Font& font, const Color& color) {
  setTitle(text);
  attributed_.reset(text, font, color);
  setNeedsDisplay();
}

void DetailButton::setKeyWordTextArray(const std::vector<std::string>& keywords, const Font&, const Color& color) {
  // Each keyword's underline follows its colour.
  for (const auto& found : attributed_.findKeywords(keywords)) {
    attributed_.colorFound(found, color);
    const auto [index, length] = attributed_.characterRange(found);
    setStyle(1, index, length);
  }
  setNeedsDisplay();
}

// The title label keeps the plain text for readers; the button draws the text itself.
void DetailButton::layoutSubviews() {
  Button::layoutSubviews();
  titleLabel()->setHidden(true);
}

void DetailButton::draw(platform::render::Canvas& canvas, const Rect& dirty) {
  Button::draw(canvas, dirty);
  drawText(canvas);
}
