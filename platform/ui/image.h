#pragma once
// A picture that stretches only between its caps, as the phone's resizable
// images do: drawn into a rect of any size, its corners keep their size, the
// edges between them stretch along their own length and the middle both ways.
// Bubbles and button backgrounds keep their rounded ends so. Where the rect
// is smaller than two caps, the caps shrink in proportion. Immutable; any
// thread may draw it.
#include <memory>

#include "platform/base/geometry.h"

namespace platform::render {
class Canvas;
class Image;
}  // namespace platform::render

namespace platform::ui {

class ResizableImage {
 public:
  // Caps in points of the picture; caps that do not fit are cut to its size.
  ResizableImage(std::shared_ptr<platform::render::Image> image, platform::base::EdgeInsets caps);
  // The older form: a left and a top cap, and one point beyond each that
  // stretches (the right and bottom caps are the rest). Null without an image.
  static std::shared_ptr<ResizableImage> stretchable(std::shared_ptr<platform::render::Image> image, double leftCap,
                                                     double topCap);

  const std::shared_ptr<platform::render::Image>& image() const { return image_; }
  const platform::base::EdgeInsets& capInsets() const { return caps_; }
  // The picture's own size in points.
  platform::base::Size size() const;

  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dest) const;

 private:
  std::shared_ptr<platform::render::Image> image_;
  platform::base::EdgeInsets caps_;
};

}  // namespace platform::ui
