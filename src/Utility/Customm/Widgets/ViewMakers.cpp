/*
 * Gives layout code the screen's width, read from the shared application each call, and a label
 * built on a clear background with the given font, colour, alignment and text.
 */
#include "src/Utility/Customm/Widgets/ViewMakers.h"

#include "platform/ui/application.h"
#include "platform/ui/label.h"

double screenWidth() { return platform::ui::Application::shared().screenSize().width; }

std::shared_ptr<platform::ui::Label> makeLabel(const platform::base::Rect& frame, const platform::render::Font& font,
                                               const platform::base::Color& color, const std::string& text,
                                               platform::render::TextAlignment alignment) {
  auto label = platform::ui::makeView<platform::ui::Label>(frame);
  // Clear, so the label shows whatever lies behind it rather than a fill of its own.
  label->setBackgroundColor(platform::base::Color::clear());
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(alignment);
  label->setText(text);
  return label;
}
