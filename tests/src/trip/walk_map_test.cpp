// The walking-leg map: one walk, or walk, ride and walk chained on each
// drawn route; a leg without a route ends the chain; leaving ends it too.
#include <gtest/gtest.h>

#include "platform/map/map_view.h"
#include "platform/render/image.h"
#include "platform/ui/snapshot.h"
#include "src/map/NaviRoute.h"
#include "src/trip/WalkMapViewController.h"
#include "tests/src/trip/trip_plans_env.h"

namespace hesha::test {
namespace {

// Every walking search is answered with one 300 m route north from home_, unless a test answers
// differently.
class WalkMapTest : public TripPlansTest {
 protected:
  void SetUp() override {
    TripPlansTest::SetUp();
    map::Route walked;
    walked.origin = home_;
    walked.destination = north(home_, 300);
    walked.paths.push_back(path({step({home_, north(home_, 300)}, 300, "向北步行300米")}, 300, 240));
    answer("walking", walked);
  }
  // Gives a new screen the search record, pushes it, and returns it for inspection.
  std::shared_ptr<WalkMapViewController> open(const Record& search) {
    auto screen = std::make_shared<WalkMapViewController>();
    screen->setM_pSearchData(search);
    push(screen);
    return screen;
  }
  // The walking segment stored under "MapRoute": home_ to 300 m north, with no steps.
  Record segment() const {
    return {{"origin", map::recordOf(home_)},
            {"destination", map::recordOf(north(home_, 300))},
            {"steps", Record::array()}};
  }
  static Record point(double lat, double lng) { return {{"lat", lat}, {"lng", lng}}; }
  // The four points are 0.1 degrees apart, so the origin and destination of each chained request
  // identify its leg.
  Record bicycle() const {
    return {{"id", "0"},
            {"startPoint", point(30.1, 120.1)},
            {"startBicycle", point(30.2, 120.2)},
            {"endBicycle", point(30.3, 120.3)},
            {"endPoint", point(30.4, 120.4)}};
  }
  // Lists each walking request as "origin>destination", in the order the requests were made.
  std::vector<std::string> legsAsked() {
    std::vector<std::string> legs;
    for (const auto& r : routeRequests("walking"))
      legs.push_back(r.queryValue("origin") + ">" + r.queryValue("destination"));
    return legs;
  }
};

TEST_F(WalkMapTest, ALegWithoutBicycleIsOneWalk) {
  auto screen = open({{"MapRoute", segment()}});
  settleSearches();
  ASSERT_EQ(legsAsked().size(), 1u);
  // The origin is sent longitude first, with six decimals.
  EXPECT_EQ(routeRequests("walking")[0].queryValue("origin"), "120.102500,30.241500");
  EXPECT_FALSE(screen->GMapView->overlays().empty());
}

TEST_F(WalkMapTest, TheWalkEndsAtTheTipsOfItsStartAndEndFlags) {
  auto screen = open({{"MapRoute", segment()}});
  settleSearches();
  // The clock is advanced one second so the move to the route runs, then drain and layout put the
  // flag views into the window.
  clock().advance(1);  // the move to the route
  drain();
  layout();
  const auto& map = *screen->GMapView;
  ASSERT_EQ(map.overlays().size(), 1u);
  // The map holds exactly one polyline; its first and last coordinates are where the flags must
  // point.
  const auto line = std::dynamic_pointer_cast<NaviPolyline>(map.overlays()[0])->polyline->coordinates();
  const std::pair<const char*, map::Coordinate> ends[] = {{"Start", line.front()}, {"End", line.back()}};
  for (const auto& [title, at] : ends) {
    SCOPED_TRACE(title);
    std::shared_ptr<platform::map::AnnotationView> flag;
    for (const auto& a : map.annotations())
      if (std::dynamic_pointer_cast<OriginAnnotation>(a) && a->title() == title) flag = map.viewForAnnotation(a.get());
    ASSERT_TRUE(flag && flag->window());
    // The flag's tip: the lowest point it paints in its middle.
    auto picture = platform::ui::snapshot(*flag, 1);
    const int middle = int(flag->bounds().width() / 2);
    int tip = -1;
    // Scanning top to bottom keeps the lowest row in the middle column whose alpha is above 0.5.
    for (int y = 0; y < int(flag->bounds().height()); ++y)
      if (picture->pixel(middle, y).a > 0.5) tip = y;
    ASSERT_GE(tip, 0);
    // Adding 0.5 takes the centre of that pixel row; converting to nullptr gives window
    // coordinates, as the map's conversion does.
    const auto tipInWindow = flag->convert(platform::base::Point{double(middle), tip + 0.5}, nullptr);
    const auto end = map.convertCoordinate(at, nullptr);
    EXPECT_NEAR(tipInWindow.x, end.x, 1.5);
    EXPECT_NEAR(tipInWindow.y, end.y, 1.5);
  }
}

// Neither an empty search nor one with only a bicycle leg asks for any walking route.
TEST_F(WalkMapTest, NothingIsSearchedWithoutTheWalkingSegment) {
  open(Record::object());
  open({{"bicycle", bicycle()}});
  settleSearches();
  EXPECT_TRUE(routeRequests("walking").empty());
}

TEST_F(WalkMapTest, ABicycleLegIsWalkRideWalkEachAfterTheLastWasDrawn) {
  // Counts the route-success notices posted while the chain runs.
  PostRecorder drawn(kNoticeRouteSuccess);
  auto screen = open({{"MapRoute", segment()}, {"bicycle", bicycle()}});
  // One settle per leg, because each leg is asked for only after the previous one was drawn: walk
  // to the bicycle, ride, then walk to the end.
  settleSearches();
  settleSearches();
  settleSearches();
  EXPECT_EQ(legsAsked(), (std::vector<std::string>{"120.100000,30.100000>120.200000,30.200000",
                                                   "120.200000,30.200000>120.300000,30.300000",
                                                   "120.300000,30.300000>120.400000,30.400000"}));
  EXPECT_EQ(drawn.count(), 3u);
  EXPECT_EQ(screen->m_iMarkBicycle, 2);
  // After the third leg the screen has removed its own observer, leaving only the recorder's.
  EXPECT_EQ(platform::base::NotificationCenter::defaultCenter().observerCount(kNoticeRouteSuccess),
            1);  // the recorder's only
}

TEST_F(WalkMapTest, ABicycleLegShowsOneStartFlagOneEndFlagAndOneBicyclePinAtEachStation) {
  auto screen = open({{"MapRoute", segment()}, {"bicycle", bicycle()}});
  settleSearches();
  settleSearches();
  settleSearches();
  ASSERT_EQ(screen->GMapView->overlays().size(), 3u) << "walk, ride and walk drawn";
  // What stands at each point of the chain: "Start"/"End" with the pin's type (3: walk and bike).
  auto pinsAt = [&](double lat, double lng) {
    std::vector<std::string> pins;
    for (const auto& a : screen->GMapView->annotations()) {
      auto pin = std::dynamic_pointer_cast<OriginAnnotation>(a);
      // Coordinates are compared exactly, so each pin must sit on the bicycle point itself.
      if (pin && pin->coordinate() == map::Coordinate{lat, lng})
        pins.push_back(pin->title() + std::to_string(pin->type));
    }
    return pins;
  };
  EXPECT_EQ(pinsAt(30.1, 120.1), std::vector<std::string>{"Start0"}) << "the trip's start flag";
  EXPECT_EQ(pinsAt(30.2, 120.2), std::vector<std::string>{"Start3"}) << "the ride begins: a bicycle pin, no flag";
  EXPECT_EQ(pinsAt(30.3, 120.3), std::vector<std::string>{"End3"}) << "the ride ends: a bicycle pin, no flag";
  EXPECT_EQ(pinsAt(30.4, 120.4), std::vector<std::string>{"End0"}) << "the trip's end flag";
}

TEST_F(WalkMapTest, ALegWithoutARouteEndsTheChain) {
  // An empty route overrides the fixture's answer, so the first leg fails.
  answer("walking", map::Route{});
  open({{"MapRoute", segment()}, {"bicycle", bicycle()}});
  settleSearches();
  settleSearches();
  EXPECT_EQ(legsAsked().size(), 1u);
  EXPECT_EQ(alertMessage(), "路径规划失败");
}

TEST_F(WalkMapTest, LeavingDuringTheChainLeavesNoObserver) {
  // The held reply never completes, so the chain is still waiting on its first leg when the screen
  // is popped.
  FakeReply held = FakeReply::json("{}");
  held.hold = true;
  geo_.on("/geo/route/walking", held);
  auto& center = platform::base::NotificationCenter::defaultCenter();
  open({{"MapRoute", segment()}, {"bicycle", bicycle()}});
  EXPECT_EQ(center.observerCount(kNoticeRouteSuccess), 1);
  nav_->popViewControllerAnimated(false);
  drain();
  EXPECT_EQ(center.observerCount(kNoticeRouteSuccess), 0);
  // Releases the held reply only after the screen is gone.
  geo_.releaseAll();
}

}  // namespace
}  // namespace hesha::test
