// Route drawing: coordinate texts as polylines, rects, and the pieces,
// connectors and pins a NaviRoute makes of walks, transits and paths.
#include <gtest/gtest.h>

#include "platform/map/map_view.h"
#include "src/map/CommonUtility.h"
#include "src/map/NaviRoute.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using Kinds = std::vector<std::string>;

// Each overlay as "walk", "bus", "car", "bike" (by segment type) or "dash".
Kinds kindsOf(const NaviRoute::Overlays& overlays) {
  // The table is indexed by the segment's type, so type 0 reads "car", 1 "walk", 2 "bus" and 3
  // "bike"; the pin types checked below use the same numbers, with 1 for walk and 2 for bus.
  static const char* kTypes[] = {"car", "walk", "bus", "bike"};
  Kinds kinds;
  for (const auto& o : overlays) {
    // A NaviPolyline is tried first, and the dash test runs only when that cast fails; any other
    // overlay shows as "?" so that it breaks the expected list instead of being skipped.
    if (auto piece = std::dynamic_pointer_cast<NaviPolyline>(o))
      kinds.push_back(kTypes[piece->type]);
    else if (std::dynamic_pointer_cast<LineDashPolyline>(o))
      kinds.push_back("dash");
    else
      kinds.push_back("?");
  }
  return kinds;
}

// The pins' types in the route's own order, so a comparison checks both the kinds and the order
// they were added in.
std::vector<int> pinTypes(const NaviRoute::Annotations& pins) {
  std::vector<int> types;
  for (const auto& p : pins) types.push_back(p->type);
  return types;
}

TEST(CoordinateTexts, ParseInPairsOfLongitudeAndLatitude) {
  // Each pair is read as longitude then latitude, while Coordinate takes latitude first, so
  // "12.5,41.25" becomes {41.25, 12.5}.
  auto two = CommonUtility::coordinatesForString("12.5,41.25;12.75,41.5", ";");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0], (map::Coordinate{41.25, 12.5}));
  EXPECT_EQ((*two)[1], (map::Coordinate{41.5, 12.75}));
  // "12.5,41.25;12.75" holds three values, and only the first two make a point.
  auto odd = CommonUtility::coordinatesForString("12.5,41.25;12.75", ";");
  ASSERT_EQ(odd->size(), 1u);  // the trailing value is dropped
  // A missing text gives no list at all, which is different from an empty one.
  EXPECT_FALSE(CommonUtility::coordinatesForString(std::nullopt));
  // "x" is not a number, so the longitude is 0 and the latitude 1, giving {1, 0}.
  EXPECT_EQ(CommonUtility::coordinatesForString("x,1")->front(), (map::Coordinate{1, 0}));
  // Blanks around a value are no part of it; a value that is no finite number counts as 0.
  EXPECT_EQ(CommonUtility::coordinatesForString(" 12.5 ,inf")->front(), (map::Coordinate{0, 12.5}));

  // An empty text gives no polyline.
  EXPECT_FALSE(CommonUtility::polylineForCoordinateString(""));
  // No complete point: counts as missing.
  EXPECT_FALSE(CommonUtility::polylineForCoordinateString("12.5"));
  auto line = CommonUtility::polylineForCoordinateString("12.5,41.25;12.75,41.5");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->points().size(), 2u);
}

TEST(MapRects, OfOverlaysAndOfPoints) {
  auto line = CommonUtility::polylineForCoordinateString("12.5,41.25;12.75,41.5");
  // For one overlay the rect is that overlay's bounding rect; for no overlays it is the default
  // MapRect.
  EXPECT_EQ(CommonUtility::mapRectForOverlays({line}), line->boundingMapRect());
  EXPECT_EQ(CommonUtility::mapRectForOverlays({}), map::MapRect{});
  // Rects are origin plus size: for (1,5) and (3,2) the least x is 1 and the least y is 2, the
  // width is 3-1=2 and the height 5-2=3, while a single point gives the default rect, not a
  // zero-size one at the point.
  EXPECT_EQ(CommonUtility::minMapRectForMapPoints({{1, 5}, {3, 2}}), (map::MapRect{{1, 2}, {2, 3}}));
  EXPECT_EQ(CommonUtility::minMapRectForMapPoints({{1, 5}}), map::MapRect{});
  // The first rect spans x 0..1 and y 0..1 and the second x 2..3 and y 3..4, so the union spans x
  // 0..3 and y 0..4.
  EXPECT_EQ(CommonUtility::unionMapRect({{0, 0}, {1, 1}}, {{2, 3}, {1, 1}}), (map::MapRect{{0, 0}, {3, 4}}));
}

TEST(NaviRouteConnectors, AppearOnlyBeyondEightMetres) {
  const map::Coordinate a{30.25, 120.15};
  // Just under 8 m: the points pass through map points on the way.
  for (auto [gap, connectors] : {std::pair{7.999, 0}, std::pair{9.0, 1}}) {
    const map::Coordinate end = north(a, 100);
    auto route = NaviRoute::naviRouteForWalking(walk({step({a, end}), step({north(end, gap), north(end, 200)})}).get());
    // The two walk pieces always come first; the gap is printed when the count is wrong.
    ASSERT_EQ(route->routePolylines.size(), size_t(2 + connectors)) << gap;
    if (connectors) {
      // The connector is appended after both pieces, at index 2.
      auto dash = std::dynamic_pointer_cast<LineDashPolyline>(route->routePolylines[2]);
      ASSERT_TRUE(dash);
      // From the end of the first step to the start of the second.
      EXPECT_NEAR(dash->polyline->coordinates().front().latitude, end.latitude, 1e-9);
      EXPECT_NEAR(dash->polyline->coordinates().back().latitude, north(end, gap).latitude, 1e-9);
    }
  }
}

TEST(NaviRouteTransit, PiecesAndPinsComeInRidingOrder) {
  const map::Coordinate o{30.25, 120.15};
  // The points lie 100 m apart going north, in the order they are ridden.
  const auto p1 = north(o, 100), p2 = north(o, 200), p3 = north(o, 300), p4 = north(o, 400), p5 = north(o, 500),
             p6 = north(o, 600), p7 = north(o, 700);
  // Every piece lies 100 m from the next, so every connector is drawn.
  auto t = transit({segment(walk({step({o, p1}, 100, "w1"), step({p2, p3}, 100, "w2")}, o, p3),
                            {line("9路(x--y)", 1000, 1, {p4, p5})}),
                    segment(walk({step({p6, p7}, 100, "w3")}, p6, p7))});
  auto route = NaviRoute::naviRouteForTransit(t.get());
  // Each dash follows the pieces of its segment: index 2 joins w1 (ending at p1) to w2 (starting
  // at p2), index 4 joins the bus line to the walk, and index 6 joins the bus line to the last
  // walk.
  EXPECT_EQ(kindsOf(route->routePolylines), (Kinds{"walk", "walk", "dash", "bus", "dash", "walk", "dash"}));
  // One pin for each step and each line: w1, w2 and w3 get walk pins (1) and the bus line gets a
  // bus pin (2), in riding order.
  EXPECT_EQ(pinTypes(route->naviAnnotations), (std::vector<int>{1, 1, 2, 1}));
  EXPECT_EQ(route->naviAnnotations[2]->title(), "9路(x--y)");
  // The bus line's start joins the first walk's destination; its end the last walk's start.
  auto toWalk = std::dynamic_pointer_cast<LineDashPolyline>(route->routePolylines[4]);
  // This connector ends at p3, the first segment's walk destination.
  EXPECT_NEAR(toWalk->polyline->coordinates().back().latitude, p3.latitude, 1e-9);
  auto toLast = std::dynamic_pointer_cast<LineDashPolyline>(route->routePolylines[6]);
  EXPECT_NEAR(toLast->polyline->coordinates().front().latitude, p5.latitude, 1e-9);
  EXPECT_NEAR(toLast->polyline->coordinates().back().latitude, p6.latitude, 1e-9);

  // A null transit and a transit with no segments both still give a route object, with no
  // polylines.
  EXPECT_TRUE(NaviRoute::naviRouteForTransit(nullptr)->routePolylines.empty());
  EXPECT_TRUE(NaviRoute::naviRouteForTransit(transit({}).get())->routePolylines.empty());
}

TEST(NaviRoutePath, EveryStepButTheFirstHasAPin) {
  const map::Coordinate o{30.25, 120.15};
  std::vector<map::Step> steps;
  // Five steps of 100 m, each starting where the previous one ends, so no gap calls for a
  // connector.
  for (int i = 0; i < 5; ++i) steps.push_back(step({north(o, 100.0 * i), north(o, 100.0 * (i + 1))}, 100, "s"));
  // The second argument sets the type of every piece and pin, and 0 reads as "car" in the table.
  auto route = NaviRoute::naviRouteForPath(path(steps).get(), 0);
  EXPECT_EQ(kindsOf(route->routePolylines), (Kinds{"car", "car", "car", "car", "car"}));
  // Five steps give four pins, since the first step gets none.
  EXPECT_EQ(pinTypes(route->naviAnnotations), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(pinTypes(NaviRoute::naviRouteForPath(path(steps).get(), 3)->naviAnnotations),
            (std::vector<int>{3, 3, 3, 3}));
}

TEST_F(MapScreenTest, NaviRouteGoesOnAndOffItsMapAndAnEmptyOneLeavesTheMapAlone) {
  auto mapView = std::make_shared<map::MapView>(platform::base::Rect{0, 0, 320, 480});
  mapView->setCenterCoordinate({30.25, 120.15});
  const auto before = mapView->visibleMapRect();
  // A route that was never added can be removed without touching any map.
  NaviRoute never;
  never.removeFromMapView();  // never added: nothing happens

  // A null path gives an empty route; adding it puts no overlays on the map and does not move the
  // map to an empty rect.
  auto empty = NaviRoute::naviRouteForPath(nullptr, 0);
  empty->addToMapView(mapView);
  EXPECT_TRUE(mapView->overlays().empty());
  EXPECT_EQ(mapView->visibleMapRect(), before);

  const map::Coordinate o{30.25, 120.15};
  // The two steps meet at 50 m, so the route has two pieces, no connector and one pin, for the
  // second step.
  auto route =
      NaviRoute::naviRouteForPath(path({step({o, north(o, 50)}), step({north(o, 50), north(o, 90)})}).get(), 1);
  // An annotation that does not belong to the route, to show that removal takes only the route's
  // own.
  auto other = std::make_shared<map::PointAnnotation>(o, "other");
  mapView->addAnnotation(other);
  route->addToMapView(mapView);
  EXPECT_EQ(mapView->overlays().size(), 2u);
  // The other pin plus the route's single pin.
  EXPECT_EQ(mapView->annotations().size(), 2u);
  route->removeFromMapView();
  EXPECT_TRUE(mapView->overlays().empty());
  EXPECT_EQ(mapView->annotations(), (std::vector<std::shared_ptr<map::Annotation>>{other}));
}

}  // namespace
}  // namespace hesha::test
