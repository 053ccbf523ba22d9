#pragma once
// The map view: a toolkit view that shows the map through a TileSource, with
// annotations, overlays and the user's position over it, moved by a finger
// (drag pans, pinch and double tap zoom) or by the screen's code.
//
// Threads and lifetime: main thread only. Tiles are drawn on the background
// queue; each finished tile comes back on the main loop, and one for a map
// view that has gone is dropped. Only tiles the map shows are drawn: one
// asked for and scrolled or zoomed out of view before its turn is not drawn,
// and while the camera flies by animation only the tiles where it lands are
// asked for (the frames on the way show what the cache holds). The delegate is held weakly and called on
// the main thread; a delegate that has gone hears nothing.
//
// Region changes are reported to the delegate so:
// - a change by code without animation: will and did change (not animated)
//   before the setter returns; setting what is already shown reports nothing;
// - a change by code with animation: will change (animated) at once, did
//   change (animated) when the animation ends on the run loop's clock;
// - a drag, a pinch or a double tap: will change when it starts, did change
//   (not animated) when it ends.
// Follow mode ends on a drag and on centring by code (centre, region, visible rect).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "platform/map/annotation.h"
#include "platform/map/overlay.h"
#include "platform/map/projection.h"
#include "platform/map/tile_source.h"
#include "platform/map/traffic_feed.h"
#include "platform/map/user_location.h"
#include "platform/ui/view.h"

namespace platform::ui {
class GestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform::ui

namespace platform::map {

class MapView;
class TileCache;

enum class UserTrackingMode { None, Follow };

// A map point and how far what stands on it (a pin, a callout) reaches out
// from it, in view points.
struct PointReach {
  MapPoint point;
  platform::base::EdgeInsets reach;
};

// Every operation is optional.
class MapViewDelegate {
 public:
  virtual ~MapViewDelegate() = default;
  // The view of an annotation; null: the map's default pin.
  virtual std::shared_ptr<AnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<Annotation>&) {
    return nullptr;
  }
  // The view that draws an overlay; null: the map's own view for its shapes and tile overlays, none for others.
  virtual std::shared_ptr<OverlayView> viewForOverlay(MapView&, const std::shared_ptr<Overlay>&) { return nullptr; }
  virtual void regionWillChange(MapView&, bool /*animated*/) {}
  virtual void regionDidChange(MapView&, bool /*animated*/) {}
  virtual void didSelectAnnotationView(MapView&, AnnotationView&) {}
  virtual void didDeselectAnnotationView(MapView&, AnnotationView&) {}
  virtual void didChangeDragState(MapView&, AnnotationView&, DragState /*newState*/, DragState /*oldState*/) {}
  // A fix while the map shows the user's location (also while the map itself is hidden).
  virtual void didUpdateUserLocation(MapView&, UserLocation&, bool /*updatingLocation*/) {}
};

class MapView : public platform::ui::View {
 public:
  static constexpr double kMinZoomLevel = 3;
  static constexpr double kMaxZoomLevel = 19;
  // How long an animated camera change takes on the run loop's clock.
  static constexpr double kAnimationSeconds = 0.3;
  // Live traffic is fetched this often while it is on and the map shows.
  static constexpr double kTrafficSeconds = TrafficFeed::kSeconds;
  // The colour shown where no tile is ready yet and no coarser one is cached.
  static platform::base::Color landColor();

  // What the app hands in at start: the source new maps draw from, the key of
  // the geographic service and its base address (for live traffic).
  static void setDefaultTileSource(std::shared_ptr<TileSource> source);
  static std::shared_ptr<TileSource> defaultTileSource();
  static void setServiceKey(std::string key);
  static void setGeoServiceAddress(std::string baseAddress);

  MapView();
  explicit MapView(const platform::base::Rect& frame);
  ~MapView() override;
  std::string className() const override { return "MapView"; }

  std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<TileSource> tileSource() const { return source_; }
  void setTileSource(std::shared_ptr<TileSource> source);

  // Camera. Zoom levels are continuous, held within 3–19: at level z the
  // world is 256·2^z points wide.
  double zoomLevel() const { return zoom_; }
  double minZoomLevel() const { return kMinZoomLevel; }
  double maxZoomLevel() const { return kMaxZoomLevel; }
  void setZoomLevel(double zoom, bool animated = false);
  // Zooms keeping the map point under pivot (a point of this view) where it is.
  void setZoomLevel(double zoom, platform::base::Point pivot, bool animated);
  Coordinate centerCoordinate() const { return coordinateForMapPoint(center_); }
  void setCenterCoordinate(Coordinate center, bool animated = false);
  CoordinateRegion region() const { return regionForMapRect(visibleMapRect()); }
  // Shows the region fitted to this view's shape (regionThatFits).
  void setRegion(const CoordinateRegion& region, bool animated = false);
  // The region grown on one axis to this view's aspect ratio, about the same centre.
  CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
  MapRect visibleMapRect() const;
  void setVisibleMapRect(const MapRect& rect, bool animated = false);
  // Fits rect inside this view's bounds less the padding.
  void setVisibleMapRect(const MapRect& rect, const platform::base::EdgeInsets& padding, bool animated);
  // The map rect that setVisibleMapRect would show for rect and padding.
  MapRect mapRectThatFits(const MapRect& rect, const platform::base::EdgeInsets& padding = {}) const;
  // The map rect, of this view's shape, that shows every point with all it
  // reaches inside this view's bounds less the padding, at the highest zoom
  // that does so (when none does, at the one that comes nearest); no point:
  // the visible map rect.
  MapRect mapRectThatFits(const std::vector<PointReach>& points, const platform::base::EdgeInsets& padding) const;
  // Rotation is never done; the flags are kept for screens that set them.
  bool isRotateEnabled() const { return rotateEnabled_; }
  void setRotateEnabled(bool enabled) { rotateEnabled_ = enabled; }
  bool isRotateCameraEnabled() const { return rotateCameraEnabled_; }
  void setRotateCameraEnabled(bool enabled) { rotateCameraEnabled_ = enabled; }

  // Coordinates ↔ points of a view (null view: the window).
  platform::base::Point convertCoordinate(Coordinate coordinate, const platform::ui::View* toView) const;
  Coordinate convertPoint(platform::base::Point point, const platform::ui::View* fromView) const;
  platform::base::Point pointForMapPoint(MapPoint p) const;  // in this view's points
  MapPoint mapPointForPoint(platform::base::Point p) const;

  // Annotations.
  const std::vector<std::shared_ptr<Annotation>>& annotations() const { return annotations_; }
  void addAnnotation(std::shared_ptr<Annotation> annotation);
  void addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
  void removeAnnotation(const std::shared_ptr<Annotation>& annotation);
  void removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
  void removeAllAnnotations();
  // The view showing an annotation now, or null (far off screen, or not on this map).
  std::shared_ptr<AnnotationView> viewForAnnotation(const Annotation* annotation) const;
  // A view waiting in the reuse queue under identifier, or null.
  std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);
  std::vector<std::shared_ptr<Annotation>> selectedAnnotations() const;
  // One annotation is selected at a time; selecting another deselects the first.
  void selectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated);
  void deselectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated);
  // Selects the first of them (or deselects, for none).
  void setSelectedAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations, bool animated = false);
  // Shows every one of them, with a margin, at the highest zoom that holds them all.
  void showAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations, bool animated);

  // Overlays, drawn in the order added.
  const std::vector<std::shared_ptr<Overlay>>& overlays() const { return overlays_; }
  void addOverlay(std::shared_ptr<Overlay> overlay);
  void addOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays);
  void removeOverlay(const std::shared_ptr<Overlay>& overlay);
  void removeOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays);
  std::shared_ptr<OverlayView> viewForOverlay(const Overlay* overlay) const;

  // The user's position.
  bool showsUserLocation() const { return showsUserLocation_; }
  void setShowsUserLocation(bool shows);
  const std::shared_ptr<UserLocation>& userLocation() const { return userLocation_; }
  // Whether the user's position is within the visible map rect.
  bool isUserLocationVisible() const;
  UserTrackingMode userTrackingMode() const { return trackingMode_; }
  // Follow centres the map on each fix (and on the last one at once).
  void setUserTrackingMode(UserTrackingMode mode, bool animated = false);

  // Live traffic (the map's TrafficFeed): while on and shown, congestion is
  // fetched at once and then every kTrafficSeconds, and again at once when
  // the map moves to show ground outside the area last fetched; the tiles
  // are drawn again with the roads of each answer coloured, by a source of
  // this map's own (TileSource::withTraffic): other maps drawing from the
  // same source never show this map's traffic.
  bool showsTraffic() const { return traffic_->isOn(); }
  void setShowsTraffic(bool shows) { traffic_->setOn(shows); }
  const TrafficState& trafficState() const { return traffic_->state(); }

  // Reopens the source's packages and draws every tile anew (also done on kMapDataChangedNotification).
  void reloadMap();

  // The raster tile cache.
  const TileCache& tileCache() const { return *cache_; }
  void setTileCacheCapacity(size_t bytes);
  // Tiles asked of the source (or of tile overlays) and not yet back.
  size_t pendingTileCount() const;
  // Runs the background queue and the main loop until no tile is pending (tests, tools).
  void waitForTiles();
  // Whether the map is in a window and neither it nor a superview is hidden.
  bool isShowing() const;

  // View.
  void setFrame(const platform::base::Rect& frame) override;
  void setBounds(const platform::base::Rect& bounds) override;
  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  std::shared_ptr<platform::ui::View> hitTest(platform::base::Point point,
                                              const platform::ui::Event* event = nullptr) override;

 protected:
  void didMoveToWindow() override;

 private:
  friend class AnnotationView;
  struct Animation;
  struct PendingTile;
  struct Gestures;
  class LocationFeed;

  void setUp();
  void attachAnnotationLayer();
  // Camera moves.
  double mapPointsPerPoint() const;
  double mapPointsPerPoint(double zoom) const;
  // The map rect the view shows with the camera there.
  MapRect mapRectAt(MapPoint center, double zoom) const;
  MapPoint clampCenter(MapPoint p) const;
  // Moves the camera; reports as a change by code (see the header comment).
  void changeCamera(MapPoint center, double zoom, bool animated, std::optional<platform::base::Point> pivot = {});
  void applyCamera(MapPoint center, double zoom);
  void stepAnimation();
  void finishAnimation(bool jumpToEnd);
  void endFollowing();
  void cameraMoved();
  void reportWillChange(bool animated);
  void reportDidChange(bool animated);
  // Gestures.
  void panned(platform::ui::GestureRecognizer& pan);
  void doubleTapped(platform::ui::GestureRecognizer& tap);
  void tappedBareMap();
  // Annotations.
  std::shared_ptr<AnnotationView> makeAnnotationView(const std::shared_ptr<Annotation>& annotation);
  void updateAnnotationViews(bool duringAdd = false);
  void positionAnnotationView(AnnotationView& view);
  // Adds (or moves) the view to the annotation layer by its zPriority.
  void placeInLayer(AnnotationView& view);
  void enqueueForReuse(const std::shared_ptr<AnnotationView>& view);
  void annotationViewTapped(AnnotationView& view);
  void annotationViewDragChanged(AnnotationView& view, DragState newState, DragState oldState);
  void annotationViewDragged(AnnotationView& view, platform::base::Point pointInMap);
  // Tiles.
  int tileZoom() const;
  static int tileZoom(double zoom);
  void requestVisibleTiles();
  void requestTile(TileKey key, double scale);
  void drawTiles(platform::render::Canvas& canvas);
  bool drawCoarserTile(platform::render::Canvas& canvas, TileKey key, const platform::base::Rect& dest);
  double tileScale() const;
  void flushTiles(bool keepShowing);
  // Overlays.
  std::shared_ptr<OverlayView> makeOverlayView(const std::shared_ptr<Overlay>& overlay);
  OverlayContext overlayContext() const;
  // User location.
  void locationUpdated(const platform::device::Location& fix);
  void positionUserLocationView();
  // Traffic: draws the feed's roads over the tiles from now on, and redraws.
  void showTraffic(const std::vector<TrafficRoad>& roads);
  // Tiles are drawn from the source, or from its copy with the roads' congestion.
  void drawFrom(const std::vector<TrafficRoad>& roads);
  void observeMapData();

  std::weak_ptr<MapViewDelegate> delegate_;
  std::shared_ptr<TileSource> source_;   // the source set (or the default one), shared with other maps
  std::shared_ptr<TileSource> drawing_;  // what tiles are drawn from: source_, or its copy with this map's traffic
  MapPoint center_;
  double zoom_ = 16;
  bool rotateEnabled_ = true;
  bool rotateCameraEnabled_ = true;
  std::unique_ptr<Animation> animation_;
  std::shared_ptr<Gestures> gestures_;  // also the recognisers' (weak) delegate

  std::vector<std::shared_ptr<Annotation>> annotations_;
  std::map<const Annotation*, std::shared_ptr<AnnotationView>> annotationViews_;
  std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reuseQueue_;
  std::weak_ptr<Annotation> selected_;
  std::shared_ptr<platform::ui::View> annotationLayer_;

  std::vector<std::shared_ptr<Overlay>> overlays_;
  std::map<const Overlay*, std::shared_ptr<OverlayView>> overlayViews_;

  bool showsUserLocation_ = false;
  std::shared_ptr<UserLocation> userLocation_;
  std::shared_ptr<LocationFeed> locationFeed_;
  std::shared_ptr<platform::ui::View> userLocationView_;
  UserTrackingMode trackingMode_ = UserTrackingMode::None;

  std::shared_ptr<TrafficFeed> traffic_;

  std::unique_ptr<TileCache> cache_;
  std::vector<PendingTile> pending_;
  int generation_ = 0;
  int drawEpoch_ = 0;  // raised when every tile goes stale; a tile drawn under an older one is stale on arrival
  double cachedScale_ = 0;
  bool observingMapData_ = false;
};

}  // namespace platform::map
