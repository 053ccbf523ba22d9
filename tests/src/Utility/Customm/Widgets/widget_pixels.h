#pragma once
// Reading what a widget shows: the points of a snapshot whose pixels pass a test.
#include <functional>
#include <optional>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/render/image.h"

namespace hesha::test {

inline bool isRed(const platform::base::Color& c) { return c.a > 0.5 && c.r > 0.7 && c.g < 0.35 && c.b < 0.35; }
inline bool isInk(const platform::base::Color& c) { return c.a > 0.3; }

// The box (in points) around the pixels that pass, or nothing when none does.
inline std::optional<platform::base::Rect> boxOf(const platform::render::Image& image,
                                                 const std::function<bool(const platform::base::Color&)>& pass) {
  int x0 = image.pixelWidth(), y0 = image.pixelHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (pass(image.pixel(x, y))) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < 0) return std::nullopt;
  const double s = image.scale();
  return platform::base::Rect(x0 / s, y0 / s, (x1 + 1 - x0) / s, (y1 + 1 - y0) / s);
}

// Whether any pixel within rect (points) passes.
inline bool anyIn(const platform::render::Image& image, const platform::base::Rect& rect,
                  const std::function<bool(const platform::base::Color&)>& pass) {
  const double s = image.scale();
  for (int y = int(rect.minY() * s); y < int(rect.maxY() * s); ++y)
    for (int x = int(rect.minX() * s); x < int(rect.maxX() * s); ++x)
      if (pass(image.pixel(x, y))) return true;
  return false;
}

}  // namespace hesha::test
