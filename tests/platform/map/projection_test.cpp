/*
 * Checks the map projection. Coordinates and map points convert both ways, regions and map rects
 * convert both ways, and distances in metres agree with the great-circle distance. The rect
 * helpers are checked on small hand-made rects. The cases show that map point y grows southward:
 * latitude 85.0511…° at longitude 180 maps to x = kWorldMapPoints, y = 0.
 */
#include "platform/map/projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/location.h"
#include "platform/map/tile_source.h"

using namespace platform::map;

// Each case pairs a coordinate with its expected map point: the origin of latitude and longitude
// maps to the world's centre, longitude −180 to the west edge, and the Mercator limit at longitude
// 180 to the top-right corner.
TEST(Projection, CoordinatesAndMapPointsRoundTrip) {
  struct Case {
    Coordinate c;
    MapPoint p;
  } cases[] = {
      {{0, 0}, {kWorldMapPoints / 2, kWorldMapPoints / 2}},
      {{0, -180}, {0, kWorldMapPoints / 2}},
      {{85.05112877980659, 180}, {kWorldMapPoints, 0}},
  };
  for (auto& k : cases) {
    MapPoint p = mapPointForCoordinate(k.c);
    // The tolerance is a thousandth of a map point.
    EXPECT_NEAR(p.x, k.p.x, 1e-3);
    EXPECT_NEAR(p.y, k.p.y, 1e-3);
  }
  // Cities on both sides of the equator and both sides of the prime meridian, each round-tripped
  // to within 1e-9 degrees.
  for (Coordinate c : {Coordinate{30.274, 120.155}, Coordinate{-33.9, 18.4}, Coordinate{60.1, -150.2}}) {
    Coordinate back = coordinateForMapPoint(mapPointForCoordinate(c));
    EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
  }
  // Beyond the Mercator square a latitude is held at its edge, never infinite.
  EXPECT_TRUE(std::isfinite(mapPointForCoordinate({90, 0}).y));
}

TEST(Projection, TheResetRectOfTheMapScreensSpansItsLongitudes) {
  // A rect in map points whose west and east edges must come out as longitudes 116.22 and 116.59.
  MapRect r{{220880104, 101476980}, {272496, 466656}};
  CoordinateRegion region = regionForMapRect(r);
  EXPECT_NEAR(region.center.longitude - region.span.longitudeDelta / 2, 116.22, 0.005);
  EXPECT_NEAR(region.center.longitude + region.span.longitudeDelta / 2, 116.59, 0.005);
  MapRect back = mapRectForRegion(region);
  // Longitude is linear in map x, so origin and width come back to within one map point.
  EXPECT_NEAR(back.origin.x, r.origin.x, 1);
  EXPECT_NEAR(back.size.width, r.size.width, 1);
  // A region's latitudes are symmetric about its centre, map points are not: close, not exact.
  EXPECT_NEAR(back.size.height, r.size.height, r.size.height * 1e-5);
}

// Each case is checked to within 0.5 %. The cases are one step of 0.01° along a parallel, one
// along a meridian, a diagonal, and a pair near 60° N, where Mercator stretches distances the most
// of these.
TEST(Projection, MetresAgreeWithTheGreatCircleDistance) {
  struct Case {
    Coordinate a, b;
  } cases[] = {
      {{30.274, 120.155}, {30.274, 120.165}},
      {{30.274, 120.155}, {30.284, 120.155}},
      {{30.2, 120.1}, {30.35, 120.3}},
      {{59.9, 10.7}, {59.95, 10.8}},
  };
  for (auto& k : cases) {
    double want = platform::device::distanceMeters(k.a.latitude, k.a.longitude, k.b.latitude, k.b.longitude);
    double got = metersBetweenMapPoints(mapPointForCoordinate(k.a), mapPointForCoordinate(k.b));
    EXPECT_NEAR(got, want, want * 0.005);
    // Along a parallel, map points per metre give the same distance.
    if (k.a.latitude == k.b.latitude) {
      double dx = mapPointForCoordinate(k.b).x - mapPointForCoordinate(k.a).x;
      EXPECT_NEAR(dx / mapPointsPerMeterAtLatitude(k.a.latitude), want, want * 0.005);
    }
  }
  // The first distance sets the north-south span and the second the east-west span, as the two
  // checks below show. Both are allowed 0.5 % error.
  CoordinateRegion r = regionFromDistances({30.274, 120.155}, 1000, 2000);
  double ns = platform::device::distanceMeters(30.274 - r.span.latitudeDelta / 2, 120.155,
                                               30.274 + r.span.latitudeDelta / 2, 120.155);
  EXPECT_NEAR(ns, 1000, 5);
  double ew = platform::device::distanceMeters(30.274, 120.155 - r.span.longitudeDelta / 2, 30.274,
                                               120.155 + r.span.longitudeDelta / 2);
  EXPECT_NEAR(ew, 2000, 10);
}

// a and b overlap in the square from 5 to 10, while far touches neither.
TEST(Projection, RectOperations) {
  MapRect a{{0, 0}, {10, 10}}, b{{5, 5}, {10, 10}}, far{{100, 100}, {1, 1}};
  // A union with an empty rect gives the other rect unchanged.
  EXPECT_EQ(unionRect(a, b), (MapRect{{0, 0}, {15, 15}}));
  EXPECT_EQ(unionRect(MapRect{}, b), b);
  EXPECT_EQ(intersectionRect(a, b), (MapRect{{5, 5}, {5, 5}}));
  EXPECT_EQ(intersectionRect(a, far), MapRect{});
  EXPECT_TRUE(rectsIntersect(a, b));
  EXPECT_FALSE(rectsIntersect(a, far));
  // The max corner counts as inside, so (10, 10) is in a but 10.5 is not.
  EXPECT_TRUE(rectContainsPoint(a, {10, 10}));
  EXPECT_FALSE(rectContainsPoint(a, {10.5, 3}));
  EXPECT_TRUE(rectContainsRect(a, MapRect{{2, 2}, {3, 3}}));
  // b pokes out past a's far corner, so a does not contain it.
  EXPECT_FALSE(rectContainsRect(a, b));
  // The two points give min corner (1, 2) and size (2, 3).
  EXPECT_EQ(rectForPoints({{1, 5}, {3, 2}}), (MapRect{{1, 2}, {2, 3}}));
  EXPECT_EQ(rectForPoints({}), MapRect{});
  // Tile x = 1, y = 0 at zoom 1 is the north-east quarter, since y = 0 is the north edge.
  EXPECT_EQ(mapRectForTile({1, 0, 1}), (MapRect{{kWorldMapPoints / 2, 0}, {kWorldMapPoints / 2, kWorldMapPoints / 2}}));
}
