// "Show in Map" and the road-name collector: a plan drawn from its record,
// the requests that draw nothing, the way home, and the roads of a route.
#include <gtest/gtest.h>

#include "platform/map/search_records.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/BusinMap.h"
#include "src/map/GetRoadNameFromMap.h"
#include "src/map/MapScreens.h"
#include "src/map/NaviRoute.h"
#include "src/map/POIAnnotation.h"
#include "src/map/PlanRecords.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

// Opens BusinMap over the navigation stack with a search request, between a fixed start and an
// end.
class ShowInMapTest : public MapScreenTest {
 protected:
  std::shared_ptr<BusinMap> open(const Record& request, std::optional<map::Coordinate> end = std::nullopt) {
    registerMapScreens();
    auto screen = std::dynamic_pointer_cast<BusinMap>(ScreenRegistry::shared().create("BusinMap"));
    EXPECT_TRUE(screen);
    // The request and both places are set before the push, so the screen has them when it loads.
    screen->setM_pMapSearchMsgDic(request);
    screen->m_pStartPoi.location = origin_;
    // Unless the test gives an end, it lies 400 m north, which matches the destination of
    // transitRecord.
    screen->m_pEndPoi.location = end.value_or(north(origin_, 400));
    push(screen);
    return screen;
  }
  // Two transits: the first walks 100 m, the second walks and rides.
  Record transitRecord() {
    map::Route r;
    r.origin = origin_;
    r.destination = north(origin_, 400);
    // Transit 0 is a single walk segment of one 100 m step.
    r.transits.push_back(transit({segment(walk({step({origin_, north(origin_, 100)}, 100, "a")}))}));
    r.transits.push_back(
        transit({segment(walk({step({origin_, north(origin_, 100)}, 100, "a")}, origin_, north(origin_, 100)),
                         {line("5路(a--b)", 300, 1, {north(origin_, 100), north(origin_, 400)})})}));
    // The route becomes the record the screen reads; each request uses only its "MapPlanResult".
    return PlanRecords::transitPlanRecord(r);
  }
  // Every annotation is counted, including the start and end pins as well as the route's own.
  size_t pins(const BusinMap& screen) { return screen.GMapView->annotations().size(); }
  const map::Coordinate origin_{30.25, 120.15};
};

TEST_F(ShowInMapTest, APlanIsDrawnFromItsRecordBetweenTheTwoPlaces) {
  struct Case {
    Record request;
    size_t overlays, pins;
  };
  const Record plans = transitRecord();
  const std::vector<Case> cases = {
      {{{"method", "searchbus"}, {"MapPlanResult", plans["MapPlanResult"]}}, 1, 3},  // no selectoption: transit 0
      {{{"method", "searchbus"}, {"MapPlanResult", plans["MapPlanResult"]}, {"selectoption", 1}}, 2, 4},
      {{{"method", "elsewhere"}, {"MapPlanResult", plans["MapPlanResult"]}}, 0, 0},
  };
  for (const auto& c : cases) {
    auto screen = open(c.request);
    EXPECT_EQ(screen->GMapView->overlays().size(), c.overlays) << c.request.dump();
    EXPECT_EQ(pins(*screen), c.pins) << c.request.dump();
    EXPECT_TRUE(screen->GMapView->showsUserLocation());
    // The screen is popped and drained, so each case opens a fresh screen.
    nav_->popViewControllerAnimated(false);
    drain();
  }
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(ShowInMapTest, TheWholeRouteOpensInThePartOfTheMapThatShows) {
  // The end this far north and east of the start, in metres.
  const std::pair<double, double> ends[] = {{3000, 0},    {-3000, 0},    {0, 2500},     {0, -2500},
                                            {2500, 2500}, {-2500, 2500}, {2500, -2500}, {-2500, -2500}};
  // Measures the metres covered by 1e-4 degrees of longitude at c and scales by that: if the probe
  // measured 10 m, then 2500 m east would add 0.025 degrees.
  auto east = [](map::Coordinate c, double meters) {
    const double probe = 1e-4;
    const double perProbe = map::metersBetweenMapPoints(map::mapPointForCoordinate(c),
                                                        map::mapPointForCoordinate({c.latitude, c.longitude + probe}));
    return map::Coordinate{c.latitude, c.longitude + meters / perProbe * probe};
  };
  const auto bar = nav_->navigationBar();
  // The bottom of the navigation bar in window coordinates; a pin above it is hidden.
  const double belowBar = bar->convert(bar->bounds(), nullptr).maxY();
  const auto screenBounds = window()->bounds();
  for (const auto& [northward, eastward] : ends) {
    SCOPED_TRACE(fmt::format("{} m north, {} m east", northward, eastward));
    const auto end = east(north(origin_, northward), eastward);
    map::Route r;
    r.origin = origin_;
    r.destination = end;
    // A single 3000 m walk step straight from the start to the end.
    r.transits.push_back(transit({segment(walk({step({origin_, end}, 3000, "a")}, origin_, end))}));
    auto screen =
        open({{"method", "searchbus"}, {"MapPlanResult", PlanRecords::transitPlanRecord(r)["MapPlanResult"]}}, end);
    // The map moves to the route with an animation, so the clock is advanced before anything is
    // measured.
    clock().advance(1);  // the map's move to the route
    drain();
    layout();

    size_t seen = 0;
    for (const auto& annotation : screen->GMapView->annotations()) {
      // Only the start and end pins (OriginAnnotation) are checked; the route's step pins are not.
      if (!std::dynamic_pointer_cast<OriginAnnotation>(annotation)) continue;
      auto pin = screen->GMapView->viewForAnnotation(annotation.get());
      ASSERT_TRUE(pin) << annotation->title() << " is on the map";
      const auto at = pin->convert(pin->bounds(), nullptr);
      EXPECT_GE(at.minY(), belowBar) << annotation->title() << " under the navigation bar";
      EXPECT_LE(at.maxY(), screenBounds.maxY()) << annotation->title() << " below the screen";
      EXPECT_GE(at.minX(), screenBounds.minX()) << annotation->title();
      EXPECT_LE(at.maxX(), screenBounds.maxX()) << annotation->title();
      // Besides staying inside the window, each pin must not lie under any visible button on the
      // screen's view.
      for (const auto& view : screen->view()->subviews()) {
        auto button = std::dynamic_pointer_cast<platform::ui::Button>(view);
        if (!button || button->isHidden()) continue;
        EXPECT_FALSE(at.intersects(button->convert(button->bounds(), nullptr)))
            << annotation->title() << " under a button";
      }
      ++seen;
    }
    // Both the start pin and the end pin must have been found on the map.
    EXPECT_EQ(seen, 2u) << "Start and End";
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

// A line opens with every stop's pin whole inside the map, clear of its
// edges, whichever end of the city the line reaches.
TEST_F(ShowInMapTest, ALinesStopPinsStandClearOfTheMapsEdges) {
  constexpr double kClear = 4;  // points between a pin and an edge
  const auto screenBounds = window()->bounds();
  for (const char* name : {"12路", "1路", "3路", "5路"}) {
    SCOPED_TRACE(name);
    auto screen = open({{"method", "route"}, {"keyWords", name}, {"cityName", "禾沙市"}});
    // The line is drawn only after its search answers, so the wait drains on every poll.
    ASSERT_TRUE(waitFor([&] {
      drain();
      return !screen->GMapView->overlays().empty();
    }));
    clock().advance(1);  // the map's move to the line
    drain();
    layout();
    const auto& map = *screen->GMapView;
    // The part of the map actually visible in the window, with its top moved down below the
    // navigation bar.
    auto seen = map.convert(map.bounds(), nullptr).intersection(screenBounds);
    const auto bar = nav_->navigationBar();
    const double belowBar = bar->convert(bar->bounds(), nullptr).maxY();
    // The bottom edge stays where it is and the top moves to belowBar, so the height shrinks by
    // the overlap.
    if (seen.minY() < belowBar) seen = {seen.minX(), belowBar, seen.width(), seen.maxY() - belowBar};
    size_t stops = 0;
    for (const auto& annotation : map.annotations()) {
      if (!std::dynamic_pointer_cast<BusStopAnnotation>(annotation)) continue;
      ++stops;
      auto pin = map.viewForAnnotation(annotation.get());
      // The pin needs a view that is in a window, meaning it is actually on screen.
      ASSERT_TRUE(pin && pin->window()) << annotation->title() << " is shown";
      const auto at = pin->convert(pin->bounds(), nullptr);
      const auto clear = seen.insetBy(kClear, kClear);
      EXPECT_GE(at.minX(), clear.minX()) << annotation->title();
      EXPECT_LE(at.maxX(), clear.maxX()) << annotation->title();
      EXPECT_GE(at.minY(), clear.minY()) << annotation->title();
      EXPECT_LE(at.maxY(), clear.maxY()) << annotation->title();
    }
    // A line with fewer than two stop pins would let the edge checks pass trivially.
    EXPECT_GE(stops, 2u);
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(ShowInMapTest, APlanIndexTheRouteLacksSaysSoAndDrawsNothing) {
  auto screen =
      open({{"method", "searchdrive"}, {"MapPlanResult", transitRecord()["MapPlanResult"]}, {"selectoption", "0"}});
  // The alert's text is the screen's plan-failure message.
  EXPECT_EQ(alertMessage(), "路径规划失败");
  EXPECT_TRUE(screen->GMapView->overlays().empty());
  // A failed plan draws neither the route nor the start and end pins.
  EXPECT_EQ(pins(*screen), 0u);
}

TEST_F(ShowInMapTest, HomeLeavesTheWholeStack) {
  // A screen under the map, so that the stack holds the root, this screen and the map.
  push(std::make_shared<BasicViewController>());
  auto screen = open({{"method", "searchbus"}});
  EXPECT_EQ(nav_->viewControllers().size(), 3u);
  auto home = screen->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(home && home->customView());
  auto button = std::dynamic_pointer_cast<platform::ui::Button>(home->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentTitle(), "Home");
  button->sendActions(platform::ui::ControlEvent::TouchUpInside);
  // The pop back to the root is animated, so the clock is advanced before the stack is counted.
  clock().advance(1);
  drain();
  // Home pops every screen down to the root.
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

// ---- road names ----

class RoadNamesTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    // The collector's own requests wait at the fake; the test answers in its place.
    auto reply = FakeReply::json("{}");
    reply.hold = true;
    geo_.on("/geo/regeocode", reply);
    collector_ =
        std::make_shared<GetRoadNameFromMap>(std::make_unique<map::SearchClient>(geo_.baseUrl() + "geo/", "k"));
  }
  void TearDown() override {
    // The collector is dropped before the held requests are released.
    collector_.reset();
    geo_.releaseAll();
    MapScreenTest::TearDown();
  }
  static Record points(int n) {
    Record p = Record::object();
    // The keys are "0".."n-1"; point i lies at latitude 30 + i/100 and longitude 120.
    for (int i = 0; i < n; ++i) p[fmt::format("{}", i)] = PlanRecords::coordinateRecord({30.0 + i / 100.0, 120.0});
    return p;
  }
  // The answer for the point now asked: a street, or none (an empty text), or a failure.
  void answer(std::optional<std::string> street) {
    map::ReGeocodeRequest request;
    // The request is tagged with the collector's current run, just as its own request for this
    // point would be.
    request.tag = collector_->currentRun();
    if (!street) {
      // The failure path takes a network error with code -1004.
      collector_->searchRequestDidFail(request, platform::net::Error::make(-1004, "down"));
      return;
    }
    auto result = std::make_shared<map::ReGeocode>();
    // The street name is the first field of the street part; the province, city and district fill
    // the road records checked below.
    result->addressComponent = {"禾江省", "禾沙市", "禾中区", "", "", "", {*street, "", 0, {}}};
    collector_->onReGeocodeSearchDone(request, {result});
  }
  std::vector<std::string> names(const Record& roads) {
    std::vector<std::string> out;
    for (const auto& r : roads) out.push_back(platform::base::textOf(r, "roadName"));
    return out;
  }

  FakeHttpServer geo_;
  std::shared_ptr<GetRoadNameFromMap> collector_;
};

TEST_F(RoadNamesTest, EachRoadIsKeptOnceInTheOrderFirstMet) {
  PostRecorder posts(kNoticeRoloadNameList);
  // Six points; the run starts at index 0.
  collector_->getRoadLatAndLongData(points(6));
  collector_->getRoadName(0);
  // The first point is asked of the service (waited for before the answers move the run on).
  ASSERT_TRUE(waitFor([&] { return geo_.requestCount() >= 1; }));
  // The location sent to the service is longitude first, with six decimals.
  EXPECT_EQ(geo_.requests().front().queryValue("location"), "120.000000,30.000000");
  // Five answers, for points 0 to 4: a repeated street is not kept again, and an empty street is
  // not kept at all.
  for (auto street : {"中山路", "中山路", "湖滨路", "", "中山路"}) answer(std::string(street));
  // Nothing is posted until the last point has been answered.
  EXPECT_EQ(posts.count(), 0u);
  answer(std::nullopt);  // a failure at the last point still ends the run
  ASSERT_EQ(posts.count(), 1u);
  // The notice carries the road list as a shared pointer to a record.
  auto roads = *posts.last<std::shared_ptr<const Record>>();
  EXPECT_EQ(names(*roads), (std::vector<std::string>{"中山路", "湖滨路"}));
  // Each kept road records the street with the province, district and city that came with it.
  EXPECT_EQ(
      (*roads)[0],
      (Record{{"roadName", "中山路"}, {"provinceName", "禾江省"}, {"districtName", "禾中区"}, {"cityName", "禾沙市"}}));

  // A second run reuses the same list object, emptied.
  collector_->getRoadLatAndLongData(points(2));
  collector_->getRoadName(0);
  answer(std::nullopt);
  answer(std::string("滨江路"));
  ASSERT_EQ(posts.count(), 2u);
  // The second post points at the same record object as the first.
  EXPECT_EQ(posts.last<std::shared_ptr<const Record>>()->get(), roads.get());
  // The first run's roads are gone and only this run's street is kept; the failed point adds
  // nothing.
  EXPECT_EQ(names(*roads), (std::vector<std::string>{"滨江路"}));
}

TEST_F(RoadNamesTest, PointsThatStandForNothingAreSkippedAndNoPointsPostAtOnce) {
  PostRecorder posts(kNoticeRoloadNameList);
  // With no points at all, asking for a name posts an empty list at once.
  collector_->getRoadLatAndLongData(Record::object());
  collector_->getRoadName(0);
  ASSERT_EQ(posts.count(), 1u);
  EXPECT_TRUE((*posts.last<std::shared_ptr<const Record>>())->empty());

  Record p = points(3);
  // Points 1 and 2 are set to "0","0" and are skipped without any answer, so the run ends after
  // point 0.
  p["1"] = {{"longitude", "0"}, {"latitude", "0"}};
  p["2"] = {{"longitude", "0"}, {"latitude", "0"}};
  collector_->getRoadLatAndLongData(p);
  collector_->getRoadName(0);
  answer(std::string("中山路"));  // point 0; 1 and 2 are passed over
  ASSERT_EQ(posts.count(), 2u);
  EXPECT_EQ(names(**posts.last<std::shared_ptr<const Record>>()), (std::vector<std::string>{"中山路"}));
}

}  // namespace
}  // namespace hesha::test
