/*
 * Converts between degrees and the Mercator square of map points, derives regions and metre scales
 * from that pair, and does rect arithmetic on map points. mapPointForCoordinate and
 * coordinateForMapPoint are inverses; the region, distance and scale functions are built on them.
 * All the rect functions share the rule that a rect without width or height is empty.
 */
#include "platform/map/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/device/location.h"

namespace platform::map {

namespace {
constexpr double kPi = std::numbers::pi;
// Latitudes are clamped to this before projecting, because the Mercator y grows without bound
// toward the poles; at exactly this latitude y reaches 0 or kWorldMapPoints.
constexpr double kMaxLatitude = 85.05112877980659;  // where the Mercator square ends
double radians(double d) { return d * kPi / 180; }
double degrees(double r) { return r * 180 / kPi; }
}  // namespace

MapPoint mapPointForCoordinate(Coordinate c) {
  double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude);
  double x = (c.longitude + 180.0) / 360.0 * kWorldMapPoints;
  double s = std::sin(radians(lat));
  // ln((1+s)/(1-s))/(4π) is the Mercator y as a fraction of the world's width. On the equator s is
  // 0, so y is half the world, 134217728; longitude 0 likewise gives x = 134217728.
  double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * kWorldMapPoints;
  return {x, y};
}

Coordinate coordinateForMapPoint(MapPoint p) {
  double lon = p.x / kWorldMapPoints * 360.0 - 180.0;
  // This inverts the formula above: n runs from π at the top edge to -π at the bottom, and
  // atan(sinh n) gives the latitude back in radians.
  double n = kPi * (1 - 2 * p.y / kWorldMapPoints);
  double lat = degrees(std::atan(std::sinh(n)));
  return {lat, lon};
}

MapRect mapRectForRegion(const CoordinateRegion& r) {
  // a is the north-west corner and b the south-east one; min and abs keep the rect's origin at its
  // top left even when a span is negative.
  MapPoint a = mapPointForCoordinate(
      {r.center.latitude + r.span.latitudeDelta / 2, r.center.longitude - r.span.longitudeDelta / 2});
  MapPoint b = mapPointForCoordinate(
      {r.center.latitude - r.span.latitudeDelta / 2, r.center.longitude + r.span.longitudeDelta / 2});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
}

CoordinateRegion regionForMapRect(const MapRect& rect) {
  Coordinate nw = coordinateForMapPoint(rect.origin);
  Coordinate se = coordinateForMapPoint({rect.maxX(), rect.maxY()});
  Coordinate centre = coordinateForMapPoint({rect.midX(), rect.midY()});
  // The span is measured corner to corner, but the centre is the projected midpoint. In latitude
  // that midpoint is not the mean of the corners, because Mercator stretches y toward the poles.
  return {centre, {nw.latitude - se.latitude, se.longitude - nw.longitude}};
}

CoordinateRegion regionFromDistances(Coordinate center, double latitudinalMeters, double longitudinalMeters) {
  double perDegree = platform::device::kEarthRadiusMeters * kPi / 180;
  double latDelta = latitudinalMeters / perDegree;
  // The floor keeps a centre at a pole from dividing by zero; there the longitude span becomes
  // huge rather than infinite.
  double cosLat = std::max(1e-9, std::cos(radians(center.latitude)));
  double lonDelta = longitudinalMeters / (perDegree * cosLat);
  return {center, {latDelta, lonDelta}};
}

double mapPointsPerMeterAtLatitude(double latitude) {
  double lat = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  // A parallel's length shrinks with cos(lat), and the clamp keeps it above zero. At 60° the
  // circumference halves, so a metre covers twice as many map points as on the equator.
  double circumference = 2 * kPi * platform::device::kEarthRadiusMeters * std::cos(radians(lat));
  return kWorldMapPoints / circumference;
}

double metersBetweenMapPoints(MapPoint a, MapPoint b) {
  Coordinate ca = coordinateForMapPoint(a), cb = coordinateForMapPoint(b);
  return platform::device::distanceMeters(ca.latitude, ca.longitude, cb.latitude, cb.longitude);
}

MapRect unionRect(const MapRect& a, const MapRect& b) {
  // The empty tests come first so that a zero rect at the origin does not stretch the union out to
  // (0,0).
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

MapRect intersectionRect(const MapRect& a, const MapRect& b) {
  double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  // Rects that only share an edge give the zero rect, although rectContainsPoint counts edge
  // points as inside.
  if (x1 <= x0 || y1 <= y0) return {};
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool rectContainsPoint(const MapRect& r, MapPoint p) {
  return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

bool rectContainsRect(const MapRect& outer, const MapRect& inner) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

bool rectsIntersect(const MapRect& a, const MapRect& b) { return !intersectionRect(a, b).isEmpty(); }

MapRect rectForPoints(const std::vector<MapPoint>& points) {
  if (points.empty()) return {};
  // Starting from the first point rather than from zero keeps a lone point's rect at that point,
  // with zero size, which isEmpty reports as empty.
  double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
  for (auto& p : points) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // namespace platform::map
