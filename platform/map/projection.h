#pragma once
// The map's projection: spherical Mercator over a square of 2^28 map points,
// x eastward from 180° W, y southward from the north edge (about 85.05° N).
// Screens keep coordinates in degrees; the map view and its overlays work in
// map points, which are linear at any one latitude.
#include <vector>

namespace platform::map {

struct Coordinate {
  double latitude = 0;  // degrees
  double longitude = 0;
  bool operator==(const Coordinate&) const = default;
};

struct MapPoint {
  double x = 0, y = 0;
  bool operator==(const MapPoint&) const = default;
};

struct MapSize {
  double width = 0, height = 0;
  bool operator==(const MapSize&) const = default;
};

struct MapRect {
  MapPoint origin;
  MapSize size;
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  // A rect without area (the zero rect among them) holds nothing.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  bool operator==(const MapRect&) const = default;
};

// A span of degrees, as regions are given.
struct CoordinateSpan {
  double latitudeDelta = 0;
  double longitudeDelta = 0;
  bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
  Coordinate center;
  CoordinateSpan span;
  bool operator==(const CoordinateRegion&) const = default;
};

inline constexpr double kWorldMapPoints = 268435456.0;  // 2^28
inline constexpr MapRect kWorldMapRect{{0, 0}, {kWorldMapPoints, kWorldMapPoints}};

MapPoint mapPointForCoordinate(Coordinate c);
Coordinate coordinateForMapPoint(MapPoint p);

// The map rect that covers a region (its span centred on its centre) and back.
MapRect mapRectForRegion(const CoordinateRegion& region);
CoordinateRegion regionForMapRect(const MapRect& rect);
// A region of the given extent in metres (north-south, east-west) around a centre.
CoordinateRegion regionFromDistances(Coordinate center, double latitudinalMeters, double longitudinalMeters);

// Map points per metre along a parallel at a latitude.
double mapPointsPerMeterAtLatitude(double latitude);
// Metres between two map points, measured on the sphere (haversine).
double metersBetweenMapPoints(MapPoint a, MapPoint b);

// Rect operations. The union of an empty rect and another is the other; the
// intersection of rects that do not overlap is the zero rect.
MapRect unionRect(const MapRect& a, const MapRect& b);
MapRect intersectionRect(const MapRect& a, const MapRect& b);
bool rectContainsPoint(const MapRect& rect, MapPoint p);
bool rectContainsRect(const MapRect& outer, const MapRect& inner);
bool rectsIntersect(const MapRect& a, const MapRect& b);
// The smallest rect holding every point; none gives the zero rect.
MapRect rectForPoints(const std::vector<MapPoint>& points);

}  // namespace platform::map
