#pragma once
// Drawing into an Image over cairo. Coordinates are points; the image's scale
// maps them to pixels, so fillRect at whole points covers whole pixels.
// A canvas lives for one drawing pass on one thread; the image outlives it.
#include <memory>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/render/image.h"

namespace platform::render {

class TextLayout;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// How a line is stroked: width in points, dash lengths (on, off, …; empty: solid), ends and corners.
struct StrokeStyle {
  double width = 1;
  std::vector<double> dash;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Round;
};

class Canvas {
 public:
  explicit Canvas(std::shared_ptr<Image> target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // State: transform, clip and alpha are saved and restored together.
  void save();
  void restore();
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void clipRect(const platform::base::Rect& rect);
  void clipRoundedRect(const platform::base::Rect& rect, double radius);
  // Multiplies into all later drawing until the matching restore.
  void setAlpha(double alpha);
  // Drawing between beginGroup and endGroup is composed first, then drawn
  // with alpha, so overlapping parts do not show through each other.
  void beginGroup();
  void endGroup(double alpha);

  void fillRect(const platform::base::Rect& rect, const platform::base::Color& color);
  void fillRoundedRect(const platform::base::Rect& rect, double radius, const platform::base::Color& color);
  // Strokes lie inside rect, as a border does.
  void strokeRect(const platform::base::Rect& rect, const platform::base::Color& color, double width);
  void strokeRoundedRect(const platform::base::Rect& rect, double radius, const platform::base::Color& color,
                         double width);
  void rotate(double radians);
  void fillEllipse(const platform::base::Rect& rect, const platform::base::Color& color);
  void strokeEllipse(const platform::base::Rect& rect, const platform::base::Color& color, double width);
  void strokeLine(platform::base::Point a, platform::base::Point b, const platform::base::Color& color, double width);
  void fillPolygon(const std::vector<platform::base::Point>& points, const platform::base::Color& color);
  void strokePolyline(const std::vector<platform::base::Point>& points, const platform::base::Color& color,
                      double width);
  void strokePolyline(const std::vector<platform::base::Point>& points, const platform::base::Color& color,
                      const StrokeStyle& style);
  // An area with holes: the rings are closed and filled by the even-odd rule.
  void fillRings(const std::vector<std::vector<platform::base::Point>>& rings, const platform::base::Color& color);
  void strokeRings(const std::vector<std::vector<platform::base::Point>>& rings, const platform::base::Color& color,
                   const StrokeStyle& style);
  // Scales the whole image into dest.
  void drawImage(const Image& image, const platform::base::Rect& dest, double alpha = 1.0);
  void drawText(const TextLayout& layout, platform::base::Point origin);

  std::shared_ptr<Image> target() const;
  // The part of the current coordinate space that drawing can still reach
  // (the clip and the image's edges), so that large content draws only what shows.
  platform::base::Rect clipBounds() const;

 private:
  // Text draws itself through the cairo context (cairo_t*) and the current alpha.
  friend class TextLayout;
  void* cairoContext() const;
  double currentAlpha() const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::render
