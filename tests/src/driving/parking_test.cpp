// The parking map end to end against the stand-in server (pins by live free
// spaces, the card, the route, the list, picking a point, suggestions, the
// legend, a favourite's entry), and against a scripted server for the exact
// requests, the replies that fall back or fail, and the races.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/run_loop.h"
#include "platform/device/location.h"
#include "platform/map/user_location.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/ParkingNotes.h"
#include "tests/src/driving/driving_map_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using platform::device::LocationSimulator;

class ParkingTest : public DrivingMapTest {
 protected:
  // Builds the screen through the registry under its own class name. The entry string is set
  // before the push, so the screen already has it when it first appears. An empty entry is never
  // set, which gives the plain opening that shows "My location".
  std::shared_ptr<ParkingViewController> open(const std::string& entry = "") {
    auto screen = std::dynamic_pointer_cast<ParkingViewController>(
        ScreenRegistry::shared().create(ParkingViewController::kClassName, ParkingViewController::kClassName));
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile inside functions
    // that return void.
    EXPECT_TRUE(screen);
    if (!entry.empty()) screen->setM_pRecodeStr(entry);
    push(screen);
    return screen;
  }
  std::shared_ptr<BasicMapAnnotation> pinOf(const ParkingViewController& screen, const std::string& parkId) {
    // Each pin's tag is its row index in carParks(), so the row's park_id names the pin. No match
    // returns null, and callers ASSERT on that before using the pin.
    for (const auto& pin : screen.carParkPins())
      if (textOf(screen.carParks().at(std::size_t(pin->tag())), "park_id") == parkId) return pin;
    return nullptr;
  }
  void select(ParkingViewController& screen, const std::shared_ptr<platform::map::Annotation>& pin) {
    // Selects without animation and then drains, so the card and the pin view's pressed look are
    // in place when the caller checks them.
    screen.GMapView->selectAnnotation(pin, false);
    drain();
  }
  // A tap on the bare map at a point of the map view, waited out past the map's double tap.
  void tapMap(ParkingViewController& screen, platform::base::Point at) {
    // The point is given in map view terms and converted out of the map view before the finger
    // taps it.
    finger().tap(screen.GMapView->convert(at, nullptr));
    clock().advance(0.5);
    drain();
  }
  // Shows "My location" for an opening around the user and "Tapped location" once a handed or
  // picked point is searched.
  std::string field(const ParkingViewController& screen) { return screen.searchField()->text(); }

  // The simulator's city centre is the first fix in these tests, so starts, the last fix and
  // request centres are compared with it.
  const map::Coordinate centre_{LocationSimulator::kCityCentreLatitude, LocationSimulator::kCityCentreLongitude};
};

TEST_F(ParkingTest, TheFirstFixShowsTheCarParksAroundColouredByTheirLiveFreeSpaces) {
  auto screen = open();
  // Lets the first fix, the car park search and the live free space query all finish.
  settle();
  EXPECT_EQ(field(*screen), "My location");
  ASSERT_GE(screen->carParks().size(), 8u);
  EXPECT_EQ(screen->carParkPins().size(), screen->carParks().size());
  // The three central car parks stay in their bands at every hour; the offline counter has no figure.
  const auto pins = screen->carParkPins();
  const std::vector<std::shared_ptr<platform::map::Annotation>> all(pins.begin(), pins.end());
  screen->GMapView->showAnnotations(all, false);  // every pin on screen, so each has its view
  // Each id paired with the pin image its free space band should give. The plain "parkingpin" is
  // used for the counter without a live figure.
  const std::pair<const char*, const char*> colours[] = {
      {"P1001", "parkingpinred"}, {"P1002", "parkingpinyellow"}, {"007", "parkingpingreen"}, {"P1010", "parkingpin"}};
  for (const auto& [id, image] : colours) {
    auto pin = pinOf(*screen, id);
    ASSERT_TRUE(pin) << id;
    EXPECT_EQ(pinImage(*screen->GMapView, pin.get()), image) << id;
  }
  // Every row gets a distance from the fix, whatever its band.
  for (const auto& park : screen->carParks()) EXPECT_FALSE(textOf(park, "parkdist").empty());
  // The last fix is read from the class rather than the screen, so it outlives this screen.
  EXPECT_EQ(ParkingViewController::lastFix(), centre_);
}

TEST_F(ParkingTest, ACarParkPinOpensItsCardWithThePressedLookUntilDeselected) {
  auto screen = open();
  settle();
  auto green = pinOf(*screen, "007");
  ASSERT_TRUE(green);
  select(*screen, green);
  ASSERT_FALSE(screen->card()->isHidden());
  // The card text comes from parking::cardText, fed in this order: name, address, distance, total
  // spaces, free spaces.
  const auto& park = screen->carParks().at(std::size_t(green->tag()));
  EXPECT_EQ(screen->cardLabel()->text(),
            parking::cardText({"武林广场地下停车场", "禾沙市武林广场地下一层", textOf(park, "parkdist"),
                               textOf(park, "total_num"), textOf(park, "avainum")}));
  auto view = screen->GMapView->viewForAnnotation(green.get());
  // The pressed look is a single image subview added on the pin's view. Deselecting removes it
  // again, as checked below.
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(imageName(std::static_pointer_cast<platform::ui::ImageView>(view->subviews()[0])->image()),
            "parkingpingreenpr");

  screen->GMapView->deselectAnnotation(green, false);
  EXPECT_TRUE(screen->card()->isHidden());
  EXPECT_TRUE(view->subviews().empty());

  auto offline = pinOf(*screen, "P1010");
  select(*screen, offline);
  // Without a live figure the card has no "Free: " part. The pressed image is the generic
  // "parkingPressed", not a colour name with "pr" added.
  EXPECT_EQ(screen->cardLabel()->text().find("Free: "), std::string::npos) << "the short card";
  EXPECT_EQ(imageName(std::static_pointer_cast<platform::ui::ImageView>(
                          screen->GMapView->viewForAnnotation(offline.get())->subviews()[0])
                          ->image()),
            "parkingPressed");
}

TEST_F(ParkingTest, RouteHereDrawsTheDriveFromTheLastFixAndStillsTheCarParks) {
  auto screen = open();
  settle();
  select(*screen, pinOf(*screen, "P1001"));
  ASSERT_TRUE(tapText("Route Here"));
  settle();
  EXPECT_TRUE(screen->card()->isHidden());
  // Drawing the route removes every car park pin and hides the card.
  EXPECT_TRUE(screen->carParkPins().empty());
  EXPECT_FALSE(screen->GMapView->overlays().empty());
  // The drive starts at the last fix, which here is the city centre, and ends at P1001's point.
  EXPECT_EQ(screen->startCoordinate, centre_);
  EXPECT_NEAR(screen->destinationCoordinate.latitude, 30.2751, 1e-5);
  // Until the next search pins neither open nor close the card.
  auto route = screen->GMapView->annotations();
  ASSERT_FALSE(route.empty());
  // Selecting a route pin must leave the card hidden, because the car park rows no longer back
  // these pins.
  select(*screen, route.front());
  EXPECT_TRUE(screen->card()->isHidden());
}

TEST_F(ParkingTest, RouteHereWithoutAFixSaysSoAndKeepsTheCarParks) {
  // Opened from a driving plan: the position stays off, so no fix has come.
  auto screen = open("fromParkingLocationSearch,30.279000,120.162500,武林广场,");
  settle();
  auto pin = pinOf(*screen, "007");
  ASSERT_TRUE(pin);
  select(*screen, pin);
  const size_t carParks = screen->carParkPins().size();
  ASSERT_TRUE(tapText("Route Here"));
  settle();
  // Alert texts come in the order title, message, button.
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", ParkingViewController::kNoFixForRouteText, "OK"}));
  // The refused route keeps both the car park pins and the open card.
  EXPECT_EQ(screen->carParkPins().size(), carParks);
  EXPECT_FALSE(screen->card()->isHidden());
  EXPECT_TRUE(screen->GMapView->overlays().empty()) << "no drive from 0°, 0°";
}

TEST_F(ParkingTest, TheListShowsTheLastCarParksAndAChoiceStandsAloneWithItsCard) {
  // Before any search: asked before the push, since the first fix may bring car parks while the push settles.
  auto fresh = std::dynamic_pointer_cast<ParkingViewController>(
      ScreenRegistry::shared().create(ParkingViewController::kClassName, ParkingViewController::kClassName));
  ASSERT_TRUE(fresh);
  // This is asked on a fresh screen that was never pushed, so no search has run yet. It only
  // raises the alert.
  fresh->pushToPopListPage();
  EXPECT_EQ(alertMessage(), "Please search and select a location.");
  // The alert is dismissed first so that later alert checks start from none.
  tapAlertButton(0);
  auto screen = open();
  settle();
  ASSERT_TRUE(tapText("List"));
  auto list = screen->listPage();
  ASSERT_TRUE(list && list->view()->window());
  // One list row for each car park found.
  EXPECT_EQ(list->m_pOptionalTable()->numberOfRowsInSection(0), int(screen->carParks().size()));
  // Choosing row 2 of section 0 leaves only that car park's pin. Its tag stays 2, so it still
  // indexes the full carParks().
  list->didSelectRowAtIndexPath(*list->m_pOptionalTable(), {0, 2});
  drain();
  auto pins = screen->carParkPins();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0]->tag(), 2);
  select(*screen, pins[0]);
  // The card opened from the chosen pin starts with " Title: " followed by that row's _name.
  EXPECT_EQ(screen->cardLabel()->text().find(" Title: " + textOf(screen->carParks()[2], "_name")), 0u);
}

// The pick's bubble reaches past its point on both sides and above it: a
// point picked near an edge of the map brings the map along to show it whole.
TEST_F(ParkingTest, APickedPointsBubbleShowsWholeWhereverTheTap) {
  auto screen = open();
  settle();
  // edgeTaps gives points near the edges of the map's bounds. Each one makes a new pick whose
  // bubble must end up fully visible.
  for (const auto& at : edgeTaps(screen->GMapView->bounds())) {
    SCOPED_TRACE(fmt::format("a tap at ({}, {})", at.x, at.y));
    tapMap(*screen, at);
    clock().advance(1);  // the map's move
    drain();
    // Layout runs so the bubble's frame is current before it is measured against the map.
    layout();
    ASSERT_TRUE(screen->pickPin());
    expectShownWhole(*screen, screen->pickPin().get());
  }
}

TEST_F(ParkingTest, ASuggestionGivesGreyCarParksFromTheMapsPlacesOnly) {
  auto screen = open();
  settle();
  // Typing into the focused field brings the suggestion list up and switches searchMode to 2.
  screen->searchField()->becomeFirstResponder();
  finger().type("市民中心");
  settle();
  ASSERT_TRUE(screen->suggestionList() && screen->suggestionList()->window()) << "laid over the window";
  EXPECT_TRUE(screen->carParks().empty()) << "the suggestions replace the car parks";
  EXPECT_EQ(screen->searchMode(), 2);
  // Choosing the first suggestion returns searchMode to 1 and searches the map's places around it.
  screen->returnSelectData(0);
  settle();
  EXPECT_EQ(screen->searchMode(), 1);
  ASSERT_FALSE(screen->carParks().empty());
  for (const auto& park : screen->carParks()) {
    // "-1" marks a row with no live figure. These rows also lack park_id, so no live query could
    // match them, and their pins are the grey "parkingpin".
    EXPECT_EQ(park["avainum"], "-1");
    EXPECT_FALSE(park.contains("park_id")) << "no map-cloud row";
  }
  auto first = screen->carParkPins().at(0);
  EXPECT_EQ(pinImage(*screen->GMapView, first.get()), "parkingpin");
  // The suggestion's search uses a 2000 m radius.
  EXPECT_EQ(screen->keyWordsDic()["radius"], 2000);
}

TEST_F(ParkingTest, TheLegendExplainsTheFourColoursAndALocationEntryIsSearchedAgainAfterIt) {
  auto screen = open("fromParkingLocationSearch,30.279000,120.162500,武林广场,");
  // The handed point sets the field at once, before anything settles.
  EXPECT_EQ(field(*screen), "Tapped location");
  EXPECT_FALSE(screen->GMapView->showsUserLocation());
  settle();
  ASSERT_TRUE(pinOf(*screen, "007"));
  ASSERT_TRUE(tapText("Notes"));
  clock().advance(1);
  drain();
  auto legend = std::dynamic_pointer_cast<ParkingNotes>(nav_->topViewController());
  ASSERT_TRUE(legend);
  layout();
  EXPECT_TRUE(sees("Parking Map's Notes"));
  for (const char* row :
       {"40 or more free spaces", "20 to 39 free spaces", "Fewer than 20 free spaces", "No live figure of free spaces"})
    EXPECT_TRUE(sees(row)) << row;
  // Coming back from the legend searches the handed point again. The field and the switched-off
  // user location stay as they were.
  legend->backHome();
  clock().advance(1);
  drain();
  settle();
  EXPECT_EQ(field(*screen), "Tapped location");
  EXPECT_TRUE(pinOf(*screen, "007")) << "the handed point searched again";
  EXPECT_FALSE(screen->GMapView->showsUserLocation());
}

TEST_F(ParkingTest, AnOuterDistrictFallsBackOnTheMapsOwnCarParks) {
  // No car park of the guidance system within 2,000 m of this point.
  auto screen = open("fromParkingLocationSearch,30.300000,120.110000,,");
  // The table search finds nothing within 2000 m, so rows come only from the map's places for a
  // parking keyword.
  settle();
  ASSERT_FALSE(screen->carParks().empty());
  for (const auto& park : screen->carParks()) {
    EXPECT_EQ(park["avainum"], "-1");
    EXPECT_NE(textOf(park, "_name").find("停车"), std::string::npos) << park.dump();
  }
  EXPECT_EQ(screen->keyWordsDic()["radius"], 2000);
  // The fallback leaves the entry string unchanged.
  EXPECT_EQ(screen->entryText(), "fromParkingLocationSearch,30.300000,120.110000,,") << "the handed point holds";
}

// ---- against the scripted servers ----

class ScriptedParkingTest : public ParkingTest {
 protected:
  // Every cloud search gets the two-row table reply below. Every live query answers P1 with 45
  // free spaces.
  void SetUp() override {
    ParkingTest::SetUp();
    scripted().on(cloudPath(), FakeReply::json(cloudReply()));
    scripted().on(userPath("Hesha_ParkingReal_Query"),
                  FakeReply::json(R"({"success":true,"parkInfoList":[{"parkId":"P1","freePos":45}]})"));
  }
  // Only the first row has park_id and park_sys_code, so only it takes part in the live query. The
  // count field is set on its own, so a count of 0 can still come with both rows attached.
  static std::string cloudReply(int count = 2) {
    return Record{{"count", count},
                  {"datas",
                   {{{"_location", "120.160000,30.280000"},
                     {"_name", "一号停车场"},
                     {"_address", "一号路"},
                     {"total_num", "100"},
                     {"park_id", "P1"},
                     {"park_sys_code", "S1"}},
                    {{"_location", "120.150000,30.270000"}, {"_name", "二号停车场"}, {"_address", "二号路"}}}}}
        .dump();
  }
};

TEST_F(ScriptedParkingTest, TheRequestsCarryThePointTheKeysAndTheCarParks) {
  auto screen = open();
  settle();
  auto cloud = requestsTo(cloudPath());
  ASSERT_EQ(cloud.size(), 1u);
  // The centre is longitude first, then latitude, each to six decimals.
  EXPECT_EQ(cloud[0].queryValue("center"), "120.155100,30.274100");
  EXPECT_EQ(cloud[0].queryValue("radius"), "2000");
  EXPECT_EQ(cloud[0].queryValue("limit"), "50");
  EXPECT_EQ(cloud[0].queryValue("page"), "1");
  EXPECT_EQ(cloud[0].queryValue("key"), kMapKey);
  EXPECT_EQ(cloud[0].queryValue("tableid"), kParkingTable);
  auto live = requestsTo(userPath("Hesha_ParkingReal_Query"));
  ASSERT_EQ(live.size(), 1u);
  // The form carries only the first row's id and system code. The row without them is left out.
  EXPECT_EQ(live[0].form, (RecordedRequest::Pairs{{"parkId", "P1"}, {"parkSysCode", "S1"}}));
  ASSERT_EQ(screen->carParks().size(), 2u);
  // The live figure 45 is merged into the matching row as avainum. The other row gets "-1".
  EXPECT_EQ(screen->carParks()[0]["avainum"], "45");
  EXPECT_EQ(screen->carParks()[1]["avainum"], "-1") << "no id, no code: in neither list";

  // The favourite from the card: the record's name and the pin's six-decimal point.
  scripted().on(userPath("Hesha_WebService_Add"),
                FakeReply::json(R"({"success":true,"message":"Succeed to save as favourites."})"));
  // A favourite needs a login. Without one no request goes out, as the next test shows.
  logIn();
  select(*screen, screen->carParkPins()[0]);
  ASSERT_TRUE(tapText("Favourite"));
  settle();
  auto add = requestsTo(userPath("Hesha_WebService_Add"));
  ASSERT_EQ(add.size(), 1u);
  // The point is read from the pin and printed to six decimals. It can therefore differ in its
  // last digits from the row's _location "120.160000,30.280000".
  EXPECT_EQ(add[0].form, (RecordedRequest::Pairs{{"appId", "105"},
                                                 {"geoLat", "30.280001"},
                                                 {"geoLon", "120.160004"},
                                                 {"servPosName", "一号停车场"},
                                                 {"servPosType", "Z"}}));
  EXPECT_EQ(alertMessage(), "Saved as a favourite.");
  tapAlertButton(0);

  // Keys not stored yet are left out.
  removeKeyValue("LBS_AK");
  removeKeyValue("LBS_PARKING_TABLE");
  screen->startLocation();
  settle();
  cloud = requestsTo(cloudPath());
  ASSERT_GE(cloud.size(), 2u);
  EXPECT_EQ(cloud.back().queryValue("key"), "");
  EXPECT_EQ(cloud.back().query.find("tableid"), std::string::npos);
}

TEST_F(ScriptedParkingTest, FavouriteRepliesAndTheLoginItNeeds) {
  auto screen = open();
  settle();
  select(*screen, screen->carParkPins()[0]);
  ASSERT_TRUE(tapText("Favourite"));
  // Without a login the tap sends nothing.
  EXPECT_TRUE(requestsTo(userPath("Hesha_WebService_Add")).empty()) << "nobody logged in";
  // isFirstAppear stays false, so coming back from the login page does not search the map again.
  EXPECT_FALSE(screen->isFirstAppear) << "the map keeps its pins under the login page";

  // Each favourite reply paired with the alert it should bring. An empty body stands for a 500
  // reply.
  struct Case {
    std::string body;
    std::string alert;
  } cases[] = {
      {R"({"success":false,"errors":{"ERRORS_MSG":"已收藏"}})", "Already in your favourites."},
      {R"({"success":false,"timeout":true})", "您当前为登出状态，是否需要重新登录"},
      {"", "Network failure. Please try later."},
  };
  for (const auto& c : cases) {
    logIn();  // a lapsed login logs the app out
    scripted().on(userPath("Hesha_WebService_Add"),
                  c.body.empty() ? FakeReply::of(500, "text/plain", "down") : FakeReply::json(c.body));
    // Called directly, without the card, because the first pin stays selected.
    screen->addFav();
    settle();
    EXPECT_EQ(alertMessage(), c.alert) << c.body;
    tapAlertButton(0);
    drain();
  }
}

TEST_F(ScriptedParkingTest, RepliesThatFailOrFindNothing) {
  auto screen = open();
  settle();
  ASSERT_EQ(screen->carParks().size(), 2u);
  // For each cloud reply: the alert expected, the rows left afterwards, and whether the map's
  // places replace the table.
  struct Case {
    FakeReply cloud;
    std::string alert;
    size_t carParks;
    bool fallback;
  } cases[] = {
      {FakeReply::of(500, "text/plain", "down"), "Network failure. Please try later.", 2, false},
      {FakeReply::json(R"({"status":1})"), "", 2, true},
      {FakeReply::json(Record::parse(cloudReply(0)).dump()), "", 2, true},  // rows ignored
      {FakeReply::json(R"({"count":"3","datas":[]})"), "", 0, false},
  };
  for (const auto& c : cases) {
    scripted().on(cloudPath(), c.cloud);
    // Live queries so far, so the fallback cases can show they send none.
    const size_t lives = requestsTo(userPath("Hesha_ParkingReal_Query")).size();
    screen->startLocation();
    settle();
    EXPECT_EQ(alertMessage(), c.alert) << c.cloud.body;
    if (!c.alert.empty()) tapAlertButton(0);
    if (c.fallback) {
      EXPECT_EQ(screen->keyWordsDic()["keyWords"], "停车");
      EXPECT_EQ(screen->keyWordsDic()["radius"], 2000) << "around my location";
      EXPECT_EQ(requestsTo(userPath("Hesha_ParkingReal_Query")).size(), lives);
      for (const auto& park : screen->carParks()) EXPECT_EQ(park["avainum"], "-1") << "grey";
    } else if (c.carParks == 0) {
      auto live = requestsTo(userPath("Hesha_ParkingReal_Query"));
      ASSERT_EQ(live.size(), lives + 1);
      EXPECT_EQ(live.back().form, (RecordedRequest::Pairs{{"parkId", ""}, {"parkSysCode", ""}}));
      EXPECT_TRUE(screen->carParkPins().empty());
      EXPECT_EQ(screen->carParks().size(), 0u);
    } else {
      // A failed reply leaves the earlier two car parks in place.
      EXPECT_EQ(screen->carParks().size(), c.carParks) << "the list keeps the car parks before";
    }
  }
  // A cancelled request says nothing.
  scripted().on(cloudPath(), [] {
    auto r = FakeReply::json("{}");
    r.hold = true;
    return r;
  }());
  screen->startLocation();
  // Waits until the request is actually held before cancelling, so the cancel hits a request that
  // is in flight.
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 1; }));
  ApiClient::sharedMapClient()->cancelAll();
  settle();
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(ScriptedParkingTest, AFavouriteIsSearchedAroundItselfWithACloseFallbackEvenWithoutAFix) {
  // No position for a long while.
  LocationSimulator::useTrack({{1000, centre_.latitude, centre_.longitude}});
  // A count of 0 sends the favourite's search to the map's places, which shows the fallback's
  // radius.
  scripted().on(cloudPath(), FakeReply::json(R"({"count":0})"));
  auto screen = open("fromParkingFav,30.280000,120.160000,一号停车场,");
  settle();
  // While the favourite waits for a fix, no search goes out at all.
  EXPECT_TRUE(requestsTo(cloudPath()).empty()) << "waiting for a fix";
  // Once kFavouriteFixWait has passed without a fix, the favourite's own point is searched.
  clock().advance(ParkingViewController::kFavouriteFixWait);
  settle();
  auto cloud = requestsTo(cloudPath());
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0].queryValue("center"), "120.160000,30.280000");
  // The fallback around a favourite uses 200 m, against 2000 m around the user or a handed point.
  EXPECT_EQ(screen->keyWordsDic()["radius"], 200) << "the favourite's own surroundings";
}

TEST_F(ScriptedParkingTest, AFavouriteIsSearchedAtOnceWhenAnUpdateCarriesNoPosition) {
  LocationSimulator::useTrack({{1000, centre_.latitude, centre_.longitude}});
  auto second = open("fromParkingFav,30.280000,120.160000,一号停车场,");
  // A default UserLocation carries no position. An update with it searches the favourite at once,
  // without waiting.
  platform::map::UserLocation nowhere;
  second->didUpdateUserLocation(*second->GMapView, nowhere, true);
  settle();
  ASSERT_EQ(requestsTo(cloudPath()).size(), 1u);
  EXPECT_EQ(second->carParks().size(), 2u);
  // Without a fix there is nothing to measure from, so the distance is empty.
  EXPECT_EQ(second->carParks()[0]["parkdist"], "") << "no fix, no distance";
}

// While a pick waits, selecting any pin uses it, once: the pick pin itself,
// or a car park's pin, which opens no card then.
TEST_F(ScriptedParkingTest, APickIsSearchedWhenAnyPinIsSelected) {
  // Runs once selecting the pick pin itself and once selecting a car park's pin. Both must use the
  // pick.
  for (const bool carPark : {false, true}) {
    SCOPED_TRACE(carPark ? "a car park's pin" : "the pick pin");
    auto screen = open();
    settle();
    ASSERT_FALSE(screen->carParkPins().empty());
    std::shared_ptr<platform::map::Annotation> park = screen->carParkPins().front();
    // A bare map tap puts a pick pin up and enters pick mode, with the car park pins still shown.
    tapMap(*screen, {60, 300});
    auto pick = screen->pickPin();
    ASSERT_TRUE(pick);
    EXPECT_TRUE(screen->pickMode());
    EXPECT_EQ(pinImage(*screen->GMapView, pick.get()), "pickPosition");
    EXPECT_EQ(pinText(*screen->GMapView, pick.get()), platform::ui::localized("Click to use this location"));
    // The car parks stay, and one drawn again keeps its colour.
    const auto colour = pinImage(*screen->GMapView, park.get());
    // Removing and re-adding a car park pin rebuilds its view. The colour must come back from its
    // row, not from pick mode.
    screen->GMapView->removeAnnotation(park);
    screen->GMapView->addAnnotation(park);
    EXPECT_EQ(pinImage(*screen->GMapView, park.get()), colour);
    const auto searches = requestsTo(cloudPath()).size();

    // Selecting either pin uses the pick: the field changes, the card stays hidden and the pick
    // pin and its view are removed.
    select(*screen, carPark ? park : pick);
    EXPECT_EQ(field(*screen), "Tapped location");
    EXPECT_TRUE(screen->card()->isHidden());
    EXPECT_FALSE(screen->pickPin());
    EXPECT_FALSE(screen->GMapView->viewForAnnotation(pick.get()));
    settle();
    // Pick mode ends only after the search has run.
    EXPECT_FALSE(screen->pickMode());
    const auto cloud = requestsTo(cloudPath());
    ASSERT_EQ(cloud.size(), searches + 1);
    // Exactly one new search, centred on the pick's point, formatted longitude then latitude like
    // every centre.
    EXPECT_EQ(cloud.back().queryValue("center"),
              fmt::format("{:f},{:f}", pick->coordinate().longitude, pick->coordinate().latitude));
    EXPECT_EQ(screen->carParks().size(), 2u);
    // The entry is marked as spent, so it is not searched again.
    EXPECT_EQ(screen->entryText(), parking::kSpentEntry);
    // Used once: the car parks now open their cards.
    select(*screen, screen->carParkPins().front());
    EXPECT_FALSE(screen->card()->isHidden());
    // Back to the root so the next pass opens a fresh screen.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

// A used pick leaves its mark on its point, beside the car parks found
// around it (from the table or, where the table has none, the map's own),
// until a search around another point replaces them.
TEST_F(ScriptedParkingTest, AUsedPickIsMarkedUntilAnotherSearchReplacesItsCarParks) {
  // A count of 2 takes the table's rows. A count of 0 falls back on the map's places. The mark
  // must stay in both cases.
  for (const int count : {2, 0}) {
    SCOPED_TRACE(count ? "the table's car parks" : "the map's own car parks");
    auto screen = open();
    settle();
    scripted().on(cloudPath(), FakeReply::json(cloudReply(count)));
    tapMap(*screen, {60, 300});
    const auto pick = screen->pickPin();
    ASSERT_TRUE(pick);
    select(*screen, pick);
    settle();
    // The used pick leaves a separate mark at its coordinate, drawn as "pin_red" and kept out of
    // the car park pins.
    const auto mark = screen->usedPickMark();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->coordinate(), pick->coordinate());
    const auto& shown = screen->GMapView->annotations();
    EXPECT_NE(std::find(shown.begin(), shown.end(), mark), shown.end()) << "on the map";
    EXPECT_EQ(pinImage(*screen->GMapView, mark.get()), "pin_red");
    for (const auto& park : screen->carParkPins()) EXPECT_NE(park, mark);
    select(*screen, mark);
    EXPECT_TRUE(screen->card()->isHidden()) << "the mark is no car park";

    // The user's position searched again: its car parks, without the mark.
    scripted().on(cloudPath(), FakeReply::json(cloudReply()));
    // A new search around the user's position removes the mark along with the earlier car parks.
    screen->startLocation();
    LocationSimulator::feed(centre_.latitude, centre_.longitude);
    settle();
    EXPECT_FALSE(screen->usedPickMark());
    const auto& now = screen->GMapView->annotations();
    EXPECT_EQ(std::find(now.begin(), now.end(), mark), now.end());
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(ScriptedParkingTest, TheOlderOfTwoSearchesAnsweringLastIsDropped) {
  // The first search around the fix is held, so a second search can overtake it.
  auto held = FakeReply::json(cloudReply());
  held.hold = true;
  scripted().on(cloudPath(), held);
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 1; }));
  // A second search, around a picked point, with one car park only.
  scripted().on(cloudPath(), [] {
    auto r = FakeReply::json(R"({"count":1,"datas":[{"_location":"120.170000,30.260000","_name":"三号停车场",
        "_address":"三号路","park_id":"P3","park_sys_code":"S3"}]})");
    r.hold = true;
    return r;
  }());
  // (The wait overlay takes a finger's taps while a search is out.)
  screen->addToConfirm({30.26, 120.17});
  select(*screen, screen->pickPin());
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 2; }));
  // The newer search answers first.
  scripted().releaseNewest();
  // The older one is still out: wait for the newer reply and its live request only.
  ASSERT_TRUE(waitFor([&] { return ApiClient::sharedMapClient()->requestsInFlight() == 1; }));
  drain();
  ASSERT_TRUE(waitFor([&] { return ApiClient::sharedClient()->requestsInFlight() == 0; }));
  drain();
  ASSERT_EQ(screen->carParks().size(), 1u);
  // The older reply arrives last and must not replace the newer single car park.
  scripted().releaseOldest();
  settle();
  ASSERT_EQ(screen->carParks().size(), 1u) << "the older answer is dropped";
  EXPECT_EQ(screen->carParks()[0]["_name"], "三号停车场");
  EXPECT_EQ(screen->carParkPins().size(), 1u);

  // The search button with "Tapped location" searches around the user.
  scripted().on(cloudPath(), FakeReply::json(cloudReply()));
  // With "Tapped location" in the field, the search button searches around the user's fix again,
  // not the pick.
  screen->searchAction();
  settle();
  EXPECT_EQ(requestsTo(cloudPath()).back().queryValue("center"), "120.155100,30.274100");
}

// The key a first visit may meet missing (its fetch still out) or stale: the
// car parks are searched with the key fetched, and a refused search is asked
// once more before the map's own places stand in.
TEST_F(ScriptedParkingTest, TheSearchWaitsForTheKeyAndARefusedOneIsAskedOnceMoreBeforeTheFallback) {
  removeKeyValue("LBS_AK");
  removeKeyValue("LBS_PARKING_TABLE");
  // Key fetch reply: the map key as "ak" and a table list whose entry of type "E" carries the
  // parking table id.
  const std::string keys = Record{{"ak", kMapKey}, {"tableList", {{{"tabType", "E"}, {"lbsId", kParkingTable}}}}}.dump();
  auto held = FakeReply::json(keys);
  held.hold = true;
  scripted().on(userPath("Ostrel_LBS_Query"), held);
  auto screen = open();
  ASSERT_TRUE(scripted().waitForHeld(1)) << "the map asks for the key as it loads";
  // The fix has arrived, yet nothing is searched while the key fetch is held.
  ASSERT_TRUE(waitFor([&] { return ParkingViewController::lastFix().has_value(); }));
  drain();
  EXPECT_TRUE(requestsTo(cloudPath()).empty()) << "no search before the key";
  // Releasing the key fetch lets the waiting search go out with the fetched key and table.
  scripted().releaseAll();
  settle();
  auto cloud = requestsTo(cloudPath());
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0].queryValue("key"), kMapKey);
  EXPECT_EQ(cloud[0].queryValue("tableid"), kParkingTable);
  // The key is fetched only once for that first search.
  EXPECT_EQ(requestsTo(userPath("Ostrel_LBS_Query")).size(), 1u);
  ASSERT_EQ(screen->carParks().size(), 2u);
  EXPECT_EQ(screen->carParks()[0]["avainum"], "45");

  // The service no longer takes the key: fetched once more, asked once more, then the places around.
  scripted().on(userPath("Ostrel_LBS_Query"), FakeReply::json(keys));
  // A reply with status 0 and a message is a refused search.
  scripted().on(cloudPath(), FakeReply::json(R"({"status":0,"message":"密钥无效"})"));
  screen->startLocation();
  settle();
  // Three cloud requests in all: the first search, the refused one, and one retry after the key is
  // fetched again. Then the map's places are used, without an alert.
  EXPECT_EQ(requestsTo(cloudPath()).size(), 3u);
  EXPECT_EQ(requestsTo(userPath("Ostrel_LBS_Query")).size(), 2u);
  EXPECT_EQ(screen->keyWordsDic()["keyWords"], "停车");
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(ScriptedParkingTest, AReplyReachingAScreenThatHasLeftShowsNothing) {
  auto held = FakeReply::of(500, "text/plain", "down");
  held.hold = true;
  scripted().on(cloudPath(), held);
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return scripted().heldCount() == 1; }));
  // The screen leaves before its held failure is released.
  nav_->popViewControllerAnimated(false);
  drain();
  scripted().releaseAll();
  settle();
  // The late failure raises no alert and sends no live query.
  EXPECT_EQ(alertCount(), 0u);
  EXPECT_TRUE(requestsTo(userPath("Hesha_ParkingReal_Query")).empty());
}

}  // namespace
}  // namespace hesha::test
