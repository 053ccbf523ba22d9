// The service-station map: categories and typed texts against the stand-in's
// service-point table and its fallback, the exact cloud request, the centre
// it waits for, presets from a favourite, the one callout and its card, the
// result list, the shared search history, and replies that come late.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/map/search_records.h"
#include "platform/ui/alert_view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/PopListViewController.h"
#include "src/driving/DriversTrainingViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/map/AddressDetails.h"
#include "src/map/CustommMapCell.h"
#include "src/map/NaviRoute.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/map/service_point_env.h"

namespace hesha::test {
namespace {

using platform::device::LocationSimulator;

constexpr const char* kStation = DriversTrainingViewController::kClassName;

class StationsTest : public ServicePointTest {
 protected:
  void SetUp() override {
    ServicePointTest::SetUp();
    registerStationScreens();
  }
  std::shared_ptr<DriversTrainingViewController> openStations(const Record& preset = Record()) {
    return open<DriversTrainingViewController>(kStation, preset);
  }
  // Opened at the city centre, with the first fix taken and the cloud keys stored.
  void openAtCentre() {
    openStations();
    ASSERT_TRUE(waitForFix());
    ASSERT_TRUE(waitForKeys());
    settleSearches();
  }
  static Record preset(const std::string& type) {
    return Record::array({{{"_location", "120.150000,30.279000"},
                           {"_name", "收藏的服务点"},
                           {"address", "环城北路36号"},
                           {"tel", "0570-1/0570-2"},
                           {"servPosType", type},
                           {"pass", "pass"}}});
  }
};

TEST(StationPinImage, MarkFirstThenTypeElseCustom) {
  struct Case {
    int mark;
    const char* type;
    const char* image;
  } cases[] = {{100, "", "concence_J.png"},      {101, "", "concence_I.png"},  {102, "", "concence_H.png"},
               {99, "", "concence_cosutom.png"}, {99, "J", "concence_J.png"},  {99, "I", "concence_I.png"},
               {99, "H", "concence_H.png"},      {100, "H", "concence_J.png"}, {99, "Z", "concence_cosutom.png"}};
  for (const auto& c : cases) EXPECT_EQ(stationPinImage(c.mark, c.type), c.image) << c.mark << c.type;
}

TEST_F(StationsTest, CategoriesSearchTheTableAndTypedNamesKeepTheCustomPin) {
  openAtCentre();
  struct Case {
    long tag;
    const char* field;
    const char* image;
  } cases[] = {
      {100, "Car Repair", "concence_J"}, {101, "Driving School", "concence_I"}, {102, "Car Dealers", "concence_H"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tapCategory(c.tag));
    ASSERT_TRUE(searched());
    settleSearches();
    EXPECT_EQ(screen_->searchField()->text(), c.field);
    EXPECT_EQ(screen_->categoryMark(), c.tag);
    ASSERT_FALSE(screen_->points().empty()) << c.field;
    EXPECT_TRUE(pinsShow(c.image)) << c.field;
    EXPECT_EQ(centreMarkers(), 1u) << "the centre is marked";
  }
  // Typing a category's name searches its keyword, but the mark stays "typed".
  type("Car Dealers");
  screen_->keyWordsSearch();
  ASSERT_TRUE(searched());
  settleSearches();
  EXPECT_EQ(screen_->categoryMark(), 99);
  ASSERT_FALSE(screen_->points().empty());
  EXPECT_NE(platform::base::textOf(screen_->points().front(), "_name").find("4S"), std::string::npos);
  EXPECT_TRUE(pinsShow("concence_cosutom"));
  // Every search went into the history, newest first, as the field showed it.
  EXPECT_EQ(storedSearches(), (std::vector<std::string>{"Car Dealers", "Driving School", "Car Repair"}));
}

TEST_F(StationsTest, AWordTheTableLacksFallsBackToThePlacesAround) {
  openAtCentre();
  type("医院");
  screen_->keyWordsSearch();
  ASSERT_TRUE(waitFor([&] { return !screen_->points().empty() || !alerts().empty(); }));
  settleSearches();
  ASSERT_TRUE(alerts().empty()) << alertTexts()[1];
  for (const auto& p : screen_->points()) {
    EXPECT_TRUE(p.contains("city") && p.contains("_address") && p.contains("tel"));
    EXPECT_TRUE(service_points::locationOf(p).has_value());
  }
  EXPECT_EQ(pins().size(), screen_->points().size());
  EXPECT_FALSE(overlayShows());

  // Nothing anywhere: the apology names the text.
  type("无此地点xyz");
  screen_->keyWordsSearch();
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Sorry, nothing nearby about 无此地点xyz.");
  EXPECT_TRUE(screen_->points().empty());
}

TEST_F(StationsTest, TheCloudRequestIsExactAndAFailureSaysSo) {
  // The key service gives a table id but no key.
  config_["Ostrel_LBS_Query"] = cloud_.baseUrl() + "keys";
  cloud_.on("/keys", FakeReply::json(R"({"tableList":[{"tabType":"F","lbsId":"T9"}]})"));
  useFakeCloud();
  answerCloud(rows({row("甲修理厂", 120.16, 30.28, "甲路1号", "1/2"), row("乙修理厂", 120.17, 30.27)}));
  openAtCentre();
  removeKeyValue("LBS_AK");
  ASSERT_TRUE(tapCategory(101));
  ASSERT_TRUE(waitFor([&] { return cloud_.requestCount() == 2; }));
  EXPECT_EQ(cloud_.requests()[0].path, "/keys") << "a missing key is asked for first";
  ASSERT_TRUE(searched());
  const auto request = cloud_.lastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.queryValue("center"),
            fmt::format("{:f},{:f}", LocationSimulator::kCityCentreLongitude, LocationSimulator::kCityCentreLatitude));
  EXPECT_EQ(request.queryValue("radius"), "5000");
  EXPECT_EQ(request.queryValue("limit"), "50");
  EXPECT_EQ(request.queryValue("keywords"), "驾校");
  EXPECT_EQ(request.queryValue("tableid"), "T9");
  EXPECT_EQ(request.query.find("key="), std::string::npos) << "a missing key is left out";
  EXPECT_EQ(pins().size(), 2u);
  EXPECT_EQ(pins()[1]->tag(), 1);

  // A failed request: the alert, the pins cleared, the results kept.
  cloud_.on(cloudPath(), FakeReply::json("{}", 500));
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Network failure. Please try later.");
  EXPECT_FALSE(overlayShows());
  EXPECT_TRUE(pins().empty());
  EXPECT_EQ(screen_->points().size(), 2u);
}

TEST_F(StationsTest, WithoutAFixOrATapNothingIsAskedUntilTheMapIsTapped) {
  noFix();
  useFakeCloud();
  answerCloud(rows({row("甲修理厂", 120.16, 30.28)}));
  openStations();
  EXPECT_TRUE(overlayShows());
  clock().advance(10);
  drain();
  EXPECT_FALSE(overlayShows()) << "no fix in 10 s: the overlay goes";
  EXPECT_TRUE(sees("No position yet. Tap the map to choose a place."));
  clock().advance(2);
  drain();
  ASSERT_TRUE(tapCategory(100));
  drain();
  EXPECT_TRUE(sees("Locate yourself or tap the map first."));
  EXPECT_EQ(cloud_.requestCount(), 0u);
  clock().advance(2);
  drain();

  // A tap sets the centre; the next search goes around it.
  layout();
  const auto map = screen_->GMapView->frame();
  finger().tap(platform::base::Point{map.midX(), map.midY() + 60});
  clock().advance(0.5);
  drain();
  ASSERT_NE(screen_->centre().latitude, 0);
  chooseCategory(100);
  ASSERT_TRUE(waitFor([&] { return cloud_.requestCount() == 1; }));
  EXPECT_EQ(cloud_.lastRequest().queryValue("center"),
            fmt::format("{:f},{:f}", screen_->centre().longitude, screen_->centre().latitude));
}

TEST_F(StationsTest, APresetShowsItsTypeUntilLocateMe) {
  for (const char* type : {"I", "J"}) {
    openStations(preset(type));
    settleSearches();
    ASSERT_EQ(pins().size(), 1u);
    EXPECT_TRUE(pinsShow(std::string("concence_") + type)) << type;
    EXPECT_FALSE(screen_->GMapView->showsUserLocation());
    EXPECT_FALSE(overlayShows());
    EXPECT_EQ(platform::base::textOf(screen_->points().front(), "_address"), "环城北路36号");
    nav_->popViewControllerAnimated(false);
    drain();
  }
  // Locate-me turns the preset into an ordinary result: the next search's pins follow the mark.
  openStations(preset("I"));
  layout();
  ASSERT_TRUE(finger().tap(*screen_->locateButton()));
  ASSERT_TRUE(waitForFix());
  EXPECT_TRUE(screen_->points().front().find("pass") == screen_->points().front().end());
  EXPECT_EQ(screen_->points().size(), 1u) << "the preset stays in the list";
  ASSERT_TRUE(waitForKeys());
  ASSERT_TRUE(tapCategory(102));
  ASSERT_TRUE(searched());
  settleSearches();
  EXPECT_TRUE(pinsShow("concence_H"));
}

TEST_F(StationsTest, OneCalloutFollowsTheSelectedPinAndTheListPinsRowR) {
  useFakeCloud();
  answerCloud(
      rows({row("甲", 120.150, 30.270, "甲路"), row("乙", 120.160, 30.275, "乙路"), row("丙", 120.155, 30.280)}));
  openAtCentre();
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(searched());
  auto all = pins();
  ASSERT_EQ(all.size(), 3u);
  select(all[0]);
  select(all[0]);
  EXPECT_EQ(callouts(), 1u);
  select(all[2]);
  ASSERT_EQ(callouts(), 1u);
  EXPECT_EQ(screen_->callout()->tag(), 2);
  EXPECT_EQ(screen_->callout()->coordinate().latitude, all[2]->latitude());
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->nameLabel()->text(), "丙") << "the card shows the record at the pin's tag";
  EXPECT_EQ(screen_->cardIndex(), 2);

  // The list: row 1 leaves one pin, tagged 1, whose card is record 1.
  screen_->pushToPopListPage();
  drain();
  layout();
  ASSERT_TRUE(tapText("乙"));
  drain();
  ASSERT_EQ(pins().size(), 1u);
  EXPECT_EQ(pins()[0]->tag(), 1);
  EXPECT_EQ(screen_->points().size(), 3u);
  select(pins()[0]);
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->nameLabel()->text(), "乙");
  EXPECT_EQ(screen_->cardIndex(), 1);

  // The card's details: the record the card was built from.
  screen_->addDetailPage();
  drain();
  layout();
  EXPECT_TRUE(seesPart("乙路"));
}

// A walk asked on a card draws its line and flags where the card that stays
// open covers none of the flags and pins, wherever the walk comes in from,
// and none of the line where it can stand clear of it with the walk still
// drawn large; the card points at its place clear of the pin and the End
// flag there. A walk coming in from above and round the place's side leaves
// the card no such stand (clear of the line, the walk would shrink to a ninth):
// the card lies over some of the line, the walk spans a third of the map.
TEST_F(StationsTest, TheCardLeftOpenOverAWalkCoversNeitherTheLineNorTheFlagsNorThePins) {
  const map::Coordinate centre{LocationSimulator::kCityCentreLatitude, LocationSimulator::kCityCentreLongitude};
  auto east = [](map::Coordinate c, double meters) {
    const double probe = 1e-4;
    const double perProbe = map::metersBetweenMapPoints(map::mapPointForCoordinate(c),
                                                        map::mapPointForCoordinate({c.latitude, c.longitude + probe}));
    return map::Coordinate{c.latitude, c.longitude + meters / perProbe * probe};
  };
  const auto school = north(centre, 400);
  struct Case {
    const char* from;
    std::vector<std::vector<map::Coordinate>> steps;
    bool lineClear;  // the card covers none of the line
  };
  const Case cases[] = {
      {"below", {{centre, north(centre, 200)}, {north(centre, 200), school}}, true},
      {"above",
       {{centre, east(centre, 400)},
        {east(centre, 400), east(north(centre, 800), 400)},
        {east(north(centre, 800), 400), north(centre, 800)},
        {north(centre, 800), school}},
       false},
      {"the side",
       {{centre, east(centre, 250)}, {east(centre, 250), east(school, 250)}, {east(school, 250), school}},
       true},
  };
  FakeHttpServer geo;
  useFakeGeo(geo);
  geo.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":{"formattedAddress":"中山路1号",)"
                                           R"("addressComponent":{"city":"禾沙市"}}})"));
  useFakeCloud();
  answerCloud(rows({row("禾沙通达驾校", school.longitude, school.latitude, "文三路1号")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("a walk coming in from ") + c.from);
    map::Route walk;
    walk.origin = centre;
    walk.destination = school;
    std::vector<map::Step> steps;
    for (const auto& points : c.steps) steps.push_back(step(points, 100, "步行"));
    walk.paths.push_back(path(steps));
    geo.on("/geo/route/walking", FakeReply::json(Record({{"status", 1}, {"route", map::recordOf(walk)}}).dump()));
    openAtCentre();
    ASSERT_TRUE(tapCategory(101));
    ASSERT_TRUE(searched());
    ASSERT_EQ(pins().size(), 1u);
    select(pins()[0]);
    clock().advance(1);  // the move to the card
    drain();
    layout();
    ASSERT_TRUE(card());
    ASSERT_TRUE(finger().tap(*card()->routeButton()));
    settleSearches();
    clock().advance(1);  // the move to the route
    drain();
    layout();

    const auto& mapView = *screen_->GMapView;
    ASSERT_FALSE(mapView.overlays().empty()) << "the walk is drawn";
    auto bubble = mapView.viewForAnnotation(screen_->callout().get());
    ASSERT_TRUE(bubble && bubble->window()) << "the card stays open";
    const auto cardRect = bubble->convert(bubble->bounds(), nullptr);
    double left = HUGE_VAL, right = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const auto& overlay : mapView.overlays()) {
      auto line = std::dynamic_pointer_cast<NaviPolyline>(overlay);
      if (!line) continue;
      const auto points = line->polyline->coordinates();
      for (size_t i = 1; i < points.size(); ++i)
        for (double t = 0; t <= 1; t += 0.01) {
          const auto a = mapView.convertCoordinate(points[i - 1], nullptr);
          const auto b = mapView.convertCoordinate(points[i], nullptr);
          const platform::base::Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
          left = std::min(left, p.x), right = std::max(right, p.x);
          top = std::min(top, p.y), bottom = std::max(bottom, p.y);
          if (c.lineClear) {
            EXPECT_FALSE(cardRect.insetBy(-1.5, -1.5).contains(p))
                << "the line under the card at " << p.x << ", " << p.y;
          }
        }
    }
    const auto seen = mapView.convert(screen_->visibleMapArea(), nullptr);
    EXPECT_TRUE(right - left >= seen.width() / 3 || bottom - top >= seen.height() / 3)
        << "the walk drawn " << right - left << " x " << bottom - top;
    for (const auto& a : mapView.annotations()) {
      if (a == screen_->callout()) continue;
      auto view = mapView.viewForAnnotation(a.get());
      if (!view || !view->window()) continue;
      const auto r = view->convert(view->bounds(), nullptr);
      EXPECT_FALSE(r.intersects(cardRect)) << a->title() << " under the card at " << r.x() << ", " << r.y();
    }
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

// The details a card opens show the telephone label and every number whole,
// each number a line of its own.
TEST_F(StationsTest, TheDetailsShowTheTelephoneNumbersWhole) {
  useFakeCloud();
  answerCloud(rows({row("禾沙汽修中心", 120.150, 30.270, "中山路12号", "0570-87030012/0570-87030013")}));
  openAtCentre();
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(searched());
  ASSERT_EQ(pins().size(), 1u);
  select(pins()[0]);
  ASSERT_TRUE(card());
  screen_->addDetailPage();
  drain();
  layout();
  std::shared_ptr<AddressDetails> details;
  for (const auto& view : window()->subviews())
    if (auto layer = std::dynamic_pointer_cast<AddressDetails>(view)) details = layer;
  ASSERT_TRUE(details);
  ASSERT_TRUE(details->phoneLabel());
  EXPECT_TRUE(showsWholeOnOneLine(*details->phoneLabel()));
  EXPECT_TRUE(liesWithin(*details->phoneLabel(), *details->panel()));
  ASSERT_EQ(details->phoneButtons().size(), 2u);
  for (const auto& number : details->phoneButtons()) {
    SCOPED_TRACE(number->currentTitle());
    EXPECT_TRUE(showsWholeOnOneLine(*number->titleLabel()));
    EXPECT_TRUE(liesWithin(*number->titleLabel(), *number)) << "in its button";
    EXPECT_TRUE(liesWithin(*number->titleLabel(), *details->panel())) << "in the panel";
  }
  EXPECT_LE(details->phoneButtons()[0]->frame().maxY(), details->phoneButtons()[1]->frame().minY())
      << "one number a line";
  details->removeFromSuperview();
}

TEST_F(StationsTest, TheListButtonWithoutResultsAsksForASearch) {
  openAtCentre();
  screen_->pushToPopListPage();
  ASSERT_FALSE(alerts().empty());
  EXPECT_EQ(alertTexts()[1], "Please search and select a location.");
}

TEST_F(StationsTest, TheCardsFavouriteCarriesTheCategoryAndTheLoginKeepsTheMap) {
  useFakeCloud();
  answerCloud(rows({row("甲驾校", 120.150, 30.270, "甲路"), row("乙驾校", 120.160, 30.275)}));
  FakeHttpServer user;
  config_["HttpServerUserAddr"] = user.baseUrl() + "hesha";
  reinstallFactory();
  const std::string addPath = "/hesha/" + factory()->getLocalCfg()->getWebServiceAdd().value_or("");
  user.on(addPath, FakeReply::json(R"({"success":true,"message":"Succeed to save as favourites."})"));
  openAtCentre();
  ASSERT_TRUE(tapCategory(101));
  ASSERT_TRUE(searched());
  select(pins()[1]);
  clock().advance(0.5);  // the map centres on the callout
  drain();
  layout();
  auto shown = card();
  ASSERT_TRUE(shown);

  // Logged out: the login page will go over the map, which keeps its pins and callout under it.
  ASSERT_TRUE(finger().tap(*shown->favouriteButton()));
  drain();
  EXPECT_FALSE(screen_->isFirstAppear);
  nav_->pushViewController(std::make_shared<BasicViewController>(), false);
  drain();
  nav_->popViewControllerAnimated(false);
  drain();
  EXPECT_EQ(pins().size(), 2u);
  EXPECT_EQ(callouts(), 1u);

  // The login succeeds: the card sends the favourite it was asked for.
  logIn();
  platform::base::NotificationCenter::defaultCenter().post(kNoticeLoginSuccess);
  auto adds = [&] {
    std::vector<RecordedRequest> found;
    for (const auto& r : user.requests())
      if (r.path == addPath) found.push_back(r);
    return found;
  };
  ASSERT_TRUE(waitFor([&] { return adds().size() == 1; })) << user.requestCount();
  const auto sent = adds().front();
  EXPECT_EQ(sent.formValue("appId"), "111");
  EXPECT_EQ(sent.formValue("servPosType"), "I");
  EXPECT_EQ(sent.formValue("servPosName"), "乙驾校");
}

TEST_F(StationsTest, AnOlderSearchAnsweringLastIsDropped) {
  useFakeCloud();
  answerCloud(rows({row("旧", 120.15, 30.27)}), /*hold=*/true);
  openAtCentre();
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(cloud_.waitForHeld(1));
  answerCloud(rows({row("新一", 120.16, 30.28), row("新二", 120.17, 30.28)}));
  chooseCategory(101);
  ASSERT_TRUE(waitFor([&] { return screen_->points().size() == 2; }));
  cloud_.releaseAll();
  ASSERT_TRUE(waitFor([&] { return cloud_.heldCount() == 0; }));
  drain();
  drain();
  EXPECT_EQ(platform::base::textOf(screen_->points().front(), "_name"), "新一");
  EXPECT_EQ(pins().size(), 2u);
}

TEST_F(StationsTest, AReplyAfterTheScreenLeftShowsNothing) {
  useFakeCloud();
  answerCloud(Record::object(), /*hold=*/true);
  openAtCentre();
  ASSERT_TRUE(tapCategory(100));
  ASSERT_TRUE(cloud_.waitForHeld(1));
  auto kept = screen_;
  nav_->popViewControllerAnimated(false);
  drain();
  cloud_.releaseAll();
  ASSERT_TRUE(waitFor([&] { return cloud_.heldCount() == 0; }));
  drain();
  drain();
  EXPECT_TRUE(alerts().empty()) << "the failure is nobody's now";
}

TEST_F(StationsTest, TheHistoryIsSharedNarrowsPicksAndClears) {
  addSearch("加油站");
  addSearch("驾校");
  addSearch("禾沙大众4S店");
  openAtCentre();
  screen_->textFieldDidBeginEditing(*screen_->searchField());
  drain();
  ASSERT_TRUE(screen_->historyPanel());
  EXPECT_FALSE(screen_->historyPanel()->isHidden());
  EXPECT_EQ(screen_->shownHistory().size(), 3u);
  // Narrowing: "站" keeps one, deleting back to "" does not widen it.
  type("站");
  screen_->textFieldEditChanged();
  EXPECT_EQ(screen_->shownHistory(), (std::vector<std::string>{"加油站"}));
  type("");
  screen_->textFieldEditChanged();
  EXPECT_EQ(screen_->shownHistory(), (std::vector<std::string>{"加油站"}));
  type("无");
  screen_->textFieldEditChanged();
  EXPECT_EQ(screen_->shownHistory(), (std::vector<std::string>{"加油站"})) << "no match changes nothing";
  // A pick fills the field, moves the entry to the front of the file, and sends nothing.
  useFakeCloud();
  screen_->returnSelectROw(0);
  EXPECT_EQ(screen_->searchField()->text(), "加油站");
  EXPECT_EQ(storedSearches(), (std::vector<std::string>{"加油站", "禾沙大众4S店", "驾校"}));
  EXPECT_EQ(cloud_.requestCount(), 0u);

  // The clear row deletes the file and the screen's lists: cleared entries never come back.
  screen_->textFieldDidBeginEditing(*screen_->searchField());
  layout();
  ASSERT_TRUE(tapText("清除历史记录"));
  drain();
  EXPECT_FALSE(std::filesystem::exists(history::Store(history::serviceSearches()).path()));
  EXPECT_TRUE(screen_->historyEntries().empty());
  EXPECT_TRUE(screen_->shownHistory().empty());
  tapAlertButton(0);
  screen_->returnSelectROw(0);
  EXPECT_FALSE(std::filesystem::exists(history::Store(history::serviceSearches()).path()));
}

}  // namespace
}  // namespace hesha::test
