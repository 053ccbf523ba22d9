// The public bicycle map through scripted servers and the finger: which moves
// search and when, the stations merged with their live figures, the pins,
// the superseded replies, and a round trip through the stand-in city.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/snapshot.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/map/MapPointAnnotations.h"
#include "src/nearby/NearbyScreens.h"
#include "src/nearby/PublicBicycleViewController.h"
#include "tests/src/nearby/bicycle_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using Stations = std::vector<Record>;

// The code may be a number or text. The location defaults to 120.1551,30.2741, and nullptr omits
// _location entirely.
Record station(const char* name, Record code, int distance, const char* location = "120.1551,30.2741") {
  Record s = {{"_name", name}, {"bike_site_code", std::move(code)}, {"_distance", distance}, {"_address", "中山路"}};
  if (location) s["_location"] = location;
  return s;
}

// Nearest first once sorted: 市民中心, then 延安路口 and 解放路西 at one distance in cloud order.
Record cloudRows() {
  // 无位置's location has no comma, so it carries one coordinate only and gets no pin.
  return Record::array({station("延安路口", "B1", 300, "120.1561,30.2741"),
                        station("解放路西", 12, 300, "120.1551,30.2761"),
                        station("市民中心", "B3", 120, "120.1541,30.2731"), station("武林广场", "B4", 800),
                        station("无位置", "B5", 900, "120.15")});
}

// 市民中心 twice (the first counts), 12 as a text, 延安路口 without realCount, 武林广场 never named.
constexpr const char* kLiveList = R"({"bicycleList":[
  {"servPosCode":"B3","realCount":5,"berth":20,"vacancyCount":15,"statusNo":1,"isExist":0},
  {"servPosCode":"12","realCount":"-1","berth":"30","vacancyCount":"-1"},
  {"servPosCode":"B1","berth":24},
  {"servPosCode":"B3","realCount":9},
  {"servPosCode":"B5","realCount":1}]})";

class BicycleMapTest : public BicycleTest {
 protected:
  void SetUp() override {
    BicycleTest::SetUp();
    // Reset before and after each test, so a track set by one test, as in
    // WithoutAFixAToastAsksForADrag, does not carry into the next.
    platform::device::LocationSimulator::reset();
    registerSharedWidgetClasses();
    registerNearbyScreens();
  }
  void TearDown() override {
    screen_.reset();
    platform::device::LocationSimulator::reset();
    BicycleTest::TearDown();
  }

  // The cloud always answers these five rows with count 5; only the live reply varies between
  // tests.
  void scriptServers(const std::string& live = liveReply(kLiveList)) {
    useFakeServers();
    cloud_.on(cloudPath(), FakeReply::json(Record{{"count", 5}, {"datas", cloudRows()}}.dump()));
    user_.on(livePath(), FakeReply::json(live));
  }
  void open() {
    screen_ = std::dynamic_pointer_cast<PublicBicycleViewController>(
        ScreenRegistry::shared().create(PublicBicycleViewController::kClassName));
    ASSERT_TRUE(screen_);
    push(screen_);
  }
  size_t cloudSearches() { return requestsTo(cloud_, cloudPath()); }
  size_t liveAsks() { return requestsTo(user_, livePath()); }
  // Lets the pending search run and waits for its pins.
  void searchNow(size_t searchesBefore) {
    // Advancing the fake clock by kSearchDelay fires the pending search timer. The waits then need
    // exactly one new cloud search and an end to the waiting state.
    clock().advance(PublicBicycleViewController::kSearchDelay);
    ASSERT_TRUE(waitFor([&] { return cloudSearches() == searchesBefore + 1; }));
    ASSERT_TRUE(waitFor([&] { return !screen_->isWaiting(); }));
    drain();
  }
  // Only BasicMapAnnotation instances count as pins; any other annotation on the map is skipped.
  std::vector<std::shared_ptr<BasicMapAnnotation>> pins() const {
    std::vector<std::shared_ptr<BasicMapAnnotation>> found;
    for (const auto& a : screen_->GMapView->annotations())
      if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a)) found.push_back(pin);
    return found;
  }
  // Layout runs first so the map can create its views. When the map has none for a, the screen's
  // own viewForAnnotation is asked directly.
  std::shared_ptr<platform::map::AnnotationView> viewOf(const std::shared_ptr<platform::map::Annotation>& a) {
    layout();
    auto view = screen_->GMapView->viewForAnnotation(a.get());
    return view ? view : screen_->viewForAnnotation(*screen_->GMapView, a);
  }
  platform::base::Point mapCentre() const {
    // The centre in window points, converted from the centre coordinate with a null target view.
    return screen_->GMapView->convertCoordinate(screen_->GMapView->centerCoordinate(), nullptr);
  }
  // Drags slowly from the visible centre by dx, dy points; drain then lets the map's move handlers
  // run.
  void dragMap(double dx, double dy) {
    const auto from = mapCentre();
    finger().slowDrag(from, {from.x + dx, from.y + dy});
    drain();
  }

  std::shared_ptr<PublicBicycleViewController> screen_;
};

// Sorting is by _distance and keeps cloud order on ties, so 延安路口 stays before 解放路西 at 300.
TEST_F(BicycleMapTest, StationsAreSortedStablyAndMergedWithTheFirstMatchingEntry) {
  const Record rows = cloudRows();
  Stations sorted = PublicBicycleViewController::sortedStations({rows.begin(), rows.end()});
  std::vector<std::string> names;
  for (const auto& s : sorted) names.push_back(textOf(s, "_name"));
  EXPECT_EQ(names, (std::vector<std::string>{"市民中心", "延安路口", "解放路西", "武林广场", "无位置"}));
  Record far = station("far", "X", 900), near = station("near", "Y", 5);
  EXPECT_EQ(textOf(PublicBicycleViewController::sortedStations({far})[0], "_name"), "far");

  // The merge keeps the sorted order, takes the first entry per code, matches the number 12 to
  // "12" and turns figures into text. It drops stations no entry names, leaving 4 of 5.
  const Record list = Record::parse(kLiveList)["bicycleList"];
  Stations merged = PublicBicycleViewController::mergedStations(sorted, list);
  ASSERT_EQ(merged.size(), 4u) << "武林广场 is named by nobody";
  EXPECT_EQ(merged[0]["realCount"], "5") << "the first of two entries";
  EXPECT_EQ(merged[0]["isExist"], "0");
  EXPECT_EQ(merged[1]["realCount"], "") << "matched without a figure";
  EXPECT_EQ(merged[1]["berth"], "24");
  EXPECT_EQ(merged[2]["realCount"], "-1") << "the number 12 matches the text 12";
  EXPECT_EQ(merged[2]["statusNo"], "");

  // With no list, all five are kept with realCount "-1"; an empty list keeps none.
  Stations unlisted = PublicBicycleViewController::mergedStations(sorted, std::nullopt);
  ASSERT_EQ(unlisted.size(), 5u);
  for (const auto& s : unlisted) EXPECT_EQ(s["realCount"], "-1");
  EXPECT_TRUE(PublicBicycleViewController::mergedStations(sorted, Record::array()).empty());
}

TEST_F(BicycleMapTest, TheFirstFixSearchesOnceAndDrawsThePins) {
  scriptServers();
  open();
  // The fix only arms a delayed search. Nothing is sent until searchNow advances the clock, and
  // five more seconds add no second search.
  EXPECT_TRUE(screen_->isWaiting());
  EXPECT_EQ(cloudSearches(), 0u) << "a second after the fix";
  searchNow(0);
  clock().advance(5);
  drain();
  EXPECT_EQ(cloudSearches(), 1u);

  const auto query = cloud_.lastRequest();
  EXPECT_EQ(query.queryValue("radius"), "1000");
  EXPECT_EQ(query.queryValue("limit"), "50");
  EXPECT_EQ(query.queryValue("key"), "ak-1");
  EXPECT_EQ(query.queryValue("tableid"), "table-7");
  // The centre is longitude first, with six decimals each.
  EXPECT_EQ(query.queryValue("center"), "120.155100,30.274100");
  EXPECT_NE(query.query.find("q="), std::string::npos);
  EXPECT_EQ(query.query.find("keywords"), std::string::npos);
  // The live request lists the codes in sorted order, comma-joined, with 12 as text.
  EXPECT_EQ(user_.lastRequest().form, (RecordedRequest::Pairs{{"bicyclePosCode", "B3,B1,12,B4,B5"}}));

  auto drawn = pins();
  ASSERT_EQ(drawn.size(), 3u) << "武林广场 dropped, 无位置 without a position";
  // 市民中心 has 5 bikes, and 延安路口's empty realCount also shows green. 解放路西's -1 shows red.
  const char* images[] = {"bike_mapgreen", "bike_mapgreen", "bike_mapred"};
  for (size_t i = 0; i < 3; ++i) {
    // Each pin's tag is its station's index in the merged list.
    EXPECT_EQ(drawn[i]->tag(), long(i));
    auto view = viewOf(drawn[i]);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image(), platform::render::imageNamed(images[i])) << i;
    EXPECT_EQ(view->animationKeys().size(), i == 0 ? 1u : 0u) << "only the nearest blinks";
  }
  EXPECT_FALSE(screen_->isWaiting());
}

// The screen's own animated centring arms no search. Each drag clears the pins and arms a search
// that fires only after a full second without another move.
TEST_F(BicycleMapTest, OnlyTheUsersOwnMovesSearchAndOnlyASecondAfterTheLast) {
  scriptServers();
  open();
  searchNow(0);

  // The screen's own animated centring.
  screen_->GMapView->setCenterCoordinate({30.2801, 120.1601}, true);
  clock().advance(2);
  drain();
  EXPECT_EQ(cloudSearches(), 1u);
  EXPECT_FALSE(screen_->searchPending());

  // A drag north-south, and one east-west: both move the search point.
  for (auto [dx, dy] : {std::pair{0.0, 80.0}, std::pair{-90.0, 0.0}}) {
    const size_t before = cloudSearches();
    dragMap(dx, dy);
    EXPECT_TRUE(pins().empty()) << "the move clears the map";
    ASSERT_TRUE(screen_->searchPending());
    clock().advance(0.9);
    drain();
    EXPECT_EQ(cloudSearches(), before);
    searchNow(before);
    const auto centre = screen_->GMapView->centerCoordinate();
    // fmt's {:f} also gives six decimals, so the query's centre must equal the map's centre after
    // the drag.
    EXPECT_EQ(cloud_.lastRequest().queryValue("center"), fmt::format("{:f},{:f}", centre.longitude, centre.latitude));
  }

  // A second drag before the timer fires starts the wait again.
  const size_t before = cloudSearches();
  // The second drag restarts the wait: 0.5 s after it, no search has run, although more than a
  // second has passed since the first drag.
  dragMap(0, 60);
  clock().advance(0.5);
  dragMap(0, -60);  // it takes a second itself
  clock().advance(0.5);
  drain();
  EXPECT_EQ(cloudSearches(), before);
  searchNow(before);

  // While a preset waits for its pins, moves search nothing.
  screen_->m_iComprehensive = 1;
  dragMap(0, 50);
  EXPECT_FALSE(screen_->searchPending());
}

TEST_F(BicycleMapTest, RepliesOfASupersededSearchAreDropped) {
  scriptServers();
  open();
  searchNow(0);
  // The first drag's search is held in flight, so its reply can be released after a newer search
  // begins.
  FakeReply held = FakeReply::json(Record{{"datas", cloudRows()}}.dump());
  held.hold = true;
  cloud_.on(cloudPath(), held);
  dragMap(0, 70);
  clock().advance(1);
  ASSERT_TRUE(cloud_.waitForHeld(1));
  // The next move (a suggestion chosen: the overlay keeps the finger off the
  // map meanwhile) supersedes the search on its way.
  cloud_.on(cloudPath(), FakeReply::json(Record{{"datas", Record::array({station("新站", "B3", 10)})}}.dump()));
  // This non-animated recentre arms a third search, as searchNow(2) requires. When the held reply
  // is released, it must neither ask for live figures nor fill the list.
  screen_->GMapView->setCenterCoordinate({30.29, 120.17}, false);
  cloud_.releaseAll();
  drain();
  searchNow(2);
  ASSERT_TRUE(waitFor([&] { return liveAsks() == 2; }));
  drain();
  EXPECT_EQ(user_.lastRequest().formValue("bicyclePosCode"), "B3") << "the superseded reply asked nothing";
  // Only 新站 from the newest search reaches m_pBicycleDataAry.
  ASSERT_EQ(screen_->m_pBicycleDataAry.size(), 1u);
  EXPECT_EQ(textOf(screen_->m_pBicycleDataAry[0], "_name"), "新站");
}

// An empty bicycleList leaves no pins, and List reports no station within 1 km. A reply with no
// bicycleList at all draws four red pins: five stations, minus 无位置 without a position.
TEST_F(BicycleMapTest, AnEmptyListClearsTheMapAndNoListDrawsEveryStationRed) {
  scriptServers(liveReply(R"({"bicycleList":[]})"));
  open();
  searchNow(0);
  EXPECT_TRUE(pins().empty());
  ASSERT_TRUE(tapText("List"));
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Alert", "No bicycle station within 1 km.", "OK"}));
  tapAlertButton(0);

  user_.on(livePath(), FakeReply::json(R"({"success":true})"));
  dragMap(0, 80);
  searchNow(1);
  auto drawn = pins();
  ASSERT_EQ(drawn.size(), 4u);
  for (const auto& pin : drawn) EXPECT_EQ(viewOf(pin)->image(), platform::render::imageNamed("bike_mapred"));
}

// A count of 0 alerts and ends the waiting state, but keeps the four stations of the earlier
// search. A 500 gives the other network alert.
TEST_F(BicycleMapTest, NoStationAndAFailedSearchSayItAndKeepTheList) {
  scriptServers();
  open();
  searchNow(0);
  cloud_.on(cloudPath(), FakeReply::json(R"({"count":0,"datas":[]})"));
  dragMap(0, 80);
  clock().advance(1);
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "No bicycle station within 1 km.");
  EXPECT_FALSE(screen_->isWaiting());
  EXPECT_EQ(screen_->m_pBicycleDataAry.size(), 4u) << "the list keeps the last stations";
  tapAlertButton(0);

  cloud_.on(cloudPath(), FakeReply::json("{}", 500));
  dragMap(0, -80);
  clock().advance(1);
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Network failure. Please try later.");
}

TEST_F(BicycleMapTest, WithoutAFixAToastAsksForADrag) {
  // With this track the screen still waits after nine seconds and stops at ten with the toast. A
  // later drag then searches and draws the usual three pins.
  platform::device::LocationSimulator::useTrack({{1000, 30.2741, 120.1551}});
  scriptServers();
  open();
  clock().advance(9);
  drain();
  EXPECT_TRUE(screen_->isWaiting());
  clock().advance(1);
  drain();
  EXPECT_FALSE(screen_->isWaiting());
  EXPECT_TRUE(sees("Your position is unknown. Drag the map to find stations."));
  clock().advance(1.5);  // the toast goes
  drain();
  dragMap(0, 80);
  searchNow(0);
  EXPECT_EQ(pins().size(), 3u);
}

TEST_F(BicycleMapTest, AListRowOpensTheCardOfItsPinAndIndexesFollowTheList) {
  scriptServers();
  open();
  searchNow(0);
  // The index points into the list: 7 is past its end and opens nothing, while 2 opens 解放路西's card
  // and sets m_iMarkAnnotation.
  screen_->returnBackSelectAdd(7);  // no such station
  EXPECT_FALSE(screen_->calloutAnnotation());
  screen_->returnBackSelectAdd(2);
  ASSERT_TRUE(screen_->calloutAnnotation());
  layout();
  auto card = screen_->openCard();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->nameLabel()->text(), "解放路西");
  EXPECT_EQ(screen_->m_iMarkAnnotation, 2);

  // The locate button empties the list: the card and the pins go with it.
  ASSERT_TRUE(finger().tap(*screen_->locateButton()));
  EXPECT_FALSE(screen_->calloutAnnotation());
  EXPECT_TRUE(pins().empty());
  // Index 2 is no longer in the emptied list, and no route overlay may appear.
  screen_->userRoutePlanning();  // an index the list no longer holds
  EXPECT_TRUE(screen_->GMapView->overlays().empty());
  searchNow(1);
  EXPECT_EQ(pins().size(), 3u);
}

// The card's page, with its rounded corners and its pointer, is the bubble
// the user sees: the bubble under it adds nothing, no outline beside the
// page's edges.
TEST_F(BicycleMapTest, TheCardsPageIsTheWholeBubble) {
  scriptServers();
  open();
  searchNow(0);
  screen_->returnBackSelectAdd(0);
  layout();
  auto card = screen_->openCard();
  ASSERT_TRUE(card);
  ASSERT_TRUE(waitFor([&] { return !card->isWaiting(); }));
  drain();
  layout();
  // The card sits two views below the bubble, and its frame must start at the bubble's origin so
  // both snapshots line up pixel for pixel.
  auto bubble = card->superview() ? card->superview()->superview() : nullptr;
  ASSERT_TRUE(bubble && bubble->className() == "CallOutAnnotationVifew");
  ASSERT_EQ(card->convert(card->bounds(), bubble.get()).origin, (platform::base::Point{0, 0}));
  // Snapshots at scale 2. A pixel differs when its summed channel gaps exceed 0.05.
  const auto shown = platform::ui::snapshot(*bubble, 2);
  const auto page = platform::ui::snapshot(*card, 2);
  ASSERT_TRUE(shown && page);
  int differing = 0;
  for (int y = 0; y < shown->pixelHeight(); ++y)
    for (int x = 0; x < shown->pixelWidth(); ++x) {
      const auto a = shown->pixel(x, y), b = page->pixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) > 0.05) ++differing;
    }
  EXPECT_EQ(differing, 0) << "pixels of the bubble beside the card's page";
}

TEST_F(BicycleMapTest, APresetStationIsShownWithItsFiguresAndTheFirstDragSearches) {
  scriptServers();
  screen_ = std::dynamic_pointer_cast<PublicBicycleViewController>(
      ScreenRegistry::shared().create(PublicBicycleViewController::kClassName));
  ASSERT_TRUE(screen_);
  // Both setters run before push, so the station is shown on arrival. Its live figures are asked
  // for B3 alone, and address is copied into _address.
  screen_->setM_iComprehensive(1);
  screen_->setSearchGPS(30.2731, 120.1541);
  screen_->addBicycleStation(
      {{"_name", "市民中心"}, {"bike_site_code", "B3"}, {"_location", "120.1541,30.2731"}, {"address", "中山路"}});
  push(screen_);
  ASSERT_TRUE(waitFor([&] { return liveAsks() == 1; }));
  ASSERT_TRUE(waitFor([&] { return !pins().empty(); }));
  EXPECT_EQ(user_.lastRequest().formValue("bicyclePosCode"), "B3");
  EXPECT_EQ(screen_->m_pBicycleDataAry[0]["_address"], "中山路");
  // The preset flag is cleared once the pins are drawn, and no timed search follows; the first
  // drag searches normally.
  EXPECT_EQ(screen_->m_iComprehensive, 0);
  clock().advance(2);
  drain();
  EXPECT_EQ(cloudSearches(), 0u);
  dragMap(0, 80);
  searchNow(0);
}

TEST_F(BicycleMapTest, TheStandInCityAnswersWithItsStationsAndFigures) {
  // The keys as start-up fetches them.
  bool keys = false, des = false;
  // The servers are not scripted here; the screen uses the environment's own, after both key
  // fetches report done.
  ExamplesOfobjects::getLBSAKorTable([&] { keys = true; });
  ExamplesOfobjects::getDESKey([&] { des = true; });
  ASSERT_TRUE(waitFor([&] { return keys && des; }));
  open();
  clock().advance(1);
  ASSERT_TRUE(waitFor([&] { return !pins().empty() && !screen_->isWaiting(); }));
  drain();
  // Codes are compared as text: B3003 must be listed and 3008 never.
  std::set<std::string> codes;
  for (const auto& s : screen_->m_pBicycleDataAry) codes.insert(textOf(s, "bike_site_code"));
  EXPECT_TRUE(codes.contains("B3003"));
  EXPECT_FALSE(codes.contains("3008")) << "never listed";
  for (const auto& pin : pins()) {
    // A pin's tag indexes m_pBicycleDataAry, which finds its station. Only B3003 is drawn red.
    const bool red = textOf(screen_->m_pBicycleDataAry[size_t(pin->tag())], "bike_site_code") == "B3003";
    EXPECT_EQ(viewOf(pin)->image(), platform::render::imageNamed(red ? "bike_mapred" : "bike_mapgreen"));
  }
}

}  // namespace
}  // namespace hesha::test
