/*
 * Reads rendered pixels back for tests: a PixelTest picks which pixels count, countPixels counts
 * the ones that pass inside a half-open box, and boundsOf finds the tightest box around them. near
 * and sameColor compare colors channel by channel within a tolerance.
 */
#pragma once
// Reading drawn pixels back: counts over pixel boxes, and the box that ink covers.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/base/color.h"
#include "platform/render/image.h"

namespace platform::render::test {

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

using PixelTest = std::function<bool(const base::Color&)>;

inline bool isInk(const base::Color& c) { return c.a > 0.25; }

// The box is not clipped to the image here; its coordinates go straight to image.pixel.
inline int countPixels(const Image& image, PixelBox box, const PixelTest& test) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
}

inline PixelBox wholeImage(const Image& image) { return {0, 0, image.pixelWidth(), image.pixelHeight()}; }

// The smallest box holding every pixel that passes test; empty when none does.
inline PixelBox boundsOf(const Image& image, const PixelTest& test) {
  // Starts inverted (x0 = width, x1 = 0) so the first passing pixel sets all four edges; with
  // none, x1 <= x0 keeps it empty.
  PixelBox b{image.pixelWidth(), image.pixelHeight(), 0, 0};
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (test(image.pixel(x, y))) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

inline bool near(double a, double b, double tolerance = 2.0 / 255) { return std::abs(a - b) <= tolerance; }

inline bool sameColor(const base::Color& a, const base::Color& b, double tolerance = 2.0 / 255) {
  // Color channels get twice the alpha tolerance (4/255 by default), and are skipped entirely when
  // a's alpha is exactly zero.
  return near(a.a, b.a, tolerance) && (a.a == 0 || (near(a.r, b.r, tolerance * 2) && near(a.g, b.g, tolerance * 2) &&
                                                    near(a.b, b.b, tolerance * 2)));
}

}  // namespace platform::render::test
