// The map screen bases driven through a scripted geographic service: which
// answers reach a screen, what each search posts or draws, the route types
// and their failures, and the small layout and appearance rules.
#include <gtest/gtest.h>

#include "platform/map/search_records.h"
#include "platform/store/plist.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/map/BaseMapViewController.h"
#include "src/map/CommonUtility.h"
#include "src/map/NaviRoute.h"
#include "src/map/POIAnnotation.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using Hits = std::vector<std::shared_ptr<POIAnnotation>>;

// Wraps value under member in a reply with status 1; for example, answer("pois", [...]) gives
// {"status":1,"pois":[...]}.
std::string answer(const char* member, Record value) {
  Record reply = {{"status", 1}};
  reply[member] = std::move(value);
  return reply.dump();
}

// The address is the name plus "路1号", so a hit's subtitle can be checked against its title.
Record poiRecord(const std::string& name) {
  return {{"uid", name},
          {"name", name},
          {"address", name + "路1号"},
          {"location", {{"longitude", 120.1}, {"latitude", 30.1}}}};
}

// Each test gets a fresh BaseMapViewController pushed with geo_ answering its searches.
class MapBaseTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    useFakeGeo(geo_);
    screen_ = std::make_shared<BaseMapViewController>();
    push(screen_);
  }
  void TearDown() override {
    screen_.reset();
    MapScreenTest::TearDown();
  }
  // A route answer of the given route.
  void answerRoute(const std::string& kind, const map::Route& route, bool hold = false) {
    // The reply goes to /geo/route/<kind>; with hold set, it waits until releaseAll.
    auto reply = FakeReply::json(answer("route", map::recordOf(route)));
    reply.hold = hold;
    geo_.on("/geo/route/" + kind, reply);
  }
  // Each path has two steps, "a" of 100 and "b" of 200, running north from the origin to a
  // destination 300 north.
  map::Route walkingRoute(int paths) {
    map::Route r;
    r.origin = {30.25, 120.15};
    r.destination = north(r.origin, 300);
    for (int i = 0; i < paths; ++i)
      r.paths.push_back(path(
          {step({r.origin, north(r.origin, 100)}, 100, "a"), step({north(r.origin, 100), r.destination}, 200, "b")}));
    return r;
  }
  size_t countOf(const std::function<bool(const std::shared_ptr<map::Annotation>&)>& pred) {
    size_t n = 0;
    for (const auto& a : screen_->GMapView->annotations()) n += pred(a) ? 1 : 0;
    return n;
  }

  FakeHttpServer geo_;
  std::shared_ptr<BaseMapViewController> screen_;
};

// ---- which answers reach the screen ----

TEST_F(MapBaseTest, PlacesArePostedInTheAnswersOrderOrWithNoObject) {
  // Places arrive in the reply's order, with title from name and subtitle from address.
  PostRecorder posts(kNoticeSearchWord);
  geo_.on("/geo/poi/keyword",
          FakeReply::json(answer("pois", Record::array({poiRecord("丙"), poiRecord("甲"), poiRecord("乙")}))));
  screen_->setM_pKeyWordsDic({{"keyWords", "停车"}, {"cityName", "禾沙市"}});
  screen_->searchPoiWithType(1);
  settleSearches();
  ASSERT_EQ(posts.count(), 1u);
  const Hits* hits = posts.last<Hits>();
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0]->poi().name, "丙");
  EXPECT_EQ((*hits)[2]->title(), "乙");
  EXPECT_EQ((*hits)[2]->subtitle(), "乙路1号");

  // An empty list posts the notice with no object instead of an empty list.
  geo_.on("/geo/poi/keyword", FakeReply::json(answer("pois", Record::array())));
  screen_->searchPoiWithType(1);
  settleSearches();
  ASSERT_EQ(posts.count(), 2u);
  EXPECT_FALSE(posts.objects.back().has_value());
}

TEST_F(MapBaseTest, AnAnswerAfterTheScreenHasGoneOutOfSightIsDropped) {
  PostRecorder posts(kNoticeSearchWord);
  auto reply = FakeReply::json(answer("pois", Record::array({poiRecord("甲")})));
  reply.hold = true;
  geo_.on("/geo/poi/keyword", reply);
  screen_->setM_pKeyWordsDic({{"keyWords", "停车"}});
  screen_->searchPoiWithType(1);
  ASSERT_TRUE(geo_.waitForHeld(1));
  // Another screen is pushed before the held reply is released, so the answer reaches a map out of
  // sight and posts nothing.
  push(std::make_shared<BasicViewController>());
  geo_.releaseAll();
  settleSearches();
  EXPECT_EQ(posts.count(), 0u);
}

TEST_F(MapBaseTest, SearchesWithoutWhatTheyNeedSendNothing) {
  // A pin is placed first to show that a search of an unknown type clears the map.
  screen_->GMapView->addAnnotation(std::make_shared<map::PointAnnotation>(map::Coordinate{30.2, 120.1}, "pin"));
  screen_->setM_pKeyWordsDic({{"cityName", "禾沙市"}});
  // With no keyWords, the line search sends nothing.
  screen_->searchLineByKey();
  screen_->searchPoiWithType(5);  // no such type: the map is cleared, nothing asked
  settleSearches();
  EXPECT_EQ(geo_.requestCount(), 0u);
  EXPECT_TRUE(screen_->GMapView->annotations().empty());
}

TEST_F(MapBaseTest, TheCityNameFollowsReverseGeocodingWithTheDefaultForMissingCities) {
  // The default city, 禾沙市, replaces a missing city, "(null)", "<null>" and an empty name.
  const std::vector<std::pair<Record, std::string>> cases = {
      {"北仑市", "北仑市"}, {Record(), "禾沙市"}, {"(null)", "禾沙市"}, {"<null>", "禾沙市"}, {"", "禾沙市"}};
  for (const auto& [city, expected] : cases) {
    screen_->m_pCityNameStr = "别处";
    Record component = {{"province", "禾江省"}, {"district", "禾中区"}};
    // A null Record leaves the city key out entirely.
    if (!city.is_null()) component["city"] = city;
    geo_.on(
        "/geo/regeocode",
        FakeReply::json(answer("regeocode", {{"formattedAddress", "禾江省禾中区"}, {"addressComponent", component}})));
    screen_->searchReGeocodeWithCoordinate({30.2, 120.1});
    settleSearches();
    EXPECT_EQ(screen_->m_pCityNameStr, expected) << city.dump();
  }
  // The point gets a pin titled with its address.
  auto pin = std::dynamic_pointer_cast<ReGeocodeAnnotation>(screen_->GMapView->annotations().back());
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->title(), "禾江省禾中区");
  EXPECT_EQ(pin->coordinate(), (map::Coordinate{30.2, 120.1}));

  // No result: nothing changes.
  geo_.on("/geo/regeocode", FakeReply::json(R"({"status": 1, "regeocode": null})"));
  screen_->searchReGeocodeWithCoordinate({0, 0});
  settleSearches();
  EXPECT_EQ(screen_->m_pCityNameStr, "禾沙市");
}

TEST_F(MapBaseTest, TheFirstOfTheLinesFoundIsDrawnAndNoneFoundIsSaid) {
  // The first line has three stops and the second one; only the first is drawn, giving three stop
  // pins and one overlay.
  const map::Coordinate a{30.25, 120.15};
  auto first = line("12路(火车站--大学城)", 8000, 0, {a, north(a, 500)});
  first->busStops = {stop("火车站", a), stop("市政府", north(a, 250)), stop("大学城", north(a, 500))};
  auto second = line("12路(大学城--火车站)", 8000, 0, {north(a, 500), a});
  second->busStops = {stop("大学城", north(a, 500))};
  geo_.on("/geo/busline",
          FakeReply::json(answer("buslines", Record::array({map::recordOf(*first), map::recordOf(*second)}))));
  screen_->setM_pKeyWordsDic({{"keyWords", "12路"}, {"cityName", "(null)"}});
  screen_->searchLineByKey();
  settleSearches();
  // A cityName of "(null)" is sent as the default 禾沙市.
  EXPECT_EQ(geo_.requests().back().queryValue("city"), "禾沙市");
  EXPECT_EQ(countOf([](auto& a) { return std::dynamic_pointer_cast<BusStopAnnotation>(a) != nullptr; }), 3u);
  EXPECT_EQ(screen_->GMapView->overlays().size(), 1u);

  geo_.on("/geo/busline", FakeReply::json(answer("buslines", Record::array())));
  screen_->setM_pKeyWordsDic({{"keyWords", "99路"}, {"cityName", "禾沙市"}});
  screen_->searchLineByKey();
  settleSearches();
  // When no line is found, the screen shows a message naming the city and the keyword.
  EXPECT_TRUE(sees("在禾沙市内未搜索到99路线路"));
}

// ---- routes ----

TEST_F(MapBaseTest, AnEmptyTransitAnswerPostsTwiceAndAlertsOnce) {
  // An empty transit answer posts once with no object, then once with totalnum "0", and shows one
  // alert.
  PostRecorder plans(kNoticeRoloadPlanList);
  answerRoute("transit", map::Route{});
  screen_->searchTypeAction(PathPlanningOfMap::kTransitPlans);
  settleSearches();
  ASSERT_EQ(plans.count(), 2u);
  EXPECT_FALSE(plans.objects[0].has_value());
  ASSERT_TRUE(plans.last<Record>());
  EXPECT_EQ((*plans.last<Record>())["totalnum"], "0");
  EXPECT_EQ(alertCount(), 1u);
  EXPECT_EQ(alertMessage(), "没有找到检索结果");
}

TEST_F(MapBaseTest, ASupersededRouteSearchIsDroppedAndTheLatestKeepsItsType) {
  PostRecorder plans(kNoticeRoloadPlanList);
  map::Route transitAnswer;
  transitAnswer.transits.push_back(transit({segment(walk({step({{30.1, 120.1}}, 10)}))}));
  // Transit is held while driving answers at once; the later transit reply must post nothing,
  // leaving only the driving plans.
  answerRoute("transit", transitAnswer, /*hold=*/true);
  answerRoute("driving", walkingRoute(2));
  screen_->searchTypeAction(PathPlanningOfMap::kTransitPlans);
  ASSERT_TRUE(geo_.waitForHeld(1));
  screen_->searchTypeAction(PathPlanningOfMap::kDrivingPlans);
  ASSERT_TRUE(waitFor([&] { return plans.count() > 0; }));
  geo_.releaseAll();
  settleSearches();
  ASSERT_EQ(plans.count(), 1u);
  const Record* drivingPlans = plans.last<Record>();
  ASSERT_TRUE(drivingPlans);
  ASSERT_TRUE(drivingPlans->is_array());
  // Two paths give two plans.
  EXPECT_EQ(drivingPlans->size(), 2u);
}

TEST_F(MapBaseTest, AFailedPlanSearchTellsTheUserAndLetsWaitingScreensRecover) {
  PostRecorder plans(kNoticeRoloadPlanList);
  // A progress HUD shown before the search must be gone one second after the failure.
  screen_->m_pProgressHUD->show(screen_->view());
  ASSERT_FALSE(platform::ui::ProgressHUD::visibleHUDs(*screen_->view()).empty());
  // A 500 reply gives one post with no object and a notice text, but no alert.
  geo_.on("/geo/route/driving", FakeReply::json("{}", 500));
  screen_->searchTypeAction(PathPlanningOfMap::kDrivingPlans);
  settleSearches();
  ASSERT_EQ(plans.count(), 1u);
  EXPECT_FALSE(plans.objects[0].has_value());
  EXPECT_TRUE(sees("Network failure. Please try later."));
  clock().advance(1);
  EXPECT_TRUE(platform::ui::ProgressHUD::visibleHUDs(*screen_->view()).empty());
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(MapBaseTest, ADrawnRouteOutOfRangeFailsWithoutAPost) {
  PostRecorder drawn(kNoticeRouteSuccess);
  answerRoute("walking", walkingRoute(1));
  // A course of 3 lies past the single path in the answer, so drawing fails with an alert and
  // leaves nothing on the map.
  screen_->currentCourse = 3;
  screen_->searchTypeAction(PathPlanningOfMap::kWalkDrawn);
  settleSearches();
  EXPECT_EQ(drawn.count(), 0u);
  EXPECT_EQ(alertMessage(), "路径规划失败");
  EXPECT_TRUE(screen_->GMapView->overlays().empty());
  EXPECT_TRUE(screen_->GMapView->annotations().empty());
}

TEST_F(MapBaseTest, AWalkAndBikeRouteUsesItsPinsAndClearingKeepsOtherPins) {
  PostRecorder drawn(kNoticeRouteSuccess);
  // A reverse-geocode pin outside the route, which clearRoute must keep.
  auto other = std::make_shared<ReGeocodeAnnotation>(map::Coordinate{30.2, 120.1}, nullptr);
  screen_->GMapView->addAnnotation(other);
  const map::Route r = walkingRoute(1);
  answerRoute("walking", r);
  screen_->startCoordinate = r.origin;
  screen_->destinationCoordinate = r.destination;
  const auto before = screen_->GMapView->visibleMapRect();
  screen_->searchTypeAction(PathPlanningOfMap::kWalkBikeDrawn);
  settleSearches();
  EXPECT_EQ(drawn.count(), 1u);
  // Start and end pins plus one pin for the second step, all of type 3, with two overlays.
  std::vector<int> types;
  for (const auto& a : screen_->GMapView->annotations()) {
    if (auto end = std::dynamic_pointer_cast<OriginAnnotation>(a)) types.push_back(end->type);
    if (auto pin = std::dynamic_pointer_cast<NaviAnnotation>(a)) types.push_back(pin->type);
  }
  EXPECT_EQ(types, (std::vector<int>{3, 3, 3}));  // Start, End, the second step
  EXPECT_EQ(screen_->GMapView->overlays().size(), 2u);
  // The map is fitted to the route after time passes, so the clock moves before the check.
  clock().advance(1);
  EXPECT_NE(screen_->GMapView->visibleMapRect(), before);  // fitted to the route

  // clearRoute drops the route, the overlays and the route's own pins.
  screen_->clearRoute();
  EXPECT_FALSE(screen_->route);
  EXPECT_TRUE(screen_->GMapView->overlays().empty());
  EXPECT_EQ(screen_->GMapView->annotations(), (std::vector<std::shared_ptr<map::Annotation>>{other}));
}

// ---- route pins and overlay styles ----

TEST_F(MapBaseTest, RoutePinsAndPiecesTakeTheirPicturesAndWidths) {
  auto& mapView = *screen_->GMapView;
  auto busPin = std::make_shared<NaviAnnotation>(map::Coordinate{30.2, 120.1}, "9路");
  // A type 2 pin takes the "bus" image.
  busPin->type = 2;
  auto endPin = std::make_shared<OriginAnnotation>(map::Coordinate{30.2, 120.1}, "End");
  auto view = screen_->RestmapView(mapView, busPin);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->image(), platform::render::imageNamed("bus"));
  EXPECT_TRUE(view->canShowCallout());
  EXPECT_EQ(view->reuseIdentifier(), "RoutePlanningCellIdentifier");
  EXPECT_EQ(screen_->RestmapView(mapView, endPin)->image(), platform::render::imageNamed("endPoint"));
  map::Poi place;
  // A place pin gets no view from RestmapView.
  EXPECT_FALSE(screen_->RestmapView(mapView, std::make_shared<POIAnnotation>(place)));

  // Coordinates come as "longitude,latitude" pairs joined by ";".
  auto line = CommonUtility::polylineForCoordinateString("120.1,30.1;120.2,30.2");
  auto dash = screen_->viewForOverlay(mapView, std::make_shared<LineDashPolyline>(line));
  auto piece = screen_->viewForOverlay(mapView, std::make_shared<NaviPolyline>(line, 1));
  ASSERT_TRUE(dash && piece);
  // The dashed line is drawn 7 wide and a NaviPolyline piece 3 wide.
  EXPECT_EQ(std::dynamic_pointer_cast<map::PolylineView>(dash)->lineWidth(), 7.0);
  EXPECT_EQ(std::dynamic_pointer_cast<map::PolylineView>(piece)->lineWidth(), 3.0);
  EXPECT_EQ(dash->overlay(), line);
}

// ---- layout and appearance ----

TEST_F(MapBaseTest, ZoomButtonsStandOnTheRightEdgeAndStopAtTheLimits) {
  screen_->setMapFrame(screen_->view()->bounds());
  std::vector<platform::base::Rect> frames;
  std::shared_ptr<CustommButton> zoomIn, zoomOut;
  for (const auto& v : screen_->view()->subviews()) {
    if (v == screen_->GMapView) continue;
    frames.push_back(v->frame());
    // The first button found is zoom in and the second is zoom out.
    if (auto b = std::dynamic_pointer_cast<CustommButton>(v)) (zoomIn ? zoomOut : zoomIn) = b;
  }
  // Two 52 by 52 buttons at x 265 with a 1-high line between them: 394 + 52 = 446, and 446 + 1 =
  // 447.
  EXPECT_EQ(frames, (std::vector<platform::base::Rect>{{265, 394, 52, 52}, {265, 446, 52, 1}, {265, 447, 52, 52}}));
  ASSERT_TRUE(zoomIn && zoomOut);

  // At the top zoom level, zoom in changes nothing, while zoom out steps one level down.
  screen_->GMapView->setZoomLevel(map::MapView::kMaxZoomLevel);
  layout();
  ASSERT_TRUE(finger().tap(*zoomIn));
  clock().advance(1);
  EXPECT_EQ(screen_->zoomLevel, map::MapView::kMaxZoomLevel);
  EXPECT_EQ(screen_->GMapView->zoomLevel(), map::MapView::kMaxZoomLevel);
  ASSERT_TRUE(finger().tap(*zoomOut));
  EXPECT_EQ(screen_->GMapView->zoomLevel(), map::MapView::kMaxZoomLevel - 1);
}

TEST_F(MapBaseTest, TheAppsNameAndSchemeAreTheBundlesOwn) {
  auto urlType = [](const char* name, Record schemes) {
    return Record{{"CFBundleURLName", name}, {"CFBundleURLSchemes", std::move(schemes)}};
  };
  struct Case {
    Record info;
    std::string name;
    std::optional<std::string> scheme;
  };
  // The name is the display name, else the bundle name, else empty. The scheme is the first scheme
  // of the URL type named like the bundle identifier, and none if that type has no schemes or is
  // absent.
  const Case cases[] = {
      {{{"CFBundleIdentifier", "com.company.Hesha"},
        {"CFBundleName", "Hesha"},
        {"CFBundleDisplayName", "悦程禾沙"},
        {"CFBundleURLTypes",
         Record::array({urlType("share", {"other"}), urlType("com.company.Hesha", {"hesha", "hesha2"})})}},
       "悦程禾沙",
       "hesha"},
      {{{"CFBundleIdentifier", "com.company.Hesha"},
        {"CFBundleName", "Hesha"},
        {"CFBundleDisplayName", ""},
        {"CFBundleURLTypes", Record::array({urlType("share", {"other"})})}},
       "Hesha",
       std::nullopt},
      {{{"CFBundleIdentifier", "com.company.Hesha"},
        {"CFBundleURLTypes", Record::array({urlType("com.company.Hesha", Record::array())})}},
       "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info.dump());
    // Each case rewrites the bundle's Info.plist before reading from it.
    ASSERT_TRUE(platform::store::writePlist(bundle_.path() / "Info.plist", c.info));
    EXPECT_EQ(BaseMapViewController::getApplicationName(), c.name);
    EXPECT_EQ(BaseMapViewController::getApplicationScheme(), c.scheme);
  }
}

TEST_F(MapBaseTest, ClearingTheAppearFlagKeepsThePinsAcrossAPush) {
  auto pin = std::make_shared<map::PointAnnotation>(map::Coordinate{30.2, 120.1}, "pin");
  screen_->GMapView->addAnnotation(pin);
  // With isFirstAppear false, the pins survive going out of sight; on return the flag is set again
  // and the user location is shown.
  screen_->setIsFirstAppear(false);
  push(std::make_shared<BasicViewController>());
  EXPECT_EQ(screen_->GMapView->annotations().size(), 1u);
  nav_->popViewControllerAnimated(false);
  drain();
  EXPECT_EQ(screen_->GMapView->annotations().size(), 1u);
  EXPECT_TRUE(screen_->isFirstAppear);
  EXPECT_TRUE(screen_->GMapView->showsUserLocation());

  // With the flag set, leaving clears the map.
  push(std::make_shared<BasicViewController>());
  EXPECT_TRUE(screen_->GMapView->annotations().empty());
  EXPECT_FALSE(screen_->GMapView->showsUserLocation());
}

}  // namespace
}  // namespace hesha::test
