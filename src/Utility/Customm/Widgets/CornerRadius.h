#pragma once
// Rounded corners and borders as properties of any view, for screens and
// interface files that set them: writing a corner radius or a border width
// also clips the view's content to its bounds. Main thread only.
#include <optional>

#include "platform/base/color.h"
#include "platform/ui/view.h"

class CornerRadius {
 public:
  // Sets the layer's corner radius and clips to the bounds.
  static void setCornerRadius(platform::ui::View& view, double radius);
  static double cornerRadius(const platform::ui::View& view) { return view.cornerRadius(); }
  // Sets the layer's border width and clips to the bounds.
  static void setBorderWidth(platform::ui::View& view, double width);
  static double borderWidth(const platform::ui::View& view) { return view.borderWidth(); }
  static void setBorderColor(platform::ui::View& view, std::optional<platform::base::Color> color);
  static std::optional<platform::base::Color> borderColor(const platform::ui::View& view) {
    return view.borderColor();
  }
};
