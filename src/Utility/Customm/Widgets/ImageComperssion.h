#pragma once
// Resizing pictures: stretched to a size, or fitted into it whole and centred.
// The navigation-bar pictures are sized with it. New images are made at
// scale 1 (a pixel per point) unless a scale is given. Any thread, one image
// at a time.
#include <memory>

#include "platform/base/geometry.h"
#include "platform/render/image.h"

class ImageComperssion {
 public:
  // A new image of exactly size with the whole image stretched into it (the
  // aspect ratio is not kept, nothing is cut off).
  static std::shared_ptr<platform::render::Image> imageByScalingAndCroppingForSize(
      const platform::render::Image& image, platform::base::Size size, double scale = 1.0);

  // Where scaleToSize draws an image of pixel size w x h in a target of size:
  // the factor is the smaller of height / h and width / w (single precision),
  // the origin ((width - w f) / 2, (height - h f) / 2) truncated to whole points.
  static platform::base::Rect aspectFitRect(int pixelWidth, int pixelHeight, platform::base::Size size);
  // A new image of size with image drawn into it whole, centred (see aspectFitRect).
  static std::shared_ptr<platform::render::Image> scaleToSize(const platform::render::Image& image,
                                                              platform::base::Size size, double scale = 1.0);
};
