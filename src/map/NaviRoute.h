#pragma once
// A route as it is drawn: one line per walking step, driving step or bus
// line (NaviPolyline), a dashed connector where two pieces lie more than
// 8 m apart (LineDashPolyline), a pin with the instruction at the start of
// each piece (NaviAnnotation), and the Start and End pins (OriginAnnotation).
// The map delegate of BaseMapViewController gives them their styles.
//
// Segment types: 0 driving, 1 walking, 2 bus, 3 walking or cycling leg of a
// bicycle plan. A NaviRoute holds its map view weakly; main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/map/annotation.h"
#include "platform/map/overlay.h"
#include "platform/map/search_types.h"

namespace platform::map {
class MapView;
}

// A route piece: a polyline with its segment type.
class NaviPolyline : public platform::map::Overlay {
 public:
  explicit NaviPolyline(std::shared_ptr<platform::map::Polyline> polyline, int type = 0)
      : type(type), polyline(std::move(polyline)) {}
  platform::map::Coordinate coordinate() const override { return polyline->coordinate(); }
  platform::map::MapRect boundingMapRect() const override { return polyline->boundingMapRect(); }
  int type = 0;
  std::shared_ptr<platform::map::Polyline> polyline;
};

// A connector between two pieces.
class LineDashPolyline : public platform::map::Overlay {
 public:
  explicit LineDashPolyline(std::shared_ptr<platform::map::Polyline> polyline) : polyline(std::move(polyline)) {}
  platform::map::Coordinate coordinate() const override { return polyline->coordinate(); }
  platform::map::MapRect boundingMapRect() const override { return polyline->boundingMapRect(); }
  std::shared_ptr<platform::map::Polyline> polyline;
};

// A step pin, titled with the step's instruction or the bus line's name.
class NaviAnnotation : public platform::map::PointAnnotation {
 public:
  using PointAnnotation::PointAnnotation;
  int type = 0;
};

// The Start and End pins; type 3 on walking and cycling routes.
class OriginAnnotation : public platform::map::PointAnnotation {
 public:
  using PointAnnotation::PointAnnotation;
  int type = 0;
};

class NaviRoute {
 public:
  using Overlays = std::vector<std::shared_ptr<platform::map::Overlay>>;
  using Annotations = std::vector<std::shared_ptr<NaviAnnotation>>;

  // Connectors are left out up to this many metres.
  static constexpr double kConnectorMinMeters = 8;

  NaviRoute() = default;
  NaviRoute(Overlays polylines, Annotations annotations)
      : routePolylines(std::move(polylines)), naviAnnotations(std::move(annotations)) {}

  // An empty route for no transit, or one without segments.
  static std::shared_ptr<NaviRoute> naviRouteForTransit(const platform::map::Transit* transit);
  // An empty route for no path, or one without steps.
  static std::shared_ptr<NaviRoute> naviRouteForPath(const platform::map::Path* path, int type);
  static std::shared_ptr<NaviRoute> naviRouteForPolylines(Overlays polylines, Annotations annotations);
  static std::shared_ptr<NaviRoute> naviRouteForWalking(const platform::map::Walking* walking);
  static std::shared_ptr<NaviRoute> naviRouteForSegment(const platform::map::Segment* segment);

  // The connector from start to end; none within kConnectorMinMeters.
  static std::shared_ptr<LineDashPolyline> replenishPolylineWithStart(platform::map::Coordinate start,
                                                                      platform::map::Coordinate end);

  // Adds the pieces (and the pins while visible) to the map; remembers the map weakly.
  void addToMapView(const std::shared_ptr<platform::map::MapView>& mapView);
  // Takes them off the map it was added to; nothing when never added.
  void removeFromMapView();
  void setNaviAnnotationVisibility(bool visible);

  bool anntationVisible = true;
  Overlays routePolylines;
  Annotations naviAnnotations;
  platform::base::Color routeColor = platform::base::Color::blue();
  platform::base::Color walkingColor = platform::base::Color::blue();

 private:
  void append(const NaviRoute& other);
  std::weak_ptr<platform::map::MapView> mapView_;
};
