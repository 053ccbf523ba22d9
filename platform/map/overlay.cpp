/*
 * Implements the map's overlay shapes and the views that draw them onto a Canvas. Shapes keep
 * their points in map points with a bounds rect computed once. Each view casts its overlay() to
 * the shape it draws and maps points to view points through the OverlayContext. A style setter
 * only marks the view as needing display; drawing reads the style at draw time. TileOverlayView
 * draws cached tiles, queues a background load for each tile it lacks, and applies each answer on
 * the main loop to a shared State it holds weakly, where a generation count set by reloadData
 * discards stale answers.
 */
#include "platform/map/overlay.h"

#include <algorithm>
#include <cmath>

#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "platform/map/tile_cache.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"

namespace platform::map {

using platform::base::Point;
using platform::base::Rect;

// bounds_ reads points_ after the move, which works because points_ is declared before bounds_ in
// the class, so it is initialized first.
MultiPoint::MultiPoint(std::vector<MapPoint> points) : points_(std::move(points)), bounds_(rectForPoints(points_)) {}

std::vector<Coordinate> MultiPoint::coordinates() const {
  std::vector<Coordinate> out;
  out.reserve(points_.size());
  for (auto& p : points_) out.push_back(coordinateForMapPoint(p));
  return out;
}

// This is the centre of the bounds, not a point of the shape. For example, points (0,0) and (10,4)
// give the map point (5,2). An empty shape gives a default Coordinate.
Coordinate MultiPoint::coordinate() const {
  return points_.empty() ? Coordinate{} : coordinateForMapPoint({bounds_.midX(), bounds_.midY()});
}

namespace {
std::vector<MapPoint> toMapPoints(const std::vector<Coordinate>& coordinates) {
  std::vector<MapPoint> points;
  points.reserve(coordinates.size());
  for (auto& c : coordinates) points.push_back(mapPointForCoordinate(c));
  return points;
}
}  // namespace

std::shared_ptr<Polyline> Polyline::withCoordinates(const std::vector<Coordinate>& coordinates) {
  return std::make_shared<Polyline>(toMapPoints(coordinates));
}

std::shared_ptr<Polyline> Polyline::withPoints(std::vector<MapPoint> points) {
  return std::make_shared<Polyline>(std::move(points));
}

std::shared_ptr<Polygon> Polygon::withCoordinates(const std::vector<Coordinate>& coordinates) {
  return std::make_shared<Polygon>(toMapPoints(coordinates));
}

// A negative radius is clamped to 0, so the bounding rect never has a negative size.
Circle::Circle(Coordinate center, double radiusMeters) : center_(center), radius_(std::max(0.0, radiusMeters)) {}

MapRect Circle::boundingMapRect() const {
  MapPoint c = mapPointForCoordinate(center_);
  // For example, a 100 m radius at 2 map points per metre gives half = 200, so the rect starts 200
  // left of and above the centre and is 400 on a side.
  double half = radius_ * mapPointsPerMeterAtLatitude(center_.latitude);
  return {{c.x - half, c.y - half}, {2 * half, 2 * half}};
}

// A set loader takes precedence over this default. Without one, the result is answered at once on
// the calling thread with code -1.
void TileOverlay::loadTile(TileKey key, TileResult result) {
  if (loader_) {
    loader_(key, std::move(result));
    return;
  }
  result(nullptr, TileLoadError{-1, "no tile loader"});
}

// Overlay views.

void OverlayPathView::setLineWidth(double width) {
  lineWidth_ = width;
  // Every style setter only marks the view; drawPath picks the new value up on the next pass.
  setNeedsDisplay();
}
void OverlayPathView::setStrokeColor(std::optional<platform::base::Color> color) {
  strokeColor_ = color;
  setNeedsDisplay();
}
void OverlayPathView::setFillColor(std::optional<platform::base::Color> color) {
  fillColor_ = color;
  setNeedsDisplay();
}
void OverlayPathView::setLineDashPattern(std::vector<double> dash) {
  dash_ = std::move(dash);
  setNeedsDisplay();
}

void OverlayPathView::drawPath(platform::render::Canvas& canvas, const std::vector<Point>& points, bool closed) {
  // A single point or an empty path draws nothing.
  if (points.size() < 2) return;
  platform::render::StrokeStyle style;
  style.width = lineWidth_;
  style.dash = dash_;
  // Round caps would add half the line width to each end of every dash, so dashed lines use butt
  // caps.
  style.cap = dash_.empty() ? platform::render::LineCap::Round : platform::render::LineCap::Butt;
  style.join = platform::render::LineJoin::Round;
  // The fill goes first, so the stroke lies on top of the fill's edge.
  if (closed) {
    if (fillColor_) canvas.fillRings({points}, *fillColor_);
    if (strokeColor_ && lineWidth_ > 0) canvas.strokeRings({points}, *strokeColor_, style);
  } else if (strokeColor_ && lineWidth_ > 0) {
    canvas.strokePolyline(points, *strokeColor_, style);
  }
}

namespace {
std::vector<Point> viewPoints(const MultiPoint& shape, const OverlayContext& context) {
  std::vector<Point> out;
  out.reserve(shape.points().size());
  for (auto& p : shape.points()) out.push_back(context.pointForMapPoint(p));
  return out;
}
}  // namespace

void PolylineView::draw(platform::render::Canvas& canvas, const OverlayContext& context) {
  // The cast is to MultiPoint, so any multi-point overlay given to this view draws as an open
  // line.
  if (auto* line = dynamic_cast<const MultiPoint*>(overlay().get()))
    drawPath(canvas, viewPoints(*line, context), false);
}

void PolygonView::draw(platform::render::Canvas& canvas, const OverlayContext& context) {
  if (auto* area = dynamic_cast<const MultiPoint*>(overlay().get())) drawPath(canvas, viewPoints(*area, context), true);
}

void CircleView::draw(platform::render::Canvas& canvas, const OverlayContext& context) {
  auto* circle = dynamic_cast<const Circle*>(overlay().get());
  if (!circle) return;
  MapRect r = circle->boundingMapRect();
  Point a = context.pointForMapPoint(r.origin);
  // The oval's size is the bounding rect scaled by zoomScale, and its origin is the rect's corner
  // in view points.
  Rect oval{a.x, a.y, r.size.width * context.zoomScale, r.size.height * context.zoomScale};
  if (auto fill = fillColor()) canvas.fillEllipse(oval, *fill);
  if (auto stroke = strokeColor(); stroke && lineWidth() > 0) canvas.strokeEllipse(oval, *stroke, lineWidth());
}

// The tile overlay's view. Its state is shared with the loads in flight,
// which hold it weakly: a load that answers after the view has gone is dropped.
struct TileOverlayView::State {
  // The cache capacity is size_t(8) << 20, that is 8 × 2^20 in TileCache's units.
  TileCache cache{size_t(8) << 20};
  std::vector<TileKey> pending;
  std::vector<TileKey> failed;
  std::function<void()> onLoaded;
  // reloadData increments this. Each load captures the value, and an answer is applied only while
  // the value still matches.
  int generation = 0;
};

TileOverlayView::TileOverlayView(std::shared_ptr<TileOverlay> overlay)
    : OverlayView(std::move(overlay)), state_(std::make_shared<State>()) {}

TileOverlayView::~TileOverlayView() = default;

void TileOverlayView::setOnTileLoaded(std::function<void()> fn) { state_->onLoaded = std::move(fn); }

size_t TileOverlayView::pendingTiles() const { return state_->pending.size(); }

// Loads still in flight carry the old generation and are dropped when they answer, so an old
// answer cannot fill the cleared cache.
void TileOverlayView::reloadData() {
  state_->cache.clear();
  state_->failed.clear();
  state_->pending.clear();
  ++state_->generation;
}

void TileOverlayView::draw(platform::render::Canvas& canvas, const OverlayContext& context) {
  // The cast yields a shared_ptr, and the lambdas copy it, so the overlay stays alive until its
  // load answers.
  auto tiles = std::dynamic_pointer_cast<TileOverlay>(overlay());
  if (!tiles) return;
  auto& st = *state_;
  for (TileKey key : tilesCovering(context.visibleMapRect, context.tileZoom)) {
    MapRect r = mapRectForTile(key);
    Point a = context.pointForMapPoint(r.origin);
    Rect dest{a.x, a.y, r.size.width * context.zoomScale, r.size.height * context.zoomScale};
    if (auto image = st.cache.get(key)) {
      canvas.drawImage(*image, dest);
      continue;
    }
    auto has = [&](const std::vector<TileKey>& list) { return std::find(list.begin(), list.end(), key) != list.end(); };
    // At most one load per key is in flight, and a failed key is not asked again until reloadData
    // clears the list.
    if (has(st.failed) || has(st.pending)) continue;
    st.pending.push_back(key);
    // The load holds the state only weakly, so it never keeps a destroyed view's state alive.
    std::weak_ptr<State> weak = state_;
    int generation = st.generation;
    // loadTile may answer on any thread. The answer is posted to the main loop, so pending, failed
    // and the cache are only touched there.
    platform::base::dispatchBackground([tiles, key, weak, generation] {
      tiles->loadTile(key, [key, weak, generation](std::shared_ptr<platform::render::Image> image,
                                                   std::optional<TileLoadError> error) {
        platform::base::postMain([key, weak, generation, image = std::move(image), error] {
          auto st = weak.lock();
          // The answer is dropped when the view is gone or reloadData ran after the load was
          // queued.
          if (!st || st->generation != generation) return;
          std::erase(st->pending, key);
          if (image && !error)
            st->cache.put(key, image);
          else
            st->failed.push_back(key);
          // This runs after every answer, success or failure, so the map can redraw.
          if (st->onLoaded) st->onLoaded();
        });
      });
    });
  }
}

}  // namespace platform::map
