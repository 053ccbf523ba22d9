/*
 * Makes a new image from an existing one, either stretched over a target size or fitted into it
 * whole and centred. Both start from a blank image whose pixel size is the point size times scale.
 * That image comes back blank when it has no pixels or there is nothing to draw.
 */
#include "src/Utility/Customm/Widgets/ImageComperssion.h"

#include <cmath>

#include "platform/render/canvas.h"

using platform::base::Rect;
using platform::base::Size;
using platform::render::Canvas;
using platform::render::Image;

namespace {

std::shared_ptr<Image> blank(Size size, double scale) {
  // Rounded to whole pixels and kept from going negative: 100.4 pt at scale 2 gives 201 pixels.
  const int w = std::max(0, static_cast<int>(std::lround(size.width * scale)));
  const int h = std::max(0, static_cast<int>(std::lround(size.height * scale)));
  return Image::create(w, h, scale);
}

}  // namespace

std::shared_ptr<Image> ImageComperssion::imageByScalingAndCroppingForSize(const Image& image, Size size,
                                                                         double scale) {
  auto result = blank(size, scale);
  // A target with no pixels is returned as it is, without making a canvas on it.
  if (result->pixelWidth() == 0 || result->pixelHeight() == 0) return result;
  Canvas canvas(result);
  // The source fills the whole target in points, so its aspect ratio is given up.
  canvas.drawImage(image, {0, 0, size.width, size.height});
  return result;
}

Rect ImageComperssion::aspectFitRect(int pixelWidth, int pixelHeight, Size size) {
  if (pixelWidth <= 0 || pixelHeight <= 0) return {};
  const float w = static_cast<float>(pixelWidth), h = static_cast<float>(pixelHeight);
  // Worked case: 200x100 pixels into 100x100 gives factor min(1, 0.5) = 0.5, so the rect is 100x50
  // at (0, 25).
  const float factor = std::min(static_cast<float>(size.height) / h, static_cast<float>(size.width) / w);
  const double x = std::trunc((size.width - w * factor) / 2);
  const double y = std::trunc((size.height - h * factor) / 2);
  return {x, y, w * factor, h * factor};
}

std::shared_ptr<Image> ImageComperssion::scaleToSize(const Image& image, Size size, double scale) {
  auto result = blank(size, scale);
  const Rect dest = aspectFitRect(image.pixelWidth(), image.pixelHeight(), size);
  // A source with no pixels gives an empty rect, so the blank result is returned undrawn.
  if (result->pixelWidth() == 0 || result->pixelHeight() == 0 || dest.isEmpty()) return result;
  Canvas canvas(result);
  canvas.drawImage(image, dest);
  return result;
}
