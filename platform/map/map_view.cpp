/*
 * Shows a pannable, zoomable tiled map whose camera is a map-point centre plus a fractional zoom,
 * used to convert between coordinates, map points and view points. Camera changes from the
 * setters, gestures and location updates go through changeCamera or applyCamera into cameraMoved,
 * which repositions annotation views and the user dot, asks for tiles and schedules a redraw.
 * Tiles are drawn on background threads from the tile source (wrapped with live traffic when roads
 * are known) and come back on the main thread into a cache; pending requests carry a drop flag,
 * and generation_ and drawEpoch_ tell discarded or outdated results apart. Annotation views are
 * made near the screen, recycled per reuse identifier once far away, and stacked by priority in a
 * layer above the tiles, while overlays are drawn after the tiles in draw. The gesture recognisers
 * are made the first time the map enters a window.
 */
#include "platform/map/map_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/map/packages.h"
#include "platform/map/tile_cache.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"

namespace platform::map {

using platform::base::Color;
using platform::base::EdgeInsets;
using platform::base::Point;
using platform::base::Rect;
using platform::ui::GestureRecognizer;
using platform::ui::GestureState;

namespace {

// What the app hands in at start (main thread).
struct Settings {
  // The source each map copies in setUp, so setting it later changes only maps created afterwards.
  std::shared_ptr<TileSource> source;
};
// A function-local static is built on first use, so it exists before any map reads it.
Settings& settings() {
  static Settings s;
  return s;
}

// Interval of the repeating timer that steps a camera animation, sixty times a second.
constexpr double kFrameSeconds = 1.0 / 60;
// Reused views kept per identifier; more are let go.
constexpr size_t kReuseQueueLimit = 32;

// Every camera entry point passes its zoom through here, so zoom_ always stays within the map's
// range.
double clampZoom(double z) { return std::clamp(z, MapView::kMinZoomLevel, MapView::kMaxZoomLevel); }

// Grows a rect by a fraction of its own size on each side around the same centre: fx 0.5 on a
// width of 100 moves the origin 50 left and makes the width 200; fx 1 triples it.
MapRect grown(const MapRect& r, double fx, double fy) {
  double dx = r.size.width * fx, dy = r.size.height * fy;
  return {{r.origin.x - dx, r.origin.y - dy}, {r.size.width + 2 * dx, r.size.height + 2 * dy}};
}

// Recognises a dragging finger or two fingers that pinch: Began once the
// fingers have moved 10 points or changed their spread by 10 points, Changed
// with each move, Ended when the last finger lifts.
class PanPinchRecognizer : public GestureRecognizer {
 public:
  std::string className() const override { return "MapPanPinchRecognizer"; }
  // While still Possible, each new finger re-records the start, so a second finger landing before
  // the threshold restarts the measurement from the new centre and spread.
  void touchesBegan(const platform::ui::TouchSet&, const platform::ui::Event&) override {
    if (state() != GestureState::Possible) return;
    // Passing nullptr gives window coordinates; panned converts this back into the map's own
    // coordinates.
    start_ = locationInView(nullptr);
    startSpread_ = spread();
  }
  // After Began, every move reports Changed; the threshold is tested only while the gesture is
  // still Possible.
  void touchesMoved(const platform::ui::TouchSet&, const platform::ui::Event&) override {
    if (state() == GestureState::Began || state() == GestureState::Changed) {
      setState(GestureState::Changed);
      return;
    }
    if (state() != GestureState::Possible) return;
    Point p = locationInView(nullptr);
    // For example, a move of 6 by 8 points gives a distance of 10 and begins the gesture, as does
    // a spread going from 100 to 110.
    if (std::hypot(p.x - start_.x, p.y - start_.y) >= kHysteresis || std::abs(spread() - startSpread_) >= kHysteresis)
      setState(GestureState::Began);
  }
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event&) override {
    // touches holds only the lifting fingers: with two fingers down and one lifting, 2 > 1 and
    // nothing changes.
    if (numberOfTouches() > touches.size()) return;  // fingers remain
    if (state() == GestureState::Began || state() == GestureState::Changed)
      setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
      setState(GestureState::Failed);
  }
  // Where the fingers' centre was and how far apart they were when they went down (window points).
  Point start() const { return start_; }
  // Together with start(), lets panned count the movement made before the threshold was crossed.
  double startSpread() const { return startSpread_; }
  // Distance between the first two fingers in window points; 0 with one finger.
  double spread() const {
    // Only the first two fingers are measured; a third one changes neither spread nor zoom.
    if (numberOfTouches() < 2) return 0;
    Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
  }

 private:
  // The same threshold in window points applies to both movement and change of spread.
  static constexpr double kHysteresis = 10;
  Point start_;
  double startSpread_ = 0;
};

// Walks up from the touched view and stops at the first annotation view or at the map; returns
// true only for an annotation view, and when draggableOnly is set only for a draggable one.
bool onAnnotationView(const platform::ui::Touch& touch, bool draggableOnly) {
  for (auto v = touch.view(); v; v = v->superview()) {
    if (auto* a = dynamic_cast<AnnotationView*>(v.get())) return !draggableOnly || a->isDraggable();
    if (dynamic_cast<MapView*>(v.get())) break;
  }
  return false;
}

// Holds the annotation views and the user's dot; touches that hit none of them go to the map.
class AnnotationLayer : public platform::ui::View {
 public:
  std::string className() const override { return "MapAnnotationLayer"; }
  // A point that lands on the layer itself and on none of its subviews returns null, so the layer
  // never takes a touch for itself.
  std::shared_ptr<View> hitTest(Point point, const platform::ui::Event* event) override {
    auto hit = View::hitTest(point, event);
    return hit.get() == this ? nullptr : hit;
  }
};

// The user's position: a blue dot in a white ring.
class UserLocationDot : public platform::ui::View {
 public:
  // A 22-point square that takes no touches and stays hidden until positionUserLocationView has a
  // location to show.
  UserLocationDot() : View(Rect{0, 0, 22, 22}) {
    setUserInteractionEnabled(false);
    setHidden(true);
  }
  std::string className() const override { return "MapUserLocationView"; }
  // A 20-point white disc with a 14-point blue disc inset by 4 points, leaving a 3-point white
  // ring.
  void draw(platform::render::Canvas& canvas, const Rect&) override {
    canvas.fillEllipse({1, 1, 20, 20}, Color::white());
    canvas.fillEllipse({4, 4, 14, 14}, Color::rgba(0, 122, 255));
  }
};

}  // namespace

// An animated camera move: centre and zoom from → to, or a zoom that keeps
// one map point under one view point.
struct MapView::Animation {
  // Interpolated linearly by stepAnimation; toCenter has already been clamped to the world by
  // changeCamera.
  MapPoint fromCenter, toCenter;
  double fromZoom = 0, toZoom = 0;
  // Clock time when the animation began; stepAnimation measures progress from it.
  double start = 0;
  // When set, the view point whose map point pivotMap stays under it on every frame, overriding
  // the linear centre.
  std::optional<Point> pivot;
  MapPoint pivotMap;
  // The repeating frame timer and the one-shot end timer; both are invalidated by finishAnimation
  // and by the destructor.
  platform::base::TimerRef frames, end;
  std::vector<TileKey> landing;  // the tiles the camera shows where it ends
};

// A tile asked of the source; dropped, it is not drawn once its turn comes.
struct MapView::PendingTile {
  // The tile asked for; matched against the wanted list in requestVisibleTiles.
  TileKey key;
  // Shared with the background job and set on the main thread, hence atomic; the job skips drawing
  // once it is set.
  std::shared_ptr<std::atomic<bool>> dropped;
};

// The map's own recognisers and the rules for which touches each takes.
struct MapView::Gestures : platform::ui::GestureRecognizerDelegate {
  std::shared_ptr<PanPinchRecognizer> panPinch;
  std::shared_ptr<platform::ui::TapGestureRecognizer> doubleTap;
  std::shared_ptr<platform::ui::TapGestureRecognizer> singleTap;  // the bare map: deselects
  // The fingers' previous centre in map view coordinates; each Changed step moves the map from it
  // to the new centre.
  Point lastCentroid;
  // The previous spread; a value of 0 (one finger) makes the next step leave the zoom alone.
  double lastSpread = 0;

  // The bare-map tap ignores touches on any annotation view, and pan/pinch ignores only those on
  // draggable ones; the double tap takes all touches.
  bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& r, const platform::ui::Touch& touch) override {
    if (&r == singleTap.get()) return !onAnnotationView(touch, false);
    if (&r == panPinch.get()) return !onAnnotationView(touch, true);  // a draggable pin takes its own drags
    return true;
  }
};

// Hands the device's fixes to the map while it shows the user's location.
class MapView::LocationFeed : public platform::device::LocationManagerDelegate {
 public:
  // Holds the map weakly, so the map that owns this feed through locationFeed_ is not kept alive
  // by it.
  explicit LocationFeed(std::weak_ptr<MapView> map) : map_(std::move(map)) {}
  void didUpdateLocations(platform::device::LocationManager&,
                          const std::vector<platform::device::Location>& fixes) override {
    // Only the newest location of a batch is used; an empty batch or a map already gone is
    // ignored.
    if (auto map = map_.lock(); map && !fixes.empty()) map->locationUpdated(fixes.back());
  }
  // Created in setShowsUserLocation and stopped there or in the map's destructor.
  std::shared_ptr<platform::device::LocationManager> manager;

 private:
  std::weak_ptr<MapView> map_;
};

// Process-wide settings.

Color MapView::landColor() { return platform::map::landColor(); }
// Read in setUp, so only maps created after this call start from the new source.
void MapView::setDefaultTileSource(std::shared_ptr<TileSource> source) { settings().source = std::move(source); }
std::shared_ptr<TileSource> MapView::defaultTileSource() { return settings().source; }
// Forwards to TrafficFeed, whose requests use the key.
void MapView::setServiceKey(std::string key) { TrafficFeed::setServiceKey(std::move(key)); }
void MapView::setGeoServiceAddress(std::string baseAddress) { TrafficFeed::setServiceAddress(std::move(baseAddress)); }

// Creation.

MapView::MapView() { setUp(); }
// setUp runs in both constructors, so every map starts with a cache, traffic feed, camera and
// annotation layer.
MapView::MapView(const Rect& frame) : View(frame) { setUp(); }

// The timers' closures hold the map weakly, but they are invalidated so they stop firing.
MapView::~MapView() {
  if (animation_) {
    if (animation_->frames) animation_->frames->invalidate();
    if (animation_->end) animation_->end->invalidate();
  }
  // Location updates stop with the map, even though the feed itself holds the map only weakly.
  if (locationFeed_ && locationFeed_->manager) locationFeed_->manager->stopUpdatingLocation();
}

void MapView::setUp() {
  cache_ = std::make_unique<TileCache>();
  source_ = settings().source;
  // drawing_ starts as the bare source and is replaced by a traffic-wrapped one once roads arrive.
  drawing_ = source_;
  userLocation_ = std::make_shared<UserLocation>();
  // The feed is this view's alone and goes with it, so what it calls finds this view alive.
  traffic_ = std::make_shared<TrafficFeed>(
      [this]() -> std::optional<CoordinateRegion> {
        // An off-screen map reports no region, so the feed has nothing to fetch for it.
        if (!isShowing()) return std::nullopt;
        return region();
      },
      [this](const std::vector<TrafficRoad>& roads) { showTraffic(roads); });
  // The camera starts over the simulator's city-centre coordinate at the default zoom_.
  center_ = mapPointForCoordinate({platform::device::LocationSimulator::kCityCentreLatitude,
                                   platform::device::LocationSimulator::kCityCentreLongitude});
  setClipsToBounds(true);
  // Needed for the two-finger pinch to see both touches.
  setMultipleTouchEnabled(true);
  annotationLayer_ = std::make_shared<AnnotationLayer>();
  // The layer is sized to the bounds now but only added to the map by attachAnnotationLayer, once
  // the map is held by a shared_ptr.
  annotationLayer_->setFrame(bounds());
  userLocationView_ = std::make_shared<UserLocationDot>();
  annotationLayer_->addSubview(userLocationView_);
}

// Called from cameraMoved and makeAnnotationView; the superview check makes repeated calls add the
// layer only once.
void MapView::attachAnnotationLayer() {
  // Subviews need a superview held by shared_ptr, which the map is not while it is being made.
  if (!annotationLayer_->superview() && sharedAs<MapView>()) addSubview(annotationLayer_);
}

void MapView::setTileSource(std::shared_ptr<TileSource> source) {
  source_ = std::move(source);
  // drawing_ is rebuilt from the new source with the traffic already known, then the cache and
  // pending requests are cleared because they came from the old source.
  drawFrom(traffic_->state().roads);
  flushTiles(false);
}

// The camera.

double MapView::mapPointsPerPoint(double zoom) const { return kWorldMapPoints / (kTilePoints * std::exp2(zoom)); }
double MapView::mapPointsPerPoint() const { return mapPointsPerPoint(zoom_); }

MapPoint MapView::clampCenter(MapPoint p) const {
  // Keeps the centre inside the world; the edges of the view can still reach past it.
  return {std::clamp(p.x, 0.0, kWorldMapPoints), std::clamp(p.y, 0.0, kWorldMapPoints)};
}

MapRect MapView::visibleMapRect() const { return mapRectAt(center_, zoom_); }

// The view's bounds scaled by the map points per point, centred on center: a 400-point-wide view
// at 10 map points per point is 4000 map points wide, with origin center.x − 2000.
MapRect MapView::mapRectAt(MapPoint center, double zoom) const {
  double mpp = mapPointsPerPoint(zoom);
  auto b = bounds();
  double w = b.width() * mpp, h = b.height() * mpp;
  return {{center.x - w / 2, center.y - h / 2}, {w, h}};
}

// Inverse of mapPointForPoint; the bounds origin is added so a shifted bounds still maps the
// visible rect's origin to it.
Point MapView::pointForMapPoint(MapPoint p) const {
  MapRect v = visibleMapRect();
  double mpp = mapPointsPerPoint();
  auto b = bounds();
  return {b.x() + (p.x - v.origin.x) / mpp, b.y() + (p.y - v.origin.y) / mpp};
}

MapPoint MapView::mapPointForPoint(Point p) const {
  MapRect v = visibleMapRect();
  double mpp = mapPointsPerPoint();
  auto b = bounds();
  return {v.origin.x + (p.x - b.x()) * mpp, v.origin.y + (p.y - b.y()) * mpp};
}

// A null toView gives window coordinates; otherwise the point goes through window coordinates into
// toView.
Point MapView::convertCoordinate(Coordinate coordinate, const View* toView) const {
  Point p = pointForMapPoint(mapPointForCoordinate(coordinate));
  if (toView == this) return p;
  Point inWindow = convert(p, nullptr);
  return toView ? toView->convertFrom(inWindow, nullptr) : inWindow;
}

Coordinate MapView::convertPoint(Point point, const View* fromView) const {
  // A null fromView means point is in window coordinates.
  Point mine = fromView == this ? point : convertFrom(fromView ? fromView->convert(point, nullptr) : point, nullptr);
  return coordinateForMapPoint(mapPointForPoint(mine));
}

void MapView::setZoomLevel(double zoom, bool animated) { changeCamera(center_, zoom, animated); }

void MapView::setZoomLevel(double zoom, Point pivot, bool animated) { changeCamera(center_, zoom, animated, pivot); }

// Ends following so a later location update does not pull the camera back to the user.
void MapView::setCenterCoordinate(Coordinate center, bool animated) {
  endFollowing();
  changeCamera(mapPointForCoordinate(center), zoom_, animated);
}

// Widens the narrower side so the region's rect matches the view's aspect: for a 400×200 view
// (aspect 2) a 100×100 rect becomes 200×100, while a 300×100 rect becomes 300×150.
CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
  auto b = bounds();
  if (b.isEmpty()) return region;
  MapRect r = mapRectForRegion(region);
  double aspect = b.width() / b.height();
  MapPoint mid{r.midX(), r.midY()};
  double w = r.size.width, h = r.size.height;
  if (h <= 0 || w / h < aspect)
    w = h * aspect;
  else
    h = w / aspect;
  return regionForMapRect({{mid.x - w / 2, mid.y - h / 2}, {w, h}});
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
  endFollowing();
  // The region's centre coordinate goes to the middle of the view (a Mercator
  // rect's middle lies a little off it), at the zoom that shows the whole span.
  MapRect fit = mapRectThatFits(mapRectForRegion(regionThatFits(region)));
  // The zoom formula inverts mapPointsPerPoint with the fitted width over the view width; a zero
  // width on either side falls back to the closest zoom.
  auto b = bounds();
  double zoom = b.width() > 0 && fit.size.width > 0
                    ? clampZoom(std::log2(kWorldMapPoints * b.width() / (kTilePoints * fit.size.width)))
                    : kMaxZoomLevel;
  changeCamera(mapPointForCoordinate(region.center), zoom, animated);
}

void MapView::setVisibleMapRect(const MapRect& rect, bool animated) { setVisibleMapRect(rect, EdgeInsets{}, animated); }

// The map points per point come from the tighter axis, then from the clamped zoom, so the returned
// rect has the size the camera really shows.
MapRect MapView::mapRectThatFits(const MapRect& rect, const EdgeInsets& padding) const {
  auto b = bounds();
  // At least one point, so padding wider than the view cannot make the division by zero or
  // negative.
  double availW = std::max(1.0, b.width() - padding.left - padding.right);
  double availH = std::max(1.0, b.height() - padding.top - padding.bottom);
  double mpp = std::max(rect.size.width / availW, rect.size.height / availH);
  double zoom = mpp > 0 ? clampZoom(std::log2(kWorldMapPoints / (kTilePoints * mpp))) : kMaxZoomLevel;
  mpp = mapPointsPerPoint(zoom);
  // The rect's centre goes to the centre of the padded area.
  double cx = rect.midX() - (padding.left - padding.right) / 2 * mpp;
  double cy = rect.midY() - (padding.top - padding.bottom) / 2 * mpp;
  double w = b.width() * mpp, h = b.height() * mpp;
  return {{cx - w / 2, cy - h / 2}, {w, h}};
}

// Fits points that carry reaches in view points around them, such as pin images; with no points or
// an empty view the current visible rect is returned.
MapRect MapView::mapRectThatFits(const std::vector<PointReach>& points, const EdgeInsets& padding) const {
  auto b = bounds();
  if (points.empty() || b.isEmpty()) return visibleMapRect();
  const double availW = std::max(1.0, b.width() - padding.left - padding.right);
  const double availH = std::max(1.0, b.height() - padding.top - padding.bottom);
  // What the points and their reaches take up along each axis at a zoom, in view points.
  struct Span {
    double left, top, right, bottom;
  };
  auto spanAt = [&](double zoom) {
    // At a given zoom, map points become view points by dividing by the map points per point, and
    // the reaches are added in view points.
    const double scale = 1 / mapPointsPerPoint(zoom);
    Span s{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const auto& p : points) {
      s.left = std::min(s.left, p.point.x * scale - p.reach.left);
      s.top = std::min(s.top, p.point.y * scale - p.reach.top);
      s.right = std::max(s.right, p.point.x * scale + p.reach.right);
      s.bottom = std::max(s.bottom, p.point.y * scale + p.reach.bottom);
    }
    return s;
  };
  // Positive when either axis takes up more than the padded area, zero or negative when both fit.
  auto overflow = [&](const Span& s) { return std::max(s.right - s.left - availW, s.bottom - s.top - availH); };
  // Down from the closest zoom in small steps: reaches that face each other
  // overlap less as the points spread, so what the points take up need not
  // grow steadily with the zoom.
  constexpr double kStep = 1.0 / 32;
  // If no zoom fits, the zoom with the least overflow is kept; at most (max − min) × 32 steps are
  // tried.
  double zoom = kMaxZoomLevel, nearest = HUGE_VAL;
  for (double z = kMaxZoomLevel; z >= kMinZoomLevel; z -= kStep) {
    const double over = overflow(spanAt(z));
    if (over < nearest) nearest = over, zoom = z;
    if (over <= 0) break;
  }
  // The span is recomputed at the chosen zoom, since the loop kept only the zoom.
  const Span s = spanAt(zoom);
  const double mpp = mapPointsPerPoint(zoom);
  // The middle of what they take up goes to the middle of the padded area.
  const double left = (s.left + s.right) / 2 - padding.left - availW / 2;
  const double top = (s.top + s.bottom) / 2 - padding.top - availH / 2;
  return {{left * mpp, top * mpp}, {b.width() * mpp, b.height() * mpp}};
}

void MapView::setVisibleMapRect(const MapRect& rect, const EdgeInsets& padding, bool animated) {
  endFollowing();
  // fit already carries the shift from the padding, so its middle is used as the centre.
  MapRect fit = mapRectThatFits(rect, padding);
  auto b = bounds();
  double zoom = b.width() > 0 && fit.size.width > 0
                    ? clampZoom(std::log2(kWorldMapPoints * b.width() / (kTilePoints * fit.size.width)))
                    : kMaxZoomLevel;
  changeCamera({fit.midX(), fit.midY()}, zoom, animated);
}

void MapView::endFollowing() { trackingMode_ = UserTrackingMode::None; }

// Delegate hooks around every camera change; an animated change reports the end only from
// finishAnimation.
void MapView::reportWillChange(bool animated) {
  if (auto d = delegate()) d->regionWillChange(*this, animated);
}

void MapView::reportDidChange(bool animated) {
  if (auto d = delegate()) d->regionDidChange(*this, animated);
}

// Every programmatic camera change ends up here; gestures call applyCamera directly.
void MapView::changeCamera(MapPoint center, double zoom, bool animated, std::optional<Point> pivot) {
  zoom = clampZoom(zoom);
  // A move started while another animates ends that one where it has got to.
  if (animation_) finishAnimation(false);
  MapPoint pivotMap;
  if (pivot) {
    pivotMap = mapPointForPoint(*pivot);
    auto b = bounds();
    double mpp = mapPointsPerPoint(zoom);
    // Puts pivotMap under pivot at the new zoom: a pivot 100 points right of the middle at 5 map
    // points per point gives center.x = pivotMap.x − 500.
    center = {pivotMap.x - (pivot->x - b.midX()) * mpp, pivotMap.y - (pivot->y - b.midY()) * mpp};
  }
  center = clampCenter(center);
  // An unchanged camera returns here, without any delegate calls.
  if (center == center_ && zoom == zoom_) return;
  if (!animated) {
    reportWillChange(false);
    applyCamera(center, zoom);
    reportDidChange(false);
    return;
  }
  reportWillChange(true);
  animation_ = std::make_unique<Animation>();
  auto& a = *animation_;
  a.fromCenter = center_;
  a.toCenter = center;
  a.fromZoom = zoom_;
  a.toZoom = zoom;
  a.start = platform::base::clock().now();
  a.pivot = pivot;
  a.pivotMap = pivotMap;
  // The timers' closures hold the map weakly, so a scheduled frame after the map is gone does
  // nothing.
  std::weak_ptr<MapView> weak = sharedAs<MapView>();
  auto& loop = platform::base::RunLoop::main();
  a.frames = loop.schedule(kFrameSeconds, true, [weak] {
    if (auto self = weak.lock()) self->stepAnimation();
  });
  // The end timer lands the camera exactly on the target, even if the last frame fell short of t =
  // 1.
  a.end = loop.postAfter(kAnimationSeconds, [weak] {
    if (auto self = weak.lock(); self && self->animation_) self->finishAnimation(true);
  });
  // Where the camera lands is drawn from now on, while it flies.
  a.landing = tilesCovering(mapRectAt(center, zoom), tileZoom(zoom));
  requestVisibleTiles();
}

void MapView::stepAnimation() {
  if (!animation_) return;
  auto& a = *animation_;
  double t = std::clamp((platform::base::clock().now() - a.start) / kAnimationSeconds, 0.0, 1.0);
  // Smoothstep: t 0.25 gives 0.15625, t 0.5 gives 0.5, and 0 and 1 map to themselves.
  double e = t * t * (3 - 2 * t);  // ease in and out
  double zoom = a.fromZoom + (a.toZoom - a.fromZoom) * e;
  MapPoint c{a.fromCenter.x + (a.toCenter.x - a.fromCenter.x) * e,
             a.fromCenter.y + (a.toCenter.y - a.fromCenter.y) * e};
  // A pivot move recomputes the centre from the current zoom each frame, so pivotMap stays under
  // the pivot while the zoom changes.
  if (a.pivot) {
    auto b = bounds();
    double mpp = mapPointsPerPoint(zoom);
    c = {a.pivotMap.x - (a.pivot->x - b.midX()) * mpp, a.pivotMap.y - (a.pivot->y - b.midY()) * mpp};
  }
  applyCamera(clampCenter(c), zoom);
}

void MapView::finishAnimation(bool jumpToEnd) {
  // animation_ is emptied first, so applyCamera and requestVisibleTiles below work as if nothing
  // were animating and ask for the visible tiles.
  auto a = std::move(animation_);
  if (!a) return;
  if (a->frames) a->frames->invalidate();
  if (a->end) a->end->invalidate();
  // Without the jump, the camera stays where the last frame put it.
  if (jumpToEnd)
    applyCamera(a->toCenter, a->toZoom);
  else
    requestVisibleTiles();  // stopped on the way: what it shows there
  reportDidChange(true);
}

void MapView::applyCamera(MapPoint center, double zoom) {
  center_ = center;
  zoom_ = zoom;
  cameraMoved();
}

// Reached from applyCamera, frame and bounds changes, layout and entering a window.
void MapView::cameraMoved() {
  // View's own constructor may set the frame before setUp has run, when there is no layer yet.
  if (!annotationLayer_) return;  // still being made
  attachAnnotationLayer();
  updateAnnotationViews();
  positionUserLocationView();
  requestVisibleTiles();
  setNeedsDisplay();
  // The traffic feed is told last, after the new camera is in place for the region callback.
  traffic_->viewportMoved();
}

void MapView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  cameraMoved();
}

void MapView::setBounds(const Rect& bounds) {
  View::setBounds(bounds);
  // Keeps the annotation layer covering the bounds so annotation positions line up with the map.
  if (annotationLayer_) annotationLayer_->setFrame(bounds);
  cameraMoved();
}

void MapView::layoutSubviews() {
  View::layoutSubviews();
  annotationLayer_->setFrame(bounds());
  cameraMoved();
}

// Showing means in a window with neither the map nor any ancestor hidden; tile requests and
// traffic wait for this.
bool MapView::isShowing() const {
  if (!window()) return false;
  for (const View* v = this; v; v = v->superview().get())
    if (v->isHidden()) return false;
  return true;
}

// Leaving a window does nothing here; entering one starts observing map data, makes the
// recognisers the first time, and catches up on tiles skipped while off screen.
void MapView::didMoveToWindow() {
  if (!window()) return;
  observeMapData();
  if (!gestures_) {
    // The recognisers' actions hold the map weakly.
    std::weak_ptr<MapView> weak = sharedAs<MapView>();
    auto g = std::make_shared<Gestures>();
    g->panPinch = std::make_shared<PanPinchRecognizer>();
    g->panPinch->addAction([weak](GestureRecognizer& r) {
      if (auto self = weak.lock()) self->panned(r);
    });
    g->doubleTap = std::make_shared<platform::ui::TapGestureRecognizer>();
    g->doubleTap->setNumberOfTapsRequired(2);
    g->doubleTap->addAction([weak](GestureRecognizer& r) {
      if (auto self = weak.lock()) self->doubleTapped(r);
    });
    g->singleTap = std::make_shared<platform::ui::TapGestureRecognizer>();
    g->singleTap->addAction([weak](GestureRecognizer&) {
      if (auto self = weak.lock()) self->tappedBareMap();
    });
    // A single tap waits until the double tap fails, so a double tap does not first deselect the
    // current annotation.
    g->singleTap->requireGestureRecognizerToFail(g->doubleTap);
    gestures_ = g;
    for (auto& r : {std::static_pointer_cast<GestureRecognizer>(gestures_->panPinch),
                    std::static_pointer_cast<GestureRecognizer>(gestures_->doubleTap),
                    std::static_pointer_cast<GestureRecognizer>(gestures_->singleTap)}) {
      // The Gestures object is the delegate of all three recognisers, deciding which touches each
      // receives.
      r->setDelegate(gestures_);
      addGestureRecognizer(r);
    }
  }
  traffic_->viewportAppeared();
  cameraMoved();
}

// Gestures.

std::shared_ptr<platform::ui::View> MapView::hitTest(Point point, const platform::ui::Event* event) {
  // A screen's single tap on the map waits until the touch cannot be the map's double tap.
  if (gestures_) {
    // Runs on every hit test, so single-tap recognisers added to the map later are made to wait
    // for the map's double tap as well.
    for (auto& r : gestureRecognizers()) {
      auto tap = std::dynamic_pointer_cast<platform::ui::TapGestureRecognizer>(r);
      if (tap && tap != gestures_->doubleTap && tap->numberOfTapsRequired() == 1)
        tap->requireGestureRecognizerToFail(gestures_->doubleTap);
    }
  }
  return View::hitTest(point, event);
}

// The map point under the fingers' previous centre is kept under their current centre, while the
// zoom follows the change of spread.
void MapView::panned(GestureRecognizer& r) {
  auto& g = *gestures_;
  auto* pinch = static_cast<PanPinchRecognizer*>(&r);
  Point c = r.locationInView(this);
  double spread = pinch->spread();
  switch (r.state()) {
    case GestureState::Began:
      endFollowing();
      // A gesture takes over from a running animation, leaving the camera where it had got to.
      if (animation_) finishAnimation(false);
      reportWillChange(false);
      // The way to the threshold counts: the map follows from where the fingers went down.
      g.lastCentroid = convertFrom(pinch->start(), nullptr);
      g.lastSpread = pinch->startSpread();
      [[fallthrough]];
    case GestureState::Changed: {
      // The map point under the fingers' last centre goes to their new centre,
      // at the zoom their change of spread gives.
      double zoom = zoom_;
      // The zoom follows the ratio of spreads: 100 to 200 points adds one level, 200 to 100 takes
      // one off; with one finger the spread is 0 and the zoom stays.
      if (spread > 0 && g.lastSpread > 0) zoom = clampZoom(zoom_ + std::log2(spread / g.lastSpread));
      MapPoint anchor = mapPointForPoint(g.lastCentroid);
      auto b = bounds();
      double mpp = mapPointsPerPoint(zoom);
      // Same anchoring as a pivot in changeCamera, applied at once without animation.
      applyCamera(clampCenter({anchor.x - (c.x - b.midX()) * mpp, anchor.y - (c.y - b.midY()) * mpp}), zoom);
      g.lastCentroid = c;
      g.lastSpread = spread;
      break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled:
      reportDidChange(false);
      break;
    default:
      break;
  }
}

// Zooms in one whole level around the tapped point, without animation.
void MapView::doubleTapped(GestureRecognizer& r) {
  if (r.state() != GestureState::Ended) return;
  if (animation_) finishAnimation(false);
  Point p = r.locationInView(this);
  MapPoint pivotMap = mapPointForPoint(p);
  // The next whole level above the current one: 3.4 gives 4 and 3.0 gives 4; the 1e-9 makes a
  // value just below an integer, such as 2.9999999999, count as that integer and give 4.
  double zoom = clampZoom(std::floor(zoom_ + 1e-9) + 1);
  auto b = bounds();
  double mpp = mapPointsPerPoint(zoom);
  reportWillChange(false);
  // The tapped map point stays under the finger at the new zoom.
  applyCamera(clampCenter({pivotMap.x - (p.x - b.midX()) * mpp, pivotMap.y - (p.y - b.midY()) * mpp}), zoom);
  reportDidChange(false);
}

void MapView::tappedBareMap() {
  // Reached only for taps off annotation views, once the double tap has failed.
  if (auto a = selected_.lock()) deselectAnnotation(a, true);
}

// Annotations.

void MapView::addAnnotation(std::shared_ptr<Annotation> annotation) { addAnnotations({std::move(annotation)}); }

// Skips nulls and annotations already on the map; a repeat within the same batch is caught because
// each one is appended before the next is checked.
void MapView::addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
  std::vector<std::shared_ptr<Annotation>> added;
  for (auto& a : annotations) {
    if (!a || std::find(annotations_.begin(), annotations_.end(), a) != annotations_.end()) continue;
    annotations_.push_back(a);
    added.push_back(a);
  }
  if (added.empty()) return;
  // Those near the screen get their views now, while the caller watches.
  MapRect near = grown(visibleMapRect(), 0.5, 0.5);
  for (auto& a : added) {
    if (annotationViews_.count(a.get()) || !rectContainsPoint(near, mapPointForCoordinate(a->coordinate()))) continue;
    auto view = makeAnnotationView(a);
    if (auto pin = std::dynamic_pointer_cast<PinAnnotationView>(view); pin && pin->animatesDrop()) {
      platform::ui::BasicAnimation drop;
      drop.property = platform::ui::AnimatableProperty::Transform;
      // The pin starts above its place by the view's height, or at least 100 points, and eases
      // down over 0.3 s.
      drop.from = platform::ui::Transform::translation(0, -std::max(bounds().height(), 100.0));
      drop.to = platform::ui::Transform::identity();
      drop.duration = 0.3;
      drop.curve = platform::ui::AnimationCurve::EaseIn;
      pin->addAnimation("drop", drop);
    }
  }
}

void MapView::removeAnnotation(const std::shared_ptr<Annotation>& annotation) { removeAnnotations({annotation}); }

// A selected annotation is deselected without animation before it leaves, so the delegate hears of
// it while the annotation is still on the map.
void MapView::removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
  for (auto& a : annotations) {
    auto it = std::find(annotations_.begin(), annotations_.end(), a);
    if (it == annotations_.end()) continue;
    if (selected_.lock() == a) deselectAnnotation(a, false);
    annotations_.erase(it);
    if (auto v = annotationViews_.find(a.get()); v != annotationViews_.end()) {
      auto view = v->second;
      annotationViews_.erase(v);
      enqueueForReuse(view);
    }
  }
}

// A copy is passed because removeAnnotations erases from annotations_ as it goes.
void MapView::removeAllAnnotations() { removeAnnotations(std::vector(annotations_)); }

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const Annotation* annotation) const {
  auto it = annotationViews_.find(annotation);
  return it == annotationViews_.end() ? nullptr : it->second;
}

// Takes the most recently queued view for the identifier and resets it; returns null when none is
// queued.
std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
  auto it = reuseQueue_.find(identifier);
  if (it == reuseQueue_.end() || it->second.empty()) return nullptr;
  auto view = it->second.back();
  it->second.pop_back();
  view->prepareForReuse();
  return view;
}

// The delegate's view wins; otherwise a default pin, reused when one is queued, with its callout
// enabled.
std::shared_ptr<AnnotationView> MapView::makeAnnotationView(const std::shared_ptr<Annotation>& annotation) {
  std::shared_ptr<AnnotationView> view;
  if (auto d = delegate()) view = d->viewForAnnotation(*this, annotation);
  if (!view) {
    auto pin = std::dynamic_pointer_cast<PinAnnotationView>(dequeueReusableAnnotationView("MapDefaultPin"));
    if (!pin) pin = std::make_shared<PinAnnotationView>(annotation, "MapDefaultPin");
    pin->setCanShowCallout(true);
    view = pin;
  }
  // A reused view is bound to the annotation it now shows.
  if (view->annotation() != annotation) view->setAnnotation(annotation);
  // The view gets a reference back to its map and starts unselected; selectAnnotation selects it
  // afterwards.
  view->map_ = sharedAs<MapView>();
  if (view->isSelected()) view->setSelected(false, false);
  annotationViews_[annotation.get()] = view;
  attachAnnotationLayer();
  positionAnnotationView(*view);
  return view;
}

// Places the view's centre at its annotation's point in layer coordinates, shifted by the view's
// centerOffset.
void MapView::positionAnnotationView(AnnotationView& view) {
  if (!view.annotation()) return;
  Point p = pointForMapPoint(mapPointForCoordinate(view.annotation()->coordinate()));
  Rect layer = annotationLayer_->frame();
  view.setCenter({p.x - layer.x() + view.centerOffset().x, p.y - layer.y() + view.centerOffset().y});
  // A view off the screen keeps its annotation but leaves the layer, so a
  // frame draws only the pins that show; a selected or dragged one stays.
  bool shows =
      view.frame().intersects(annotationLayer_->bounds()) || view.isSelected() || view.dragState() != DragState::None;
  if (shows && view.superview() != annotationLayer_)
    placeInLayer(view);
  else if (!shows && view.superview() == annotationLayer_)
    view.removeFromSuperview();
}

// On top of the views of its priority and below those of a higher one.
void MapView::placeInLayer(AnnotationView& view) {
  // Only annotation views with a strictly higher zPriority count, so the user dot and
  // equal-priority views are never kept above the view.
  auto higher = [&view](const std::shared_ptr<View>& other) {
    auto* pin = dynamic_cast<const AnnotationView*>(other.get());
    return pin && pin != &view && pin->zPriority() > view.zPriority();
  };
  const auto& shown = annotationLayer_->subviews();
  if (view.superview() != annotationLayer_) {
    // Inserts before the first higher-priority view: with priorities [0, 0, 5, 5] shown, a view of
    // priority 0 goes in at index 2.
    const auto first = std::find_if(shown.begin(), shown.end(), higher);
    annotationLayer_->insertSubview(view.sharedAs<View>(), size_t(first - shown.begin()));
    return;
  }
  // Already shown: brought forward without leaving the layer, and those of a
  // higher priority forward again over it, in their order.
  annotationLayer_->bringSubviewToFront(&view);
  std::vector<const View*> over;
  for (const auto& other : shown)
    if (higher(other)) over.push_back(other.get());
  for (const auto* other : over) annotationLayer_->bringSubviewToFront(other);
}

// Views are made inside half a screen's margin but given up only beyond a whole screen's margin,
// so small moves do not make and drop the same views; a selected or dragged annotation keeps its
// view anywhere.
void MapView::updateAnnotationViews(bool) {
  MapRect visible = visibleMapRect();
  MapRect near = grown(visible, 0.5, 0.5), far = grown(visible, 1, 1);
  auto selected = selected_.lock();
  // Iterates a copy, since making a view calls the delegate, which may change the annotation list.
  for (auto& a : std::vector(annotations_)) {
    MapPoint p = mapPointForCoordinate(a->coordinate());
    auto it = annotationViews_.find(a.get());
    if (it != annotationViews_.end()) {
      auto view = it->second;
      if (!rectContainsPoint(far, p) && a != selected && view->dragState() == DragState::None) {
        annotationViews_.erase(it);
        enqueueForReuse(view);
      } else {
        positionAnnotationView(*view);
      }
    } else if (rectContainsPoint(near, p)) {
      makeAnnotationView(a);
    }
  }
}

// The view always leaves the layer and its selection; it is queued only with a non-empty reuse
// identifier and while fewer than kReuseQueueLimit wait, otherwise the map lets go of it.
void MapView::enqueueForReuse(const std::shared_ptr<AnnotationView>& view) {
  view->removeFromSuperview();
  if (view->isSelected()) view->setSelected(false, false);
  if (view->reuseIdentifier().empty()) return;
  auto& queue = reuseQueue_[view->reuseIdentifier()];
  if (queue.size() < kReuseQueueLimit) queue.push_back(view);
}

std::vector<std::shared_ptr<Annotation>> MapView::selectedAnnotations() const {
  // At most one annotation is selected at a time.
  if (auto a = selected_.lock()) return {a};
  return {};
}

void MapView::selectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated) {
  // Null annotations and those not on the map are ignored, as is selecting the one already
  // selected.
  if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) == annotations_.end()) return;
  auto current = selected_.lock();
  if (current == annotation) return;
  if (current) {
    deselectAnnotation(current, animated);
    // The delegate may have taken it off the map on hearing of the other's deselection.
    if (std::find(annotations_.begin(), annotations_.end(), annotation) == annotations_.end()) return;
  }
  auto view = viewForAnnotation(annotation.get());
  // An annotation far off screen may have no view yet, so one is made for it.
  if (!view) view = makeAnnotationView(annotation);
  // Set before positioning, so positionAnnotationView keeps the selected view in the layer even
  // off screen.
  selected_ = annotation;
  view->setSelected(true, animated);
  positionAnnotationView(*view);
  placeInLayer(*view);
  if (auto d = delegate()) d->didSelectAnnotationView(*this, *view);
}

void MapView::deselectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated) {
  // Only the selected annotation can be deselected; the selection is cleared even when it has no
  // view, in which case the delegate is not told.
  if (!annotation || selected_.lock() != annotation) return;
  selected_.reset();
  auto view = viewForAnnotation(annotation.get());
  if (!view) return;
  view->setSelected(false, animated);
  if (auto d = delegate()) d->didDeselectAnnotationView(*this, *view);
}

void MapView::setSelectedAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations, bool animated) {
  if (annotations.empty()) {
    if (auto a = selected_.lock()) deselectAnnotation(a, animated);
    return;
  }
  // Only the first annotation is selected, matching the single selection.
  selectAnnotation(annotations.front(), animated);
}

// Frames all non-null annotations' points with fixed padding around the edges.
void MapView::showAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations, bool animated) {
  if (annotations.empty()) return;
  std::vector<MapPoint> points;
  for (auto& a : annotations)
    if (a) points.push_back(mapPointForCoordinate(a->coordinate()));
  MapRect r = rectForPoints(points);
  // A lone pin (or pins on one spot) is shown with 500 m about it.
  double least = 500 * mapPointsPerMeterAtLatitude(coordinateForMapPoint({r.midX(), r.midY()}).latitude);
  // Only when both sides are under 500 m does the rect become a 500 m square about the middle.
  if (r.size.width < least && r.size.height < least) {
    r = {{r.midX() - least / 2, r.midY() - least / 2}, {least, least}};
  }
  setVisibleMapRect(r, EdgeInsets{40, 30, 20, 30}, animated);
}

void MapView::annotationViewTapped(AnnotationView& view) {
  // Tapping an annotation view selects it, with animation, unless it is already selected.
  if (view.annotation() && selected_.lock() != view.annotation()) selectAnnotation(view.annotation(), true);
}

void MapView::annotationViewDragChanged(AnnotationView& view, DragState newState, DragState oldState) {
  if (auto d = delegate()) d->didChangeDragState(*this, view, newState, oldState);
}

// pointInMap is where the view's centre is in the map's coordinates; subtracting centerOffset
// undoes the shift positionAnnotationView adds, giving the annotation's own point.
void MapView::annotationViewDragged(AnnotationView& view, Point pointInMap) {
  if (!view.annotation()) return;
  Point at{pointInMap.x - view.centerOffset().x, pointInMap.y - view.centerOffset().y};
  view.annotation()->setCoordinate(coordinateForMapPoint(mapPointForPoint(at)));
  positionAnnotationView(view);
}

// Overlays.

void MapView::addOverlay(std::shared_ptr<Overlay> overlay) { addOverlays({std::move(overlay)}); }

// Skips nulls and overlays already added; one for which no view is made stays in the list but is
// never drawn, as draw skips it.
void MapView::addOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays) {
  for (auto& o : overlays) {
    if (!o || std::find(overlays_.begin(), overlays_.end(), o) != overlays_.end()) continue;
    overlays_.push_back(o);
    // Stored by the overlay's raw pointer; removeOverlays erases by the same key.
    if (auto view = makeOverlayView(o)) overlayViews_[o.get()] = view;
  }
  setNeedsDisplay();
}

void MapView::removeOverlay(const std::shared_ptr<Overlay>& overlay) { removeOverlays({overlay}); }

void MapView::removeOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays) {
  for (auto& o : overlays) {
    std::erase(overlays_, o);
    overlayViews_.erase(o.get());
  }
  setNeedsDisplay();
}

std::shared_ptr<OverlayView> MapView::viewForOverlay(const Overlay* overlay) const {
  auto it = overlayViews_.find(overlay);
  return it == overlayViews_.end() ? nullptr : it->second;
}

// The delegate's view wins; otherwise a default by type, with TileOverlay tested first.
std::shared_ptr<OverlayView> MapView::makeOverlayView(const std::shared_ptr<Overlay>& overlay) {
  std::shared_ptr<OverlayView> view;
  if (auto d = delegate()) view = d->viewForOverlay(*this, overlay);
  if (!view) {
    if (auto tiles = std::dynamic_pointer_cast<TileOverlay>(overlay))
      view = std::make_shared<TileOverlayView>(tiles);
    else if (std::dynamic_pointer_cast<Polygon>(overlay))
      view = std::make_shared<PolygonView>(overlay);
    else if (std::dynamic_pointer_cast<Polyline>(overlay))
      view = std::make_shared<PolylineView>(overlay);
    else if (std::dynamic_pointer_cast<Circle>(overlay))
      view = std::make_shared<CircleView>(overlay);
  }
  // A tile overlay view redraws the map as each of its tiles loads; the callback holds the map
  // weakly.
  if (auto tiles = std::dynamic_pointer_cast<TileOverlayView>(view)) {
    std::weak_ptr<MapView> weak = sharedAs<MapView>();
    tiles->setOnTileLoaded([weak] {
      if (auto self = weak.lock()) self->setNeedsDisplay();
    });
  }
  return view;
}

OverlayContext MapView::overlayContext() const {
  OverlayContext c;
  c.visibleMapRect = visibleMapRect();
  // Points per map point, the inverse of mapPointsPerPoint.
  c.zoomScale = 1 / mapPointsPerPoint();
  c.zoomLevel = zoom_;
  c.tileZoom = tileZoom();
  // Drawing happens in bounds coordinates whose origin the visible rect's origin maps to.
  auto b = bounds();
  c.visibleMapRect.origin.x -= b.x() * mapPointsPerPoint();
  c.visibleMapRect.origin.y -= b.y() * mapPointsPerPoint();
  return c;
}

// Tiles.

int MapView::tileZoom() const { return tileZoom(zoom_); }
// Tiles are drawn at the nearest whole zoom, kept within 3 to 19: 2.2 gives 3 and 12.5 gives 13,
// as lround rounds halves away from zero.
int MapView::tileZoom(double zoom) { return int(std::clamp(std::lround(zoom), 3L, 19L)); }

double MapView::tileScale() const { return platform::ui::Application::shared().screenScale(); }

// Counts the map's own pending tiles and those of every tile overlay; waitForTiles waits for this
// to reach zero.
size_t MapView::pendingTileCount() const {
  size_t n = pending_.size();
  for (auto& [overlay, view] : overlayViews_)
    if (auto tiles = std::dynamic_pointer_cast<TileOverlayView>(view)) n += tiles->pendingTiles();
  return n;
}

void MapView::setTileCacheCapacity(size_t bytes) { cache_->setCapacity(bytes); }

void MapView::requestVisibleTiles() {
  // Nothing is asked for without a source, off screen, or with an empty view.
  if (!source_ || !isShowing() || bounds().isEmpty()) return;
  double scale = tileScale();
  // Tiles drawn at another screen scale have the wrong pixel size, so the cache is emptied when
  // the scale changes.
  if (scale != cachedScale_) {
    cache_->clear();
    cachedScale_ = scale;
  }
  // While the camera flies only where it lands is drawn: the frames on the
  // way show what the cache holds. Tiles asked for and no longer wanted (the
  // map has moved on) are dropped before their turn comes.
  const std::vector<TileKey> wanted = animation_ ? animation_->landing : tilesCovering(visibleMapRect(), tileZoom());
  auto isWanted = [&wanted](TileKey key) { return std::find(wanted.begin(), wanted.end(), key) != wanted.end(); };
  std::erase_if(pending_, [&isWanted](const PendingTile& tile) {
    if (isWanted(tile.key)) return false;
    tile.dropped->store(true);
    return true;
  });
  // The shown tiles count as used before a new tile makes room in the cache, so that room is never theirs.
  std::vector<TileKey> missing;
  for (TileKey key : wanted) {
    bool fresh = false;
    if (cache_->contains(key)) cache_->get(key, &fresh);
    const bool asked =
        std::any_of(pending_.begin(), pending_.end(), [key](const PendingTile& tile) { return tile.key == key; });
    // A stale cached tile is asked for again but stays drawn until the new one arrives; a tile
    // already pending is not asked for twice.
    if (!fresh && !asked) missing.push_back(key);
  }
  // The requests come after the loop, so every wanted cached tile has been touched before a new
  // tile's image buffer is taken from the cache.
  for (TileKey key : missing) requestTile(key, scale);
}

void MapView::requestTile(TileKey key, double scale) {
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  pending_.push_back({key, dropped});
  std::weak_ptr<MapView> weak = sharedAs<MapView>();
  // The generation, epoch and source are taken now, so the result can be checked against the map's
  // state when it comes back.
  int generation = generation_;
  int epoch = drawEpoch_;
  auto source = drawing_;
  // The image is the tile's size in pixels: at scale 2 it is twice kTilePoints on each side.
  int pixels = static_cast<int>(std::lround(kTilePoints * scale));
  auto into = cache_->makeTileImage(pixels, pixels, scale);
  platform::base::dispatchBackground([weak, generation, epoch, source, key, dropped, into = std::move(into)]() mutable {
    if (dropped->load()) return;  // the map has moved on; the pixels go back to the cache's pool
    // Runs on a background thread with the source taken at request time.
    auto image = source->drawTileInto(key, std::move(into));
    platform::base::postMain([weak, generation, epoch, key, dropped, image = std::move(image)] {
      auto self = weak.lock();
      // A result for a map that is gone, or from before flushTiles(false), is discarded.
      if (!self || self->generation_ != generation) return;
      // The pending entry is found by its drop flag, which is unique to this request.
      std::erase_if(self->pending_, [&dropped](const PendingTile& tile) { return tile.dropped == dropped; });
      // A null image (no package here) is kept too: it shows the land colour. One
      // drawn before the tiles went stale (new traffic) shows until it is drawn again.
      const bool outdated = epoch != self->drawEpoch_;
      self->cache_->put(key, image, !outdated);
      // An outdated tile is stored as not fresh, so the request that follows asks for it again
      // with the current traffic.
      if (outdated) self->requestVisibleTiles();
      self->setNeedsDisplay();
    });
  });
}

// keepShowing keeps the current tiles on screen as stale until redrawn; otherwise the cache is
// emptied, every pending request is dropped, and the generation moves on so results still under
// way are discarded.
void MapView::flushTiles(bool keepShowing) {
  if (keepShowing) {
    cache_->markAllStale();
    ++drawEpoch_;  // tiles on their way are stale too
  } else {
    cache_->clear();
    for (auto& tile : pending_) tile.dropped->store(true);
    pending_.clear();
    ++generation_;
  }
  for (auto& [overlay, view] : overlayViews_)
    if (auto tiles = std::dynamic_pointer_cast<TileOverlayView>(view); tiles && !keepShowing) tiles->reloadData();
  requestVisibleTiles();
  setNeedsDisplay();
}

void MapView::reloadMap() {
  // The source reloads on a background thread, then the map's tiles are flushed completely.
  if (auto source = source_) platform::base::dispatchBackground([source] { source->reload(); });
  flushTiles(false);
}

void MapView::observeMapData() {
  // The observer is added once per map, on first entry into a window or first draw; its closure
  // holds the map weakly.
  if (observingMapData_) return;
  observingMapData_ = true;
  std::weak_ptr<MapView> weak = sharedAs<MapView>();
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kMapDataChangedNotification,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->reloadMap();
      },
      weak);
}

// Runs the main loop and background work until no tiles are pending, giving up after 10000 rounds.
void MapView::waitForTiles() {
  auto& loop = platform::base::RunLoop::main();
  for (int round = 0; round < 10000; ++round) {
    loop.runUntilIdle();
    if (pendingTileCount() == 0) return;
    platform::base::drainBackground();
    // A tile overlay's loader may answer from a thread of its own: wait for its post.
    if (loop.runUntilIdle() == 0 && pendingTileCount() > 0)
      loop.runUntil([this] { return pendingTileCount() == 0; }, 0.05);
  }
}

// Rounds both corners to device pixels, so neighbouring tiles, whose shared edge comes from the
// same map coordinate, meet with neither gap nor overlap: at scale 2, 10.3 becomes 10.5.
static Rect pixelAligned(Point a, Point b, double scale) {
  double x0 = std::round(a.x * scale) / scale, y0 = std::round(a.y * scale) / scale;
  double x1 = std::round(b.x * scale) / scale, y1 = std::round(b.y * scale) / scale;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Looks up to six levels coarser for a cached parent; shifting the indices finds it, so tile (5,
// 3) one level up is (2, 1).
bool MapView::drawCoarserTile(platform::render::Canvas& canvas, TileKey key, const Rect& dest) {
  for (int dz = 1; dz <= 6 && key.zoom - dz >= 0; ++dz) {
    TileKey parent{key.x >> dz, key.y >> dz, key.zoom - dz};
    auto image = cache_->peek(parent);
    if (!image) continue;
    MapRect r = mapRectForTile(parent);
    Point a = pointForMapPoint(r.origin);
    double s = 1 / mapPointsPerPoint();
    canvas.save();
    canvas.clipRect(dest);
    // The whole parent is drawn at the current scale and clipped to dest, so only its part that
    // covers the missing tile shows.
    canvas.drawImage(*image, {a.x, a.y, r.size.width * s, r.size.height * s});
    canvas.restore();
    return true;
  }
  return false;
}

void MapView::drawTiles(platform::render::Canvas& canvas) {
  // Each pixel is painted once where tiles are ready: the land colour goes only where one is missing.
  if (!source_) {
    canvas.fillRect(bounds(), landColor());
    return;
  }
  // Pixel alignment uses the canvas target's scale, or 1 without a target.
  double scale = canvas.target() ? canvas.target()->scale() : 1;
  for (TileKey key : tilesCovering(visibleMapRect(), tileZoom())) {
    MapRect r = mapRectForTile(key);
    Rect dest = pixelAligned(pointForMapPoint(r.origin), pointForMapPoint({r.maxX(), r.maxY()}), scale);
    // A cached null image (no package there) shows only the land colour; a coarser tile is drawn
    // only when nothing is cached for the key.
    auto image = cache_->contains(key) ? cache_->get(key) : nullptr;
    if (image) {
      canvas.drawImage(*image, dest);
      continue;
    }
    canvas.fillRect(dest, landColor());
    if (!cache_->contains(key)) drawCoarserTile(canvas, key, dest);
  }
}

void MapView::draw(platform::render::Canvas& canvas, const Rect&) {
  // Drawing also starts the map-data observer and asks for the visible tiles.
  observeMapData();
  requestVisibleTiles();
  drawTiles(canvas);
  OverlayContext context = overlayContext();
  // 50 points in map points: at 0.1 points per map point the margin is 500 map points.
  double margin = 50 / context.zoomScale;  // line widths reach past a shape's own rect
  MapRect reach = {{context.visibleMapRect.origin.x - margin, context.visibleMapRect.origin.y - margin},
                   {context.visibleMapRect.size.width + 2 * margin, context.visibleMapRect.size.height + 2 * margin}};
  for (auto& overlay : overlays_) {
    auto view = viewForOverlay(overlay.get());
    if (!view) continue;
    MapRect box = overlay->boundingMapRect();
    // Overlays whose bounding rect misses the widened visible rect are skipped.
    bool inView = box.maxX() >= reach.minX() && box.minX() <= reach.maxX() && box.maxY() >= reach.minY() &&
                  box.minY() <= reach.maxY();
    if (!inView) continue;
    view->draw(canvas, context);
    view->clearNeedsDisplay();
  }
}

// The user's location.

void MapView::setShowsUserLocation(bool shows) {
  // Turning it on starts a location feed, asking for when-in-use permission; turning it off stops
  // updates, forgets the last location and ends following.
  if (shows == showsUserLocation_) return;
  showsUserLocation_ = shows;
  userLocation_->updating_ = shows;
  if (shows) {
    locationFeed_ = std::make_shared<LocationFeed>(sharedAs<MapView>());
    locationFeed_->manager = platform::device::LocationManager::create();
    locationFeed_->manager->setDelegate(locationFeed_);
    locationFeed_->manager->requestWhenInUseAuthorization();
    locationFeed_->manager->startUpdatingLocation();
  } else {
    if (locationFeed_ && locationFeed_->manager) locationFeed_->manager->stopUpdatingLocation();
    locationFeed_.reset();
    userLocation_->location_.reset();
    endFollowing();
  }
  positionUserLocationView();
}

// True only while the location is shown and a known location lies inside the visible rect.
bool MapView::isUserLocationVisible() const {
  auto& fix = userLocation_->location();
  return showsUserLocation_ && fix &&
         rectContainsPoint(visibleMapRect(), mapPointForCoordinate({fix->latitude, fix->longitude}));
}

// Follow turns on the user's location and, when a location is already known, moves the camera to
// it at the current zoom.
void MapView::setUserTrackingMode(UserTrackingMode mode, bool animated) {
  trackingMode_ = mode;
  if (mode != UserTrackingMode::Follow) return;
  setShowsUserLocation(true);
  trackingMode_ = mode;
  if (auto& fix = userLocation_->location())
    changeCamera(mapPointForCoordinate({fix->latitude, fix->longitude}), zoom_, animated);
}

// Locations arriving after the display was turned off are ignored.
void MapView::locationUpdated(const platform::device::Location& fix) {
  if (!showsUserLocation_) return;
  userLocation_->location_ = fix;
  positionUserLocationView();
  // Keeps the map alive through the delegate call, even if the delegate lets go of its last
  // reference to it.
  auto keep = sharedAs<MapView>();
  if (auto d = delegate()) d->didUpdateUserLocation(*this, *userLocation_, true);
  // Following moves the camera to each new location without animation.
  if (trackingMode_ == UserTrackingMode::Follow && showsUserLocation_)
    changeCamera(mapPointForCoordinate({fix.latitude, fix.longitude}), zoom_, false);
}

void MapView::positionUserLocationView() {
  if (!userLocationView_) return;
  auto& fix = userLocation_->location();
  // The dot hides when the location is not shown or not yet known.
  userLocationView_->setHidden(!showsUserLocation_ || !fix);
  if (!fix) return;
  Point p = pointForMapPoint(mapPointForCoordinate({fix->latitude, fix->longitude}));
  Rect layer = annotationLayer_->frame();
  // Centred on the location in the annotation layer's coordinates.
  userLocationView_->setCenter({p.x - layer.x(), p.y - layer.y()});
}

// Live traffic.

void MapView::showTraffic(const std::vector<TrafficRoad>& roads) {
  // Traffic is drawn into tiles only when there is a source to wrap.
  if (!source_) return;
  drawFrom(roads);
  // The old tiles stay on screen as stale until their traffic-drawn versions arrive.
  flushTiles(true);
}

void MapView::drawFrom(const std::vector<TrafficRoad>& roads) {
  // The shared source stays as it is: another map drawing from it shows none of this map's traffic.
  drawing_ = source_ && !roads.empty() ? source_->withTraffic(roads) : nullptr;
  // A null from withTraffic also falls back to the bare source.
  if (!drawing_) drawing_ = source_;
}

}  // namespace platform::map
