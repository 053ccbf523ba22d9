#pragma once
// Shows an image within its bounds as its contentMode says, or a resizable
// image (platform/ui/image.h) over its whole bounds, its caps kept. Takes no
// touches unless userInteractionEnabled is set. A missing image draws nothing.
#include <memory>

#include "platform/ui/view.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

class ResizableImage;

// Where content of a size lands within bounds for a content mode.
platform::base::Rect contentRect(ContentMode mode, platform::base::Size content, const platform::base::Rect& bounds);

class ImageView : public View {
 public:
  ImageView();
  explicit ImageView(std::shared_ptr<platform::render::Image> image);
  std::string className() const override { return "ImageView"; }

  std::shared_ptr<platform::render::Image> image() const { return image_; }
  // A plain image: drawn as the content mode says (a resizable one set before is dropped).
  void setImage(std::shared_ptr<platform::render::Image> image);
  // Stretched over the bounds between its caps; image() is then its picture.
  void setResizableImage(std::shared_ptr<ResizableImage> image);
  const std::shared_ptr<ResizableImage>& resizableImage() const { return resizable_; }
  std::shared_ptr<platform::render::Image> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<platform::render::Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  // Runs then on the main loop once the view has a size (soon, when it has
  // one now), so that a picture for it is made at that size rather than at
  // a guess. One at a time: a later call drops an earlier one, as does the
  // view's end.
  void whenSized(std::function<void()> then);
  void setBounds(const platform::base::Rect& bounds) override;

  // The image's size in points (zero without an image).
  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  std::shared_ptr<platform::render::Image> image_;
  std::shared_ptr<ResizableImage> resizable_;
  std::shared_ptr<platform::render::Image> highlightedImage_;
  bool highlighted_ = false;
  std::function<void()> whenSized_;
};

}  // namespace platform::ui
