// The daily commute: the schedule against the stand-in server and a scripted
// one (held, failed and lapsed replies), the trip set-up (its texts, the road
// list, the road-picking mark, Submit, the keyboard) and the weekday chooser.
#include <gtest/gtest.h>

#include <set>

#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/shown_messages.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/CollectionRoadViewController.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/GetRoadNameFromMap.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/PlanListRole.h"
#include "src/trip/DailyItineraryViewController.h"
#include "src/trip/DateSettingViewController.h"
#include "src/trip/LocationSetViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/TripScreens.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::NotificationCenter;
using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::localized;

// The six stored place keys that logging out must clear, spelled as the key store holds them.
constexpr const char* kPlaceKeys[] = {"companylongitude", "companylatitute", "companyCity",
                                      "homelongitude",    "homelatitute",    "homeCity"};

// Builds a place record of the given roadType with fixed province, city and district. Passing
// nullptr for road leaves out roadName, which tests an address without a road.
Record place(const char* type, const char* id, const char* lon, const char* lat, const char* road = "古荡路") {
  Record p = {{"roadType", type},     {"coltRoadId", id},         {"geoLon", lon},           {"geoLat", lat},
              {"cityName", "禾沙市"}, {"provinceName", "禾江省"}, {"districtName", "湖西区"}};
  if (road) p["roadName"] = road;
  return p;
}

// Wraps places in the json/timeout/RETDATA shape with timeout false. The lapsed-login case below
// sends timeout true instead.
std::string placeReply(const Record& places) {
  return Record({{"json", {{"success", true}}}, {"timeout", false}, {"RETDATA", places}}).dump();
}

// With tick "1" the road is marked ticked. With no tick, favRoadIndex is absent, which namesOf
// reads as "0".
Record road(const std::string& name, const char* tick = nullptr) {
  Record r = {{"roadName", name}, {"cityName", "禾沙市"}, {"districtName", "湖西区"}, {"provinceName", "禾江省"}};
  if (tick) r["favRoadIndex"] = tick;
  return r;
}

// Each name gets a "+" when favRoadIndex is "1". For example, road("站前路", "1") becomes "站前路+" and
// road("秋涛路") stays "秋涛路".
std::vector<std::string> namesOf(const Record& roads) {
  std::vector<std::string> names;
  for (const auto& r : roads)
    names.push_back(textOf(r, "roadName", "") + (textOf(r, "favRoadIndex", "0") == "1" ? "+" : ""));
  return names;
}

// The plan list as the set-up opens it: it records the places it was given.
class PlanListStub : public BasicViewController, public PlanListRole {
 public:
  void setPlaces(const Record& start, const Record& end) override {
    this->start = start;
    this->end = end;
  }
  Record start, end;
};

// The schedule is built by class name through the screen registry, so registerTripScreens must run
// before any test opens it.
class CommuteTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    registerTripScreens();
  }
  void TearDown() override {
    // The commute mark lives on a shared object that outlives the test, so it is reset here to
    // keep one test's mark from reaching the next.
    ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(0);
    MapScreenTest::TearDown();
  }

  // Signs in against the configured user server with the password's md5. It waits for the reply
  // and stores the returned userId as the current user.
  void signIn(const std::string& name, const std::string& password) {
    Record reply;
    bool done = false;
    Account::postRequestInfo({{"loginName", name}, {"password", UICustommMd5::md5(password)}},
                             factory()->getLocalCfg()->getUserLogin(),
                             [&](const Record& r, const platform::net::Error&) {
                               reply = r;
                               done = true;
                             });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(Account::isSuccess(reply)) << reply.dump();
    // Only the login name and the userId from reply["result"] are stored. The other fields are
    // left empty.
    LocalCfg::saveUserCode("", name, "", textOf(reply["result"], "userId"), "", "");
  }

  // The user server's methods answer from the script from now on.
  void useScript(FakeHttpServer& script) {
    // Points the user server at the script, under "hesha/" so path() below matches its requests.
    // The factory is rebuilt so the new address takes effect.
    config_["HttpServerUserAddr"] = script.baseUrl() + "hesha/";
    reinstallFactory();
  }
  // Gives the request path for a configured method name, the form the script's on() and
  // lastRequest() use.
  std::string path(const char* method) const { return "/hesha/" + textOf(config(), method); }

  std::shared_ptr<DailyItineraryViewController> openSchedule() {
    // The cast checks that the registry builds the schedule class under kClassName.
    auto page = std::dynamic_pointer_cast<DailyItineraryViewController>(
        ScreenRegistry::shared().create(DailyItineraryViewController::kClassName));
    EXPECT_TRUE(page) << "registered by class name";
    push(page);
    return page;
  }
  // Waits for the overlay to go, then runs the queued work and lays out, so the table reflects the
  // answers.
  void settle(const std::shared_ptr<DailyItineraryViewController>& page) {
    ASSERT_TRUE(waitFor([&] { return !page->isWaiting(); }));
    drain();
    layout();
  }
  void tapRow(platform::ui::TableView& table, int row, int section = 0) {
    // Lays out first so the cell exists. IndexPath is built as {section, row}.
    layout();
    auto cell = table.cellForRowAtIndexPath({section, row});
    ASSERT_TRUE(cell) << section << "/" << row;
    finger().tap(*cell);
    settleAnimations();
  }
  // The set-up as the schedule opens it, in its own navigation controller.
  std::shared_ptr<LocationSetViewController> openSetup(int trip, const Record& places, const Record* kept) {
    // Feeds the trip type, the places and the kept trip in that order before presenting. Passing
    // nullptr for kept means no kept trip.
    auto setup = std::make_shared<LocationSetViewController>();
    setup->getSettingLocation(trip);
    setup->getMyHomeOrCompany(places);
    setup->getDailyData(kept);
    // Uses its own navigation controller, which setupNav_ keeps, so the chooser and the plan list
    // push onto it and tests read its top screen.
    setupNav_ = makeMainNavigationController(setup);
    nav_->presentViewController(setupNav_, false);
    drain();
    layout();
    return setup;
  }
  // Returns "" when the cell is not laid out or has no detail label.
  std::string detailOf(const std::shared_ptr<LocationSetViewController>& setup, int section, int row = 0) {
    auto cell = setup->table()->cellForRowAtIndexPath({section, row});
    return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : "";
  }
  // Writes the six-decimal form that the schedule itself stores, which is the form its test
  // expects back.
  void storeHomeAndOffice() {
    setKeyValue("companylongitude", "120.102500");
    setKeyValue("companylatitute", "30.241500");
    setKeyValue("companyCity", "禾沙市");
    setKeyValue("homelongitude", "120.180000");
    setKeyValue("homelatitute", "30.289000");
    setKeyValue("homeCity", "禾沙市");
  }
  // The same coordinates as storeHomeAndOffice: A at 120.1025/30.2415 and B at 120.18/30.289.
  static Record bothPlaces() {
    return {{"A", place("A", "1", "120.1025", "30.2415")}, {"B", place("B", "2", "120.18", "30.289")}};
  }
  // The roads travel as a shared const Record in the notification payload.
  static void postRoads(const char* name, const Record& roads) {
    NotificationCenter::defaultCenter().post(name, std::make_shared<const Record>(roads));
  }
  // Drains, advances the clock 1 second and drains again, so completions scheduled by animations
  // run before the layout.
  void settleAnimations() {
    drain();
    clock().advance(1);
    drain();
    layout();
  }
  // Reads the commute mark on the shared isCanCommit object. 0 means no road picking is in
  // progress.
  static int mark() { return ExamplesOfobjects::isCanCommit()->m_iMarkDailyIterary(); }

  std::shared_ptr<platform::ui::NavigationController> setupNav_;
};

// ---- the schedule ----

TEST_F(CommuteTest, TheScheduleShowsTheUsersPlacesAndKeepsThemUnderSwappedKeys) {
  // Runs against the configured server with a real sign-in, not a script.
  signIn("hesha", "hesha2024");
  auto page = openSchedule();
  settle(page);
  EXPECT_EQ(page->title(), "Daily schedule");
  EXPECT_EQ(textOf(page->places()["A"], "roadName"), "古荡路");
  // The home under the "company" names, the office under the "home" names.
  EXPECT_EQ(keyValue("companylongitude"), "120.102500");
  EXPECT_EQ(keyValue("companylatitute"), "30.241500");
  EXPECT_EQ(keyValue("homelongitude"), "120.180000");
  EXPECT_EQ(keyValue("homeCity"), "禾沙市");

  // "My home" unfolds with its address and asks nothing; "Go to work" asks for its trip.
  tapRow(*page->table(), 2);
  // Unfolding "My home" shows province, city, district and road joined, and sends no request, so
  // the overlay stays off.
  EXPECT_TRUE(sees("禾江省禾沙市湖西区古荡路"));
  EXPECT_EQ(page->table()->cellForRowAtIndexPath({0, 2})->frame().height(),
            DailyItineraryViewController::kUnfoldedHeight);
  EXPECT_FALSE(page->isWaiting());
  // Row 0 is the trip to work. Unfolding it asks for the trip and folds the unfolded row 2.
  tapRow(*page->table(), 0);
  settle(page);
  EXPECT_EQ(page->unfoldedRow()->row, 0) << "the other row folded";
  EXPECT_EQ(page->table()->cellForRowAtIndexPath({0, 2})->frame().height(),
            DailyItineraryViewController::kFoldedHeight);
  EXPECT_EQ(textOf(page->trips()["A"], "startTime"), "07:45");
  tapRow(*page->table(), 0);
  EXPECT_FALSE(page->unfoldedRow()) << "tapped again: folded";

  // Settings of a trip with both places presents the set-up with the kept trip.
  tapRow(*page->table(), 0);
  // The trip's Settings appears only once it is unfolded, so the row is tapped a third time here.
  settle(page);
  ASSERT_TRUE(tapText("Settings"));
  settleAnimations();
  // The set-up arrives wrapped in a presented navigation controller, with the set-up as its root.
  auto presented = std::dynamic_pointer_cast<platform::ui::NavigationController>(page->presentedViewController());
  ASSERT_TRUE(presented);
  auto setup = std::dynamic_pointer_cast<LocationSetViewController>(presented->viewControllers().front());
  ASSERT_TRUE(setup);
  EXPECT_EQ(detailOf(setup, 2), "07:45");
  EXPECT_EQ(setup->dateMask(), "1111100");
  EXPECT_EQ(namesOf(setup->roads()), (std::vector<std::string>{"站前路+", "秋涛路+"}));
}

TEST_F(CommuteTest, AnUnfoldedPlaceShowsItsTitleAndAddressWholeAboveItsButtons) {
  signIn("hesha", "hesha2024");
  auto page = openSchedule();
  settle(page);
  // Runs each language against both place rows. Tapping row 3 after row 2 folds row 2, so each row
  // is measured alone.
  for (const char* language : {"zh-Hans", "en"}) {
    platform::ui::setLanguage(language);
    for (int row : {2, 3}) {
      SCOPED_TRACE(std::string(language) + " row " + std::to_string(row));
      tapRow(*page->table(), row);
      auto cell = page->table()->cellForRowAtIndexPath({0, row});
      ASSERT_TRUE(cell);
      // The title and address labels are found by their view tags inside the cell.
      auto title = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(22222));
      auto address = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(3333));
      ASSERT_TRUE(title && address);
      EXPECT_FALSE(address->text().empty());
      EXPECT_TRUE(showsWhole(*title));
      EXPECT_TRUE(drawnInside(*address));
      EXPECT_LE(title->frame().maxY(), address->frame().minY() + 0.5) << "the title above the address";
      // Both labels must end at or above y 59.5, with the 0.5 tolerance used above.
      EXPECT_LE(address->frame().maxY(), 59.5) << "both above the buttons' strip";
    }
    // Row 3 is unfolded at this point, so this tap folds it and the next language starts with
    // every row folded.
    tapRow(*page->table(), 3);  // folds
  }
}

TEST_F(CommuteTest, MissingPlacesAskToSetThemUpInTheRightMode) {
  FakeHttpServer script;
  // From here the user server is the script, so each case decides the place and trip answers.
  useScript(script);
  logIn("1001");
  struct Case {
    const char* name;
    Record home, office;
    const char* message;
    int tag;
    int64_t mode;
  } cases[] = {
      {"no places", Record::array(), Record::array(), "No home location set yet. Set up now?",
       DailyItineraryViewController::kNoHomeTag, 1},
      {"only home", Record::array({place("A", "1", "120.1", "30.2")}), Record::array(),
       "No office location set yet. Set up now?", DailyItineraryViewController::kNoOfficeTag, 2},
      {"only office", Record::array(), Record::array({place("B", "2", "120.1", "30.2")}),
       "No home location set yet. Set up now?", DailyItineraryViewController::kNoHomeTag, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    script.on(path("Hesha_Daily_HomeOffinceRoad_Query"), FakeReply::json(placeReply(c.home)));
    script.on(path("Hesha_DailySetting_Query"), FakeReply::json(R"({"success":true,"result":{}})"));
    // Each case opens a fresh schedule, since the previous one was popped at the end of its
    // iteration.
    auto page = openSchedule();
    settle(page);
    // The first query answers the home list for both types: the office comes from its own.
    if (!c.office.empty()) {
      script.on(path("Hesha_Daily_HomeOffinceRoad_Query"), FakeReply::json(placeReply(c.office)));
      // Re-asks for type B alone, now answered with the office list.
      page->getMyHomeAndCompanyMsg("B");
      settle(page);
    }
    tapRow(*page->table(), 1);
    settle(page);
    // Row 1 is the trip home, so its query carries roadType "B".
    EXPECT_EQ(script.lastRequest().formValue("roadType"), "B") << "the trip home is asked for";
    // The trip's Delete is grey: no trip kept, and it does nothing.
    const size_t sent = script.requestCount();
    page->settingItinerar(DailyItineraryViewController::kDeleteTag);
    EXPECT_EQ(script.requestCount(), sent);
    ASSERT_TRUE(tapText("Settings"));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().back()->tag(), c.tag);
    EXPECT_EQ(alertTexts()[1], localized(c.message));
    // Button 0 accepts the offer and pushes the map picker.
    tapAlertButton(0);
    settleAnimations();
    auto picker = std::dynamic_pointer_cast<CommonMapViewController>(nav_->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->mode(), c.mode);
    // Pops back to the root so the next case starts from the root.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(CommuteTest, TheOverlayWaitsForBothPlacesAndTwoFailuresShowOneAlert) {
  FakeHttpServer script;
  useScript(script);
  logIn("1001");
  // Held, so the place queries stay unanswered until releaseAll.
  FakeReply held = FakeReply::json(placeReply(Record::array({place("A", "1", "120.1", "30.2")})));
  held.hold = true;
  script.on(path("Hesha_Daily_HomeOffinceRoad_Query"), held);
  script.on(path("Hesha_DailySetting_Query"),
            FakeReply::json(R"({"success":true,"result":{"tripType":"A","tripScheId":"3"}})"));
  auto page = openSchedule();
  // Both place queries share one path, so two held requests mean both the home and the office are
  // pending.
  ASSERT_TRUE(script.waitForHeld(2));
  // A trip's answer coming first does not take the overlay away from the places still on their way.
  page->getGoHomeOrJobMsg("A");
  // The trip answer is driven by hand while the places are held.
  ASSERT_TRUE(waitFor([&] { return page->trips().contains("A"); }));
  EXPECT_TRUE(page->isWaiting());
  // Once the held places are answered, settling shows no alert.
  script.releaseAll();
  settle(page);
  EXPECT_TRUE(alerts().empty());

  struct Case {
    const char* name;
    FakeReply reply;
    std::string message;
    int button;  // the one that leaves the page where it is
  } cases[] = {
      {"failures", FakeReply::of(500, "text/plain", ""), localized("Network failure. Please try later."), 0},
      {"lapsed login", FakeReply::json(R"({"json":{"success":false},"timeout":true,"RETDATA":[]})"),
       localized(std::string(ExamplesOfobjects::kLoginOutMessage)), 1},
  };
  // In both cases the home and office answers both fail, yet only one alert may appear.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    script.on(path("Hesha_Daily_HomeOffinceRoad_Query"), c.reply);
    // Re-runs the queries the way showing the page does.
    page->viewWillAppear(false);
    settle(page);
    ASSERT_EQ(alerts().size(), 1u) << "one alert for two answers";
    EXPECT_EQ(alertTexts()[1], c.message);
    // Dismissing with the case's button keeps the page for the next case.
    alerts().back()->dismissWithClickedButtonIndex(c.button, false);
    drain();
  }
}

TEST_F(CommuteTest, DeletingAPlaceOrATripAndLoggingOutForgetWhatTheyShould) {
  FakeHttpServer script;
  useScript(script);
  logIn("1001");
  script.on(path("Hesha_Daily_HomeOffinceRoad_Query"),
            FakeReply::json(placeReply(Record::array({place("A", "7", "120.1", "30.2", nullptr)}))));
  script.on(path("Hesha_DailySetting_Query"),
            FakeReply::json(R"({"success":true,"result":{"tripType":"A","tripScheId":"55","tripSche":"1111100"}})"));
  auto page = openSchedule();
  settle(page);
  // Stores an office key, so a home delete can be shown to leave the office's keys alone.
  setKeyValue("homelongitude", "120.18");

  // A place without a road shows province, city and district only.
  tapRow(*page->table(), 2);
  EXPECT_TRUE(sees("禾江省禾沙市湖西区"));

  struct Case {
    const char* name;
    FakeReply reply;
    const char* message;
    bool kept;
  } placeCases[] = {
      {"refused", FakeReply::json(R"({"success":0})"), "Delete failed.", true},
      {"failed", FakeReply::of(500, "text/plain", ""), "Network failure. Please try later.", true},
      {"confirmed", FakeReply::json(R"({"success":1})"), "Successfully removed.", false},
  };
  // The cases run in order: the refusal and the network failure keep the place, and only the
  // confirmed case removes it.
  for (auto& c : placeCases) {
    SCOPED_TRACE(c.name);
    script.on(path("Hesha_Daily_HomeOfficeMsgAddOrDelete"), c.reply);
    page->settingItinerar(DailyItineraryViewController::kDeleteTag);
    settle(page);
    auto sent = script.lastRequest();
    EXPECT_EQ(sent.formValue("coltRoadId"), "7");
    EXPECT_EQ(sent.formValue("roadType"), "A");
    EXPECT_EQ(sent.formValue("editType"), "del");
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alertTexts()[1], localized(c.message));
    tapAlertButton(0);
    EXPECT_EQ(page->places().contains("A"), c.kept);
    // The home is stored under the company keys, so those keys vanish exactly when place A does.
    EXPECT_EQ(keyValue("companylongitude").has_value(), c.kept);
  }
  EXPECT_EQ(keyValue("homelongitude"), "120.18") << "the office's keys stay";

  // A trip delete sends its kept id; the server's refusal keeps it.
  tapRow(*page->table(), 0);
  // The trip row must be unfolded so that the Delete tag targets the trip, not a place.
  settle(page);
  script.on(path("Hesha_Daily_PlanSaveOrDelet"), FakeReply::json(R"({"json":{"success":false}})"));
  page->settingItinerar(DailyItineraryViewController::kDeleteTag);
  settle(page);
  EXPECT_EQ(script.lastRequest().formValue("tripScheId"), "55");
  EXPECT_EQ(alertTexts()[1], DailyItineraryViewController::kTripDeleteRefusedText);
  tapAlertButton(0);
  EXPECT_TRUE(page->trips().contains("A"));
  script.on(path("Hesha_Daily_PlanSaveOrDelet"), FakeReply::json(R"({"json":{"success":true}})"));
  page->settingItinerar(DailyItineraryViewController::kDeleteTag);
  settle(page);
  EXPECT_EQ(alertTexts()[1], "Successfully removed.");
  tapAlertButton(0);
  EXPECT_FALSE(page->trips().contains("A"));

  // Logging out forgets all six keys, whether or not the schedule is open.
  storeHomeAndOffice();
  // The keys are set again just before the logout notice, and every one of them must be cleared.
  NotificationCenter::defaultCenter().post("NoticeLoginOut");
  for (const char* key : kPlaceKeys) EXPECT_FALSE(keyValue(key)) << key;
}

// ---- the set-up ----

TEST_F(CommuteTest, TheSetupShowsItsTripTimeAndWorkdays) {
  storeHomeAndOffice();
  // Trip 1 is going home. With no kept trip, the defaults are every day, 08:00 and no roads.
  auto setup = openSetup(1, bothPlaces(), nullptr);
  EXPECT_EQ(setup->title(), localized("Go home to set"));
  EXPECT_EQ(detailOf(setup, 0, 0), "My office") << "going home starts at the office";
  EXPECT_EQ(detailOf(setup, 0, 1), "My home");
  EXPECT_EQ(detailOf(setup, 1), "Every day");
  EXPECT_EQ(detailOf(setup, 2), "08:00");
  EXPECT_EQ(detailOf(setup, 3), "");
  // The home's point takes place A's latitude, 30.2415. The office's point gets the fixed name
  // "我的公司".
  EXPECT_FLOAT_EQ(setup->homePoi()["location"]["latitude"].get<double>(), 30.2415f);
  EXPECT_EQ(textOf(setup->officePoi(), "name"), "我的公司");

  struct Case {
    const char* mask;
    std::string text;
  } cases[] = {{"1111111", "Every day"},
               {"1010100", "Mon Wed Fri"},
               {"0000000", ""},
               {"1111100", "Mon Tue Wed Thu Fri"},
               {"0000001", "Sun"}};
  // The mask runs from Monday to Sunday. For example, "1010100" gives Mon Wed Fri, "0000001" gives
  // Sun, all seven give "Every day" and none gives "".
  for (auto& c : cases) EXPECT_EQ(LocationSetViewController::workdayTextOf(c.mask), c.text) << c.mask;
  platform::ui::setLanguage("zh-Hans");
  EXPECT_EQ(LocationSetViewController::workdayTextOf("1010100"), "周一周三周五") << "no space between Chinese names";
  // Switched back so the English texts below still match.
  platform::ui::setLanguage("en");

  // The time picker: Cancel keeps the time, OK shows the new one.
  setup->upTimePicker();
  // The picker must exist before its Cancel (noticeCtilClick) and OK (getSureTime) are driven.
  auto picker = setup->timePicker();
  ASSERT_TRUE(picker);
  setup->noticeCtilClick();
  EXPECT_EQ(detailOf(setup, 2), "08:00");
  setup->getSureTime("07:30");
  EXPECT_EQ(detailOf(setup, 2), "07:30");
}

TEST_F(CommuteTest, ARowsTitleShowsWholeBesideALongDetail) {
  storeHomeAndOffice();
  // The kept trip has four ticked roads and six workdays, so both details are long enough to need
  // shortening.
  const Record kept = {{"tripType", "A"},
                       {"tripSche", "1111110"},
                       {"startTime", "07:45"},
                       {"coltroads", Record::array({road("文一西路", "1"), road("古荡路", "1"), road("解放路", "1"),
                                                    road("中山北路", "1")})}};
  auto setup = openSetup(0, bothPlaces(), &kept);
  for (const char* language : {"zh-Hans", "en"}) {
    platform::ui::setLanguage(language);
    // Reloaded after the language switch so the cells rebuild their texts before they are
    // measured.
    setup->table()->reloadData();
    layout();
    // The roads on the way (four of them) and the workdays (six).
    for (int section : {3, 1}) {
      SCOPED_TRACE(std::string(language) + " section " + std::to_string(section));
      auto cell = setup->table()->cellForRowAtIndexPath({section, 0});
      ASSERT_TRUE(cell);
      cell->layoutIfNeeded();
      const auto& title = *cell->textLabel();
      const auto& detail = *cell->detailTextLabel();
      EXPECT_TRUE(showsWhole(title));
      EXPECT_TRUE(drawnInside(detail));
      // The title must end left of the detail's start, within 0.5.
      EXPECT_LE(title.frame().maxX(), detail.frame().minX() + 0.5) << "side by side";
    }
  }
  EXPECT_EQ(detailOf(setup, 3), "文一西路,古荡路,解放路,中山北路") << "the detail keeps its text, drawn shortened";
}

TEST_F(CommuteTest, TheChooserPostsItsMaskOnEveryPop) {
  storeHomeAndOffice();
  auto setup = openSetup(0, bothPlaces(), nullptr);
  struct Case {
    const char* name;
    const char* kept;        // the set-up's mask, handed over at the push
    const char* handedLate;  // a further mask handed to the chooser, if any
    std::vector<int> toggled;
    bool dragBack;
    const char* mask;
  } cases[] = {
      {"unchanged, back item", "1111111", nullptr, {}, false, "1111111"},
      {"Monday twice", "1111111", nullptr, {0, 0}, false, "1111111"},
      {"weekends off, drag-back pop", "1111111", nullptr, {5, 6}, true, "1111100"},
      {"every day off", "1111111", nullptr, {0, 1, 2, 3, 4, 5, 6}, true, "0000000"},
      {"a short mask reaches its days only", "1111100", "010", {}, false, "0101100"},
      {"a long mask gives the first seven", "1111100", "000000011", {}, false, "0000000"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Record trip = {{"tripSche", c.kept}};
    // Each case hands its own kept mask over before the push, so the cases do not inherit one
    // another's masks.
    setup->getDailyData(&trip);
    // "工作日" is the workdays row that pushes the chooser onto setupNav_.
    ASSERT_TRUE(tapText("工作日"));
    settleAnimations();
    auto chooser = std::dynamic_pointer_cast<DateSettingViewController>(setupNav_->topViewController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), "Choose date");
    EXPECT_EQ(chooser->mask(), c.kept);
    // A late mask overwrites only the days it has. For example, "010" on "1111100" gives
    // "0101100", and a nine-character mask gives its first seven days.
    if (c.handedLate) chooser->passDateSettingData(c.handedLate);
    // Each tap toggles a day, from row 0 (Monday) to row 6 (Sunday). Turning 5 and 6 off in
    // "1111111" gives "1111100".
    for (int day : c.toggled) tapRow(*chooser->table(), day);
    if (c.dragBack)
      setupNav_->popViewControllerAnimated(false);
    else
      chooser->backToFatherView();
    // Both the back item and a plain pop hand the mask back to the set-up.
    settleAnimations();
    EXPECT_EQ(setup->dateMask(), c.mask);
    EXPECT_EQ(detailOf(setup, 1), LocationSetViewController::workdayTextOf(c.mask));
  }
}

TEST_F(CommuteTest, RoadsMergeByNameAndTheMarkNeverOutlivesThePicking) {
  storeHomeAndOffice();
  Record kept = {{"coltroads", Record::array({road("站前路", "1")})}};
  // The route search is held forever, so each unfolding leaves one held request and the test
  // drives the answers.
  FakeHttpServer geo;  // never answers the route search: the test hands the plans over itself
  FakeReply never;
  never.hold = true;
  geo.on("/geo/route/transit", never);
  useFakeGeo(geo);
  auto setup = openSetup(1, bothPlaces(), &kept);
  // "PlaningListViewController" is built here as a PlanListStub, so "更多" lands on a screen that
  // only records its places.
  registerScreen("PlaningListViewController", [] { return std::make_shared<PlanListStub>(); });
  auto unfoldOrFold = [&] { tapRow(*setup->table(), 0, LocationSetViewController::kRoadSection); };

  // Unfolding searches the plans; none coming back hides the overlay, and the next unfolding asks again.
  unfoldOrFold();
  // The road section is unfolded and the overlay is up while the plans are searched.
  EXPECT_TRUE(setup->isRoadListUnfolded());
  EXPECT_TRUE(setup->isWaiting());
  // A plan-list notice with no payload means no plans, which hides the overlay.
  NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList);
  EXPECT_FALSE(setup->isWaiting());
  // Folding and unfolding again sends a second route search, since no plans were ever received.
  unfoldOrFold();
  unfoldOrFold();
  // Plans: their road look-up (no points here) answers at once; later unfoldings ask nothing.
  NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList, Record{{"longlat", {{"0", Record::object()}}}});
  // One plan whose longlat entry is empty needs no road look-up, so the overlay goes at once.
  EXPECT_FALSE(setup->isWaiting());
  // Once plans have come back, further unfoldings send no search, so the count below stays at two.
  unfoldOrFold();
  unfoldOrFold();
  EXPECT_TRUE(geo.waitForHeld(2));
  drain();
  EXPECT_EQ(geo.requestCount(), 2u);
  clock().advance(2);  // the failed search's short message goes
  EXPECT_EQ(namesOf(setup->roads()), (std::vector<std::string>{"站前路+"}));

  // Lists from any road look-up join at the front, unticked, each name once.
  postRoads(kNoticeRoloadNameList, Record::array({road("站前路"), road("秋涛路"), road("解放路")}));
  // Posting 站前路, 秋涛路 and 解放路 onto a ticked 站前路 gives 解放路, 秋涛路, 站前路+. The two new names land in
  // front, unticked, and 站前路 is kept once with its tick.
  EXPECT_EQ(namesOf(setup->roads()), (std::vector<std::string>{"解放路", "秋涛路", "站前路+"}));
  tapRow(*setup->table(), 2, LocationSetViewController::kRoadSection);
  // Row 2 is 站前路, so two taps untick it and tick it again.
  tapRow(*setup->table(), 2, LocationSetViewController::kRoadSection);
  EXPECT_EQ(namesOf(setup->roads()), (std::vector<std::string>{"解放路", "秋涛路", "站前路+"}))
      << "ticked and unticked";

  // "更多" opens the plan list from the trip's departure (going home: the office) with the mark at 2.
  ASSERT_TRUE(tapText(LocationSetViewController::kMoreText));
  // Going home starts at the office, so the plan list gets the office as start and home as end,
  // and the mark becomes kCommuteSetup.
  settleAnimations();
  auto planList = std::dynamic_pointer_cast<PlanListStub>(setupNav_->topViewController());
  ASSERT_TRUE(planList);
  EXPECT_EQ(textOf(planList->start, "name"), "我的公司");
  EXPECT_EQ(textOf(planList->end, "name"), "我的家");
  EXPECT_EQ(mark(), CollectionRoadTarget::kCommuteSetup);

  // Picked roads: a listed one is ticked, a new one is added ticked at the front, a ticked one stays.
  postRoads(kNoticeSelectRoloadName,
            Record::array({road("秋涛路"), road("中山路"), {{"roadName", "站前路"}, {"cityName", "别处"}}}));
  // 站前路 from another city is matched by name alone. It keeps its entry and city and stays ticked,
  // while 中山路 is added ticked at the front.
  EXPECT_EQ(namesOf(setup->roads()), (std::vector<std::string>{"中山路+", "解放路", "秋涛路+", "站前路+"}));
  EXPECT_EQ(textOf(setup->roads()[3], "cityName"), "禾沙市");
  // Finishing the pick clears the mark.
  EXPECT_EQ(mark(), 0);
  // After the pick, look-ups no longer reach the list.
  postRoads(kNoticeRoloadNameList, Record::array({road("新路")}));
  // With the mark at 0, look-up lists are ignored and the list keeps four roads.
  EXPECT_EQ(setup->roads().size(), 4u);
  // The detail joins only the ticked roads, in list order, so 解放路 is left out.
  EXPECT_EQ(detailOf(setup, 3), "中山路,秋涛路,站前路");

  // The mark goes back to 0 when the set-up shows again, is dismissed, or goes.
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(2);
  // Popping the plan list shows the set-up again, which clears the mark.
  setupNav_->popViewControllerAnimated(false);
  drain();
  EXPECT_EQ(mark(), 0) << "shown again";
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(2);
  setup->backToFatherView();
  settleAnimations();
  EXPECT_EQ(mark(), 0) << "dismissed";
  ExamplesOfobjects::isCanCommit()->setM_iMarkDailyIterary(2);
  // Releasing both references destroys the set-up, and its going clears the mark as well.
  setupNav_.reset();
  setup.reset();
  drain();
  EXPECT_EQ(mark(), 0) << "gone";
}

TEST_F(CommuteTest, RoadsTickedOnAChosenPlanComeBackTickedToTheSetupAndAreNotKeptAsFavourites) {
  // Runs end to end against the configured servers: the real plan list, plan details and road
  // picker.
  signIn("hesha", "hesha2024");
  storeHomeAndOffice();
  std::shared_ptr<CollectionRoadViewController> picker;
  // The picker is built through the registry, so the factory keeps the instance for the checks
  // below.
  registerScreen(CollectionRoadTarget::kClassName, [&picker] {
    picker = std::make_shared<CollectionRoadViewController>();
    return picker;
  });
  auto setup = openSetup(0, bothPlaces(), nullptr);
  tapRow(*setup->table(), 0, LocationSetViewController::kRoadSection);
  // A longer wait limit, because the route search goes to the configured geo service.
  ASSERT_TRUE(waitFor([&] { return !setup->isWaiting(); }, 30));

  // 更多 → the plan list from home to office → its first plan.
  ASSERT_TRUE(tapText(LocationSetViewController::kMoreText));
  settleAnimations();
  auto planList = std::dynamic_pointer_cast<PlaningListViewController>(setupNav_->topViewController());
  ASSERT_TRUE(planList) << "the plan list itself, not a stand-in";
  // Waits for the plan list's own search to fill its table before tapping the first plan.
  ASSERT_TRUE(waitFor([&] { return planList->table()->numberOfSections() > 0; }, 30));
  settleAnimations();
  auto firstPlan = planList->table()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(firstPlan);
  finger().tap(*firstPlan);
  settleAnimations();
  ASSERT_TRUE(std::dynamic_pointer_cast<PlanDetailsViewController>(setupNav_->topViewController()));

  // 收藏路段 → the picker lists the plan's roads; one is ticked and saved.
  ASSERT_TRUE(tapText(localized("收藏路段")));
  ASSERT_TRUE(picker);
  ASSERT_TRUE(waitFor([&] { return picker->table()->numberOfRowsInSection(0) > 0; }, 30));
  settleAnimations();
  auto road = picker->table()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(road);
  // Records the first listed road's name, so the set-up can be checked for it after the save.
  const std::string name = road->textLabel()->text();
  finger().tap(*road);
  ASSERT_TRUE(tapText("Save as favourite roads"));
  settleAnimations();

  // Back on the set-up with the road ticked; nothing was saved as a favourite road (which says so).
  EXPECT_EQ(setupNav_->topViewController(), setup);
  EXPECT_FALSE(picker->view()->superview()) << "the picker has closed";
  const auto names = namesOf(setup->roads());
  EXPECT_NE(std::find(names.begin(), names.end(), name + "+"), names.end()) << name;
  // The looked-up roads arrive unticked, so the detail names only the picked road.
  EXPECT_EQ(detailOf(setup, LocationSetViewController::kRoadSection), name) << "途径路段 names the ticked road";
  EXPECT_TRUE(alerts().empty()) << (alerts().empty() ? "" : alertTexts()[1]);
  // The completed pick leaves the mark at 0.
  EXPECT_EQ(mark(), 0);
}

TEST_F(CommuteTest, UnfoldingListsTheRoadsOfTheFirstPlanFromHomeToOffice) {
  storeHomeAndOffice();
  // Trip 1 with both places, and a search to the configured geo service.
  auto setup = openSetup(1, bothPlaces(), nullptr);
  tapRow(*setup->table(), 0, LocationSetViewController::kRoadSection);
  ASSERT_TRUE(waitFor([&] { return !setup->isWaiting(); }, 30));
  ASSERT_FALSE(setup->roads().empty());
  std::set<std::string> names;
  for (const auto& r : setup->roads()) {
    // The insert fails on a repeated name, which flags a road listed twice.
    EXPECT_TRUE(names.insert(textOf(r, "roadName", "")).second) << "each road once: " << r;
    EXPECT_NE(textOf(r, "favRoadIndex", "0"), "1") << "looked-up roads come unticked";
  }
  // The first road's name is visible in the unfolded list.
  EXPECT_TRUE(sees(textOf(setup->roads()[0], "roadName")));
}

TEST_F(CommuteTest, AFailedRouteSearchForTheRoadsHidesTheOverlayAndSaysSo) {
  storeHomeAndOffice();
  FakeHttpServer geo;
  useFakeGeo(geo);
  FakeReply dropped;
  // Dropped, so the route search fails at the transport level rather than with a reply.
  dropped.drop = true;
  geo.on("/geo/route/transit", dropped);
  auto setup = openSetup(0, bothPlaces(), nullptr);
  // However late the failure comes on a busy machine, and however long its message then stays.
  std::vector<std::string> told;
  // Records every shown message until the watcher is cleared below, so a late or lingering message
  // is still counted exactly once.
  platform::ui::watchShownMessages([&told](const platform::ui::ShownMessage& m) { told.push_back(m.message); });
  tapRow(*setup->table(), 0, LocationSetViewController::kRoadSection);
  EXPECT_TRUE(waitFor([&] { return !setup->isWaiting(); }, 30));
  settleSearches();
  drain();
  platform::ui::watchShownMessages({});
  // Exactly one message is shown, and the road list stays empty.
  EXPECT_EQ(told, std::vector<std::string>{"Network failure. Please try later."});
  EXPECT_TRUE(setup->roads().empty());
}

TEST_F(CommuteTest, SubmitSendsTheTickedRoadsAndNeedsBothPlaces) {
  signIn("hesha", "hesha2024");
  storeHomeAndOffice();
  // Fewer than two places: nothing is sent.
  auto setup = openSetup(1, Record{{"A", place("A", "1", "120.1", "30.2")}}, nullptr);
  // With only place A, the save alerts before any request and leaves the overlay off.
  setup->getDailyDataSaveResult();
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alertTexts()[1], "No home or office location found. Please set up.");
  tapAlertButton(0);
  EXPECT_FALSE(setup->isWaiting());
  // The first set-up is dismissed before a second one is opened with both places.
  setup->backToFatherView();
  settleAnimations();

  setup = openSetup(1, bothPlaces(), nullptr);
  // getDailyData(nullptr) clears any kept trip before the picked one is handed over.
  setup->getDailyData(nullptr);
  // An empty pick posted while the mark is 0 must change nothing.
  postRoads(kNoticeSelectRoloadName, Record::array());  // not observed: nothing
  Record picked = {{"tripSche", "1010100"},
                   {"startTime", "18:05"},
                   {"coltroads", Record::array({road("体育场路"), road("解放路")})}};
  // The handed-over roads come in ticked; only 解放路, untoggled below, is left out of the save.
  setup->getDailyData(&picked);
  setup->toggleRoad(1);  // 解放路 unticked
  ASSERT_TRUE(tapText("Submit"));
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Set up successfully!");
  tapAlertButton(0);

  Record trip;
  bool done = false;
  // Reads the saved trip back through the daily-setting query for type B, the trip of kind 1.
  Account::postRequestInfo({{"roadType", "B"}}, factory()->getLocalCfg()->getDailySettingQuery(),
                           [&](const Record& r, const platform::net::Error&) {
                             trip = r["result"];
                             done = true;
                           });
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(trip["tripSche"], "1010100");
  EXPECT_EQ(trip["startTime"], "18:05");
  // Only 体育场路 is saved, and it comes back ticked.
  EXPECT_EQ(namesOf(trip["coltroads"]), (std::vector<std::string>{"体育场路+"}));

  // None ticked: an empty list; a refused save says so.
  setup->toggleRoad(0);
  // With the last road unticked, the save goes to a script that refuses it, so the request's form
  // fields can be read.
  FakeHttpServer script;
  useScript(script);
  script.on(path("Hesha_Daily_PlanSaveOrDelet"), FakeReply::json(R"({"json":{"success":false}})"));
  setup->getDailyDataSaveResult();
  ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
  EXPECT_EQ(alertTexts()[1], "Set up failed!");
  // No ticked roads are sent as the text "[]". Trip 1 maps to tripType "B", and a new trip is an
  // "add".
  EXPECT_EQ(script.lastRequest().formValue("coltroads"), "[]");
  EXPECT_EQ(script.lastRequest().formValue("tripType"), "B");
  EXPECT_EQ(script.lastRequest().formValue("editType"), "add");
  tapAlertButton(0);
}

TEST_F(CommuteTest, TheKeyboardMovesTheSetupAndPutsItBackWhereItWas) {
  storeHomeAndOffice();
  // Sets the keyboard height before opening, so the raise has a known height.
  window()->setKeyboardHeight(platform::ui::Window::kPhoneKeyboardHeight);
  auto setup = openSetup(0, bothPlaces(), nullptr);
  const auto before = setup->view()->frame();
  platform::ui::postKeyboardChange(true);
  // A second show while already raised must not record the raised frame as the one to return to.
  platform::ui::postKeyboardChange(true);  // focus moved on: still one frame to go back to
  clock().advance(1);
  // The 320 x 568 window is the tall (640 x 1136 pixel) screen.
  EXPECT_EQ(setup->view()->frame().y(), 470 - before.height());
  // The raise moves the view so its bottom sits at y 470. Hiding then restores the exact frame
  // from before the first show.
  platform::ui::postKeyboardChange(false);
  clock().advance(1);
  EXPECT_EQ(setup->view()->frame(), before);
}

}  // namespace
}  // namespace hesha::test
