#pragma once
// Overlays: shapes laid on the map in map points (lines, areas, circles,
// tiles of the app's own), and the overlay views that draw them. The map view
// asks its delegate for an overlay's view when the overlay is added; a view
// draws in the map's own drawing pass, above the map tiles and below the
// annotation views, through an OverlayContext that maps map points to the
// map view's points. Overlays and their views are created and changed on the
// main thread; a tile overlay's loader runs on the background queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/map/projection.h"
#include "platform/map/tile_source.h"

namespace platform::render {
class Canvas;
class Image;
}  // namespace platform::render

namespace platform::map {

class Overlay {
 public:
  virtual ~Overlay() = default;
  // A point of the overlay (its centre, or its first point).
  virtual Coordinate coordinate() const = 0;
  // The map rect the overlay's drawing lies in; the map skips overlays outside the visible rect.
  virtual MapRect boundingMapRect() const = 0;
};

// The base of the map's own shapes: a title and a subtitle, as annotations have.
class Shape : public Overlay {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& subtitle() const { return subtitle_; }
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }

 private:
  std::string title_, subtitle_;
};

// Points in map points, in order.
class MultiPoint : public Shape {
 public:
  const std::vector<MapPoint>& points() const { return points_; }
  std::vector<Coordinate> coordinates() const;
  Coordinate coordinate() const override;
  MapRect boundingMapRect() const override { return bounds_; }

 protected:
  explicit MultiPoint(std::vector<MapPoint> points);

 private:
  std::vector<MapPoint> points_;
  MapRect bounds_;
};

class Polyline : public MultiPoint {
 public:
  static std::shared_ptr<Polyline> withCoordinates(const std::vector<Coordinate>& coordinates);
  static std::shared_ptr<Polyline> withPoints(std::vector<MapPoint> points);
  explicit Polyline(std::vector<MapPoint> points) : MultiPoint(std::move(points)) {}
};

// An area: the outer ring, closed implicitly.
class Polygon : public MultiPoint {
 public:
  static std::shared_ptr<Polygon> withCoordinates(const std::vector<Coordinate>& coordinates);
  explicit Polygon(std::vector<MapPoint> points) : MultiPoint(std::move(points)) {}
};

// A circle of a radius in metres on the ground.
class Circle : public Shape {
 public:
  Circle(Coordinate center, double radiusMeters);
  Coordinate coordinate() const override { return center_; }
  double radius() const { return radius_; }
  // The square about the centre whose half side is the radius in map points at the centre's latitude.
  MapRect boundingMapRect() const override;

 private:
  Coordinate center_;
  double radius_;
};

// What a tile overlay's loader answers: an image or an error (never both).
struct TileLoadError {
  int code = -1;
  std::string description;
};
using TileResult = std::function<void(std::shared_ptr<platform::render::Image>, std::optional<TileLoadError>)>;

// Tiles of the app's own over the whole world, asked by x, y and zoom of the
// map's tile grid. loadTile runs on the background queue and answers once,
// from any thread; a tile that failed is not asked again until the map reloads.
class TileOverlay : public Overlay {
 public:
  using Loader = std::function<void(TileKey key, TileResult result)>;
  explicit TileOverlay(Loader loader = {}) : loader_(std::move(loader)) {}
  Coordinate coordinate() const override { return {0, 0}; }
  MapRect boundingMapRect() const override { return kWorldMapRect; }
  // Subclasses may answer here instead of giving a loader. Without either, every tile fails.
  virtual void loadTile(TileKey key, TileResult result);

 private:
  Loader loader_;
};

// How the map hands an overlay view its drawing space.
struct OverlayContext {
  MapRect visibleMapRect;
  double zoomScale = 1;  // view points per map point
  double zoomLevel = 0;  // the map's zoom level now
  int tileZoom = 0;      // the tile grid the map draws at
  platform::base::Point pointForMapPoint(MapPoint p) const {
    return {(p.x - visibleMapRect.origin.x) * zoomScale, (p.y - visibleMapRect.origin.y) * zoomScale};
  }
};

// Draws one overlay. An app-defined overlay gets a subclass of this from the
// delegate that draws it; the map's own shapes get the views below.
class OverlayView {
 public:
  explicit OverlayView(std::shared_ptr<Overlay> overlay) : overlay_(std::move(overlay)) {}
  virtual ~OverlayView() = default;
  const std::shared_ptr<Overlay>& overlay() const { return overlay_; }
  virtual void draw(platform::render::Canvas& canvas, const OverlayContext& context) = 0;
  // Asks the map to draw again (after a change of style or shape).
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }

 private:
  std::shared_ptr<Overlay> overlay_;
  bool needsDisplay_ = true;
};

// Stroke and fill of a path overlay: line width in points, colours, dash lengths (empty: solid).
class OverlayPathView : public OverlayView {
 public:
  using OverlayView::OverlayView;
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  std::optional<platform::base::Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<platform::base::Color> color);
  std::optional<platform::base::Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<platform::base::Color> color);
  const std::vector<double>& lineDashPattern() const { return dash_; }
  void setLineDashPattern(std::vector<double> dash);

 protected:
  // Strokes (and fills, when closed) a path in view points with this view's style.
  void drawPath(platform::render::Canvas& canvas, const std::vector<platform::base::Point>& points, bool closed);

 private:
  double lineWidth_ = 1;
  std::optional<platform::base::Color> strokeColor_ = platform::base::Color::blue();
  std::optional<platform::base::Color> fillColor_;
  std::vector<double> dash_;
};

class PolylineView : public OverlayPathView {
 public:
  using OverlayPathView::OverlayPathView;
  void draw(platform::render::Canvas& canvas, const OverlayContext& context) override;
};

class PolygonView : public OverlayPathView {
 public:
  using OverlayPathView::OverlayPathView;
  void draw(platform::render::Canvas& canvas, const OverlayContext& context) override;
};

class CircleView : public OverlayPathView {
 public:
  using OverlayPathView::OverlayPathView;
  void draw(platform::render::Canvas& canvas, const OverlayContext& context) override;
};

// Draws a TileOverlay's tiles, asking its loader for those that show and
// keeping them in a cache of its own. onTileLoaded runs on the main loop
// (the map redraws there).
class TileOverlayView : public OverlayView {
 public:
  explicit TileOverlayView(std::shared_ptr<TileOverlay> overlay);
  ~TileOverlayView() override;
  void draw(platform::render::Canvas& canvas, const OverlayContext& context) override;
  void setOnTileLoaded(std::function<void()> fn);
  // Forgets every tile and every failure.
  void reloadData();
  size_t pendingTiles() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::map
