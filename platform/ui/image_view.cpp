/*
 * Draws an image within the view's bounds. A plain image is placed by contentRect for the view's
 * content mode. A resizable image is stretched over the whole bounds instead. The highlighted
 * image replaces either one while the view is highlighted. setImage drops any resizable image, and
 * setResizableImage makes image() its picture, so only one source is live at a time. whenSized
 * keeps one callback, which setBounds posts to the main loop once the bounds have width and
 * height.
 */
#include "platform/ui/image_view.h"

#include <algorithm>
#include <utility>

#include "platform/base/run_loop.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/image.h"
#include "platform/ui/nib_values.h"

namespace platform::ui {

using platform::base::Rect;
using platform::base::Size;

// Aspect modes scale by the smaller (fit) or larger (fill) ratio and centre the result. For
// example, content 100x50 in bounds 200x200 gives fx 2 and fy 4: fit is 200x100 at y 50, and fill
// is 400x200 at x -100. Content with no area fills the bounds.
Rect contentRect(ContentMode mode, Size c, const Rect& b) {
  double w = c.width, h = c.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      if (w <= 0 || h <= 0) return b;
      double fx = b.width() / w, fy = b.height() / h;
      double f = mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
      return {b.x() + (b.width() - w * f) / 2, b.y() + (b.height() - h * f) / 2, w * f, h * f};
    }
    default:
      break;
  }
  // The remaining modes keep the content's own size, start centred and pin the edges the mode
  // names; Bottom sets y to maxY minus h.
  double x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
  switch (mode) {
    case ContentMode::Top: y = b.y(); break;
    case ContentMode::Bottom: y = b.maxY() - h; break;
    case ContentMode::Left: x = b.x(); break;
    case ContentMode::Right: x = b.maxX() - w; break;
    case ContentMode::TopLeft: x = b.x(); y = b.y(); break;
    case ContentMode::TopRight: x = b.maxX() - w; y = b.y(); break;
    case ContentMode::BottomLeft: x = b.x(); y = b.maxY() - h; break;
    case ContentMode::BottomRight: x = b.maxX() - w; y = b.maxY() - h; break;
    default: break;
  }
  return {x, y, w, h};
}

// An image view takes no touches until userInteractionEnabled is set again.
ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<platform::render::Image> image) : ImageView() {
  image_ = std::move(image);
  if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::whenSized(std::function<void()> then) {
  whenSized_ = std::move(then);
  // Re-applying the current bounds lets a view that already has a size post the callback at once.
  setBounds(bounds());
}

void ImageView::setBounds(const Rect& bounds) {
  View::setBounds(bounds);
  // std::exchange empties whenSized_ before posting, so each callback is posted once.
  if (whenSized_ && bounds.width() > 0 && bounds.height() > 0)
    platform::base::postMain(std::exchange(whenSized_, nullptr));
}

void ImageView::setImage(std::shared_ptr<platform::render::Image> image) {
  image_ = std::move(image);
  resizable_.reset();
  setNeedsDisplay();
}

void ImageView::setResizableImage(std::shared_ptr<ResizableImage> image) {
  resizable_ = std::move(image);
  image_ = resizable_ ? resizable_->image() : nullptr;
  setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<platform::render::Image> image) {
  highlightedImage_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

void ImageView::draw(platform::render::Canvas& canvas, const Rect&) {
  // A resizable image ignores the content mode; a highlighted image, when set and highlighted,
  // takes precedence.
  if (resizable_ && !(highlighted_ && highlightedImage_)) return resizable_->draw(canvas, bounds());
  auto img = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (!img) return;
  canvas.drawImage(*img, contentRect(contentMode(), img->size(), bounds()));
}

PropertyResult ImageView::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "image" || key == "highlightedImage") {
    auto img = nibvalue::image(value);
    // An unreadable image value is reported as Invalid; keys other than the two image keys go to
    // View.
    if (!img) return PropertyResult::Invalid;
    if (key == "image") setImage(*img);
    else setHighlightedImage(*img);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
