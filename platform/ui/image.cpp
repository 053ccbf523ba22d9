#include "platform/ui/image.h"

#include <algorithm>
#include <array>

#include "platform/render/canvas.h"
#include "platform/render/image.h"

namespace platform::ui {

using platform::base::EdgeInsets;
using platform::base::Rect;
using platform::base::Size;

namespace {

// Three spans along one axis: the low cap, the stretched middle, the high cap.
struct Spans {
  std::array<double, 4> at;  // where the spans begin and the last ends
};

Spans sourceSpans(double length, double low, double high) { return {{0, low, length - high, length}}; }

// The caps keep their length while they fit, and share what there is when they do not.
Spans destSpans(double origin, double length, double low, double high) {
  if (low + high > length && low + high > 0) {
    const double f = length / (low + high);
    low *= f;
    high *= f;
  }
  return {{origin, origin + low, origin + length - high, origin + length}};
}

}  // namespace

ResizableImage::ResizableImage(std::shared_ptr<platform::render::Image> image, EdgeInsets caps)
    : image_(std::move(image)) {
  const Size size = image_ ? image_->size() : Size{0, 0};
  caps.left = std::clamp(caps.left, 0.0, size.width);
  caps.right = std::clamp(caps.right, 0.0, size.width - caps.left);
  caps.top = std::clamp(caps.top, 0.0, size.height);
  caps.bottom = std::clamp(caps.bottom, 0.0, size.height - caps.top);
  caps_ = caps;
}

std::shared_ptr<ResizableImage> ResizableImage::stretchable(std::shared_ptr<platform::render::Image> image,
                                                            double leftCap, double topCap) {
  if (!image) return nullptr;
  const Size size = image->size();
  const EdgeInsets caps{topCap, leftCap, std::max(0.0, size.height - topCap - 1),
                        std::max(0.0, size.width - leftCap - 1)};
  return std::make_shared<ResizableImage>(std::move(image), caps);
}

Size ResizableImage::size() const { return image_ ? image_->size() : Size{0, 0}; }

void ResizableImage::draw(platform::render::Canvas& canvas, const Rect& dest) const {
  if (!image_) return;
  const Size size = image_->size();
  if (size.width <= 0 || size.height <= 0 || dest.width() <= 0 || dest.height() <= 0) return;
  const Spans sx = sourceSpans(size.width, caps_.left, caps_.right);
  const Spans sy = sourceSpans(size.height, caps_.top, caps_.bottom);
  const Spans dx = destSpans(dest.x(), dest.width(), caps_.left, caps_.right);
  const Spans dy = destSpans(dest.y(), dest.height(), caps_.top, caps_.bottom);
  // Each of the nine parts: the whole picture scaled so that the part's
  // source lands on its destination, clipped to that destination.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const double srcW = sx.at[col + 1] - sx.at[col], srcH = sy.at[row + 1] - sy.at[row];
      const double dstW = dx.at[col + 1] - dx.at[col], dstH = dy.at[row + 1] - dy.at[row];
      if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) continue;
      const double fx = dstW / srcW, fy = dstH / srcH;
      canvas.save();
      canvas.clipRect({dx.at[col], dy.at[row], dstW, dstH});
      canvas.drawImage(*image_,
                       {dx.at[col] - sx.at[col] * fx, dy.at[row] - sy.at[row] * fy, size.width * fx, size.height * fy});
      canvas.restore();
    }
}

}  // namespace platform::ui
