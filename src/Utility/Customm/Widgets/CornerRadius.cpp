/*
 * Each setter writes the view's own layer property; radius and border width also turn on clipping,
 * the colour alone does not.
 */
#include "src/Utility/Customm/Widgets/CornerRadius.h"

void CornerRadius::setCornerRadius(platform::ui::View& view, double radius) {
  view.setCornerRadius(radius);
  view.setMasksToBounds(true);
}

void CornerRadius::setBorderWidth(platform::ui::View& view, double width) {
  view.setBorderWidth(width);
  view.setMasksToBounds(true);
}

void CornerRadius::setBorderColor(platform::ui::View& view, std::optional<platform::base::Color> color) {
  view.setBorderColor(color);
}
