#pragma once
// Shows an image within its bounds as its contentMode says. Takes no touches
// unless userInteractionEnabled is set. A missing image draws nothing.
#include <memory>

#include "platform/ui/view.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

// Where content of a size lands within bounds for a content mode.
platform::base::Rect contentRect(ContentMode mode, platform::base::Size content, const platform::base::Rect& bounds);

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(std::shared_ptr<platform::render::Image> image);
  std::string className() const override { return "ImageView"; }

  std::shared_ptr<platform::render::Image> image() const { return image_; }
  void setImage(std::shared_ptr<platform::render::Image> image);
  std::shared_ptr<platform::render::Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<platform::render::Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // The image's size in points (zero without an image).
  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  std::shared_ptr<platform::render::Image> image_;
  std::shared_ptr<platform::render::Image> highlightedImage_;
  bool highlighted_ = false;
};

}  // namespace platform::ui
