/*
 * Turns search results (walking steps, transit segments, and paths of a given type) into a
 * NaviRoute of typed polylines and pins, then adds it to and removes it from a map view held
 * weakly. The step builders add one NaviPolyline per step that has a line, plus a pin at its
 * start. They add a dashed LineDashPolyline wherever consecutive pieces do not meet, and a step
 * with no line breaks that joining. The segment and transit builders stack the smaller builders
 * through append. Pins can be shown or hidden while the route is on the map without touching its
 * polylines.
 */
#include "src/map/NaviRoute.h"

#include <optional>

#include "platform/map/map_view.h"
#include "src/map/CommonUtility.h"

using platform::map::Coordinate;

namespace {

using platform::map::Polyline;
constexpr auto firstPoint = &CommonUtility::firstPoint;
constexpr auto lastPoint = &CommonUtility::lastPoint;

// The pin's type matches the one given to its polyline: 1 for walking, 2 for a bus line, or the
// path builder's type.
std::shared_ptr<NaviAnnotation> pin(Coordinate at, int type, std::string title) {
  auto annotation = std::make_shared<NaviAnnotation>(at, std::move(title));
  annotation->type = type;
  return annotation;
}

void connect(NaviRoute::Overlays& into, std::optional<Coordinate> from, std::optional<Coordinate> to) {
  // If either end is unknown there is nothing to join, and replenishPolylineWithStart adds nothing
  // for ends that lie too close.
  if (!from || !to) return;
  if (auto connector = NaviRoute::replenishPolylineWithStart(*from, *to)) into.push_back(connector);
}

}  // namespace

std::shared_ptr<LineDashPolyline> NaviRoute::replenishPolylineWithStart(Coordinate start, Coordinate end) {
  const double meters = platform::map::metersBetweenMapPoints(platform::map::mapPointForCoordinate(start),
                                                              platform::map::mapPointForCoordinate(end));
  // Gaps of up to kConnectorMinMeters count as touching and get no dashed line.
  if (meters <= kConnectorMinMeters) return nullptr;
  return std::make_shared<LineDashPolyline>(Polyline::withCoordinates({start, end}));
}

std::shared_ptr<NaviRoute> NaviRoute::naviRouteForPolylines(Overlays polylines, Annotations annotations) {
  return std::make_shared<NaviRoute>(std::move(polylines), std::move(annotations));
}

std::shared_ptr<NaviRoute> NaviRoute::naviRouteForWalking(const platform::map::Walking* walking) {
  auto route = std::make_shared<NaviRoute>();
  if (!walking) return route;
  std::shared_ptr<Polyline> previous;
  for (size_t i = 0; i < walking->steps.size(); ++i) {
    const auto& step = walking->steps[i];
    auto line = CommonUtility::polylineForStep(&step);
    if (!line) {
      // A step without a line clears previous, so the next drawn step is not joined across the
      // gap.
      previous = nullptr;
      continue;
    }
    route->routePolylines.push_back(std::make_shared<NaviPolyline>(line, 1));
    // Every drawn walking step gets a pin with its instruction, step 0 included, unlike
    // naviRouteForPath.
    route->naviAnnotations.push_back(pin(*firstPoint(line), 1, step.instruction));
    // A dashed line is added only when the previous drawn step ends where this one does not begin.
    if (i > 0 && previous && lastPoint(previous) != firstPoint(line))
      connect(route->routePolylines, lastPoint(previous), firstPoint(line));
    previous = line;
  }
  return route;
}

std::shared_ptr<NaviRoute> NaviRoute::naviRouteForSegment(const platform::map::Segment* segment) {
  auto route = std::make_shared<NaviRoute>();
  if (!segment) return route;
  route->append(*naviRouteForWalking(segment->walking.get()));
  // Whether the walk drew anything decides whether the ride is joined back to the walk's
  // destination.
  const bool walked = !route->routePolylines.empty();
  // Only a segment's first bus line is drawn and pinned.
  const platform::map::BusLine* line = segment->buslines.empty() ? nullptr : segment->buslines.front().get();
  auto ride = CommonUtility::polylineForBusLine(line);
  if (ride) {
    route->routePolylines.push_back(std::make_shared<NaviPolyline>(ride, 2));
    route->naviAnnotations.push_back(pin(*firstPoint(ride), 2, line->name));
    if (walked && firstPoint(ride) != segment->walking->destination)
      connect(route->routePolylines, firstPoint(ride), segment->walking->destination);
  }
  return route;
}

std::shared_ptr<NaviRoute> NaviRoute::naviRouteForTransit(const platform::map::Transit* transit) {
  auto route = std::make_shared<NaviRoute>();
  if (!transit) return route;
  for (size_t i = 0; i < transit->segments.size(); ++i) {
    const auto& segment = transit->segments[i];
    route->append(*naviRouteForSegment(&segment));
    // The first segment has no earlier segment to join.
    if (i == 0) continue;
    // Joins the end of the previous segment to the start of this one.
    const auto& before = transit->segments[i - 1];
    std::optional<Coordinate> end, start;
    // The previous segment ends at its bus line's last point if it has one, else at its walk's
    // destination; with neither, end stays empty and connect adds nothing.
    if (!before.buslines.empty())
      end = lastPoint(CommonUtility::polylineForBusLine(before.buslines.front().get()));
    else if (before.walking && !before.walking->steps.empty())
      end = before.walking->destination;
    // This segment's start prefers its first walking step over its bus line, the same order in
    // which naviRouteForSegment draws them.
    if (segment.walking && !segment.walking->steps.empty())
      start = firstPoint(CommonUtility::polylineForStep(&segment.walking->steps.front()));
    else if (!segment.buslines.empty())
      start = firstPoint(CommonUtility::polylineForBusLine(segment.buslines.front().get()));
    connect(route->routePolylines, end, start);
  }
  return route;
}

std::shared_ptr<NaviRoute> NaviRoute::naviRouteForPath(const platform::map::Path* path, int type) {
  auto route = std::make_shared<NaviRoute>();
  if (!path) return route;
  std::shared_ptr<Polyline> previous;
  for (size_t i = 0; i < path->steps.size(); ++i) {
    const auto& step = path->steps[i];
    auto line = CommonUtility::polylineForStep(&step);
    if (!line) {
      previous = nullptr;
      continue;
    }
    route->routePolylines.push_back(std::make_shared<NaviPolyline>(line, type));
    // The Start pin stands at step 0.
    if (i > 0) {
      // Pins here carry the path's type, like the polylines, and joining also starts only from
      // step 1.
      route->naviAnnotations.push_back(pin(*firstPoint(line), type, step.instruction));
      if (previous && lastPoint(previous) != firstPoint(line))
        connect(route->routePolylines, lastPoint(previous), firstPoint(line));
    }
    previous = line;
  }
  return route;
}

void NaviRoute::append(const NaviRoute& other) {
  // Copies the shared pointers, so both routes then refer to the same polyline and pin objects.
  routePolylines.insert(routePolylines.end(), other.routePolylines.begin(), other.routePolylines.end());
  naviAnnotations.insert(naviAnnotations.end(), other.naviAnnotations.begin(), other.naviAnnotations.end());
}

namespace {

std::vector<std::shared_ptr<platform::map::Annotation>> asAnnotations(const NaviRoute::Annotations& pins) {
  // Widens each NaviAnnotation pointer to the base annotation type that the map view takes.
  return {pins.begin(), pins.end()};
}

}  // namespace

void NaviRoute::addToMapView(const std::shared_ptr<platform::map::MapView>& mapView) {
  // The weak reference is replaced even by a null view, which makes a later removeFromMapView do
  // nothing.
  mapView_ = mapView;
  if (!mapView) return;
  if (!routePolylines.empty()) mapView->addOverlays(routePolylines);
  if (anntationVisible && !naviAnnotations.empty()) mapView->addAnnotations(asAnnotations(naviAnnotations));
}

void NaviRoute::removeFromMapView() {
  auto mapView = mapView_.lock();
  if (!mapView) return;
  if (!routePolylines.empty()) mapView->removeOverlays(routePolylines);
  // Pins are removed only while they are flagged visible, matching what addToMapView and the
  // visibility toggle put on the map.
  if (anntationVisible && !naviAnnotations.empty()) mapView->removeAnnotations(asAnnotations(naviAnnotations));
  mapView_.reset();
}

void NaviRoute::setNaviAnnotationVisibility(bool visible) {
  // Setting the same value again makes no map calls, so pins are never added twice this way.
  if (visible == anntationVisible) return;
  anntationVisible = visible;
  auto mapView = mapView_.lock();
  // When the route is not on a map only the flag changes, and addToMapView reads it later.
  if (!mapView || naviAnnotations.empty()) return;
  if (visible)
    mapView->addAnnotations(asAnnotations(naviAnnotations));
  else
    mapView->removeAnnotations(asAnnotations(naviAnnotations));
}
