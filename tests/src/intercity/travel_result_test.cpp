// The intercity results: city names cut and turned into codes, the three
// tabs asked when shown empty, a tab switch that cancels only this screen's
// request, and what the rows show; on the stand-in server or a scripted fake.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/TrainDetailViewController.h"
#include "src/intercity/TravelResultViewController.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::ui::IndexPath;

// Builds a successful reply whose list under key holds count copies of item. For example,
// listOf("dataList", 3, kTrain) gives success 1 and a three-element dataList, which the switch
// test expects to show as four sections: three rows plus the summary.
Record listOf(const char* key, int count, const Record& item) {
  Record list = Record::array();
  for (int i = 0; i < count; ++i) list.push_back(item);
  return {{"success", 1}, {key, list}};
}
// One train record, also copied and trimmed in the rows test to check that missing or null fields
// give blank labels.
const Record kTrain = {{"trainNo", "G7"},       {"stPlace", "禾沙"}, {"stTime", "08:00"},
                       {"edPlace", "上海虹桥"}, {"edTime", "09:30"}, {"dura", "01:30"}};
const Record kFlight = {{"fightId", "HS801"},
                        {"startTime", "08:00"},
                        {"endTime", "10:10"},
                        {"startPlace", "禾沙机场T1"},
                        {"endPlace", "浦东机场T2"}};
// One coach record; its ticketPrice of 25 is expected to show as "￥25", and a copy with a null
// price as "￥" alone.
const Record kCoach = {{"startTime", "07:30"},     {"startStation", "禾沙汽车站"},
                       {"endStation", "上海南站"}, {"busType", "大型高一"},
                       {"busNo", "K12"},           {"ticketPrice", 25}};

// Each test starts with the intercity screens registered; TearDown clears any city rows reader a
// test installed, so later tests read the default rows.
class TravelResultTest : public hesha::test::IntercityTest {
 protected:
  void SetUp() override {
    IntercityTest::SetUp();
    // Registration must come before open(), which creates the screen by class name through
    // ScreenRegistry.
    registerIntercityScreens();
  }
  void TearDown() override {
    // Resets the hook set in TheLaterRowOfADuplicateNameGivesTheCode; without this, its OLD and
    // NEW rows would reach later tests.
    CityListViewController::setCityRowsReader(nullptr);
    IntercityTest::TearDown();
  }
  // Creates the results screen by name, sets only the non-empty cities through TravelResultTarget,
  // then pushes it. An empty string leaves that city unset, which the not-found cases rely on. If
  // creation fails, a null pointer comes back after the failed expectation.
  std::shared_ptr<TravelResultViewController> open(const std::string& start, const std::string& end) {
    auto screen = std::dynamic_pointer_cast<TravelResultViewController>(
        ScreenRegistry::shared().create(TravelResultTarget::kClassName));
    EXPECT_TRUE(screen) << "the trip planner opens it by name";
    if (!screen) return screen;
    TravelResultTarget& target = *screen;
    if (!start.empty()) target.setStartCity(start);
    if (!end.empty()) target.setEndCity(end);
    return push(screen);
  }
  // The tab buttons carry tags 300 + index: 300 trains, 301 flights, 302 coaches.
  CustommButton& tab(TravelResultViewController& screen, int index) {
    return dynamic_cast<CustommButton&>(*screen.btnBgView->viewWithTag(300 + index));
  }
  // The tap only queues work: drain runs it, and layout refreshes frames so later checks of marks
  // and centres see the switched tab.
  void switchTo(TravelResultViewController& screen, int index) {
    finger().tap(tab(screen, index));
    drain();
    layout();
  }
  // Registers a JSON reply for the method's path; with hold set, the server keeps the reply back
  // until releaseAll, which keeps a request in flight.
  void script(FakeHttpServer& fake, const std::optional<std::string>& method, const Record& reply, bool hold = false) {
    auto r = FakeReply::json(reply.dump());
    r.hold = hold;
    fake.on(fakePath(method), r);
  }
  // Counts requests by path so a test can tell whether a tab asked again; each comparison adds 0
  // or 1.
  size_t requestsTo(FakeHttpServer& fake, const std::optional<std::string>& method) {
    size_t n = 0;
    for (const auto& r : fake.requests()) n += r.path == fakePath(method);
    return n;
  }
  // The second alert text is taken as the message; an empty string comes back when fewer than two
  // texts are shown.
  std::string alertMessage() {
    auto texts = alertTexts();
    return texts.size() > 1 ? texts[1] : "";
  }
  // Reads row 0 of a section. On trains and flights, section 0 is the summary: its text is the
  // route and its detail the count, such as "共3班" for three trains.
  std::string cellText(TravelResultViewController& screen, int section, bool detail = false) {
    auto cell = screen.cellForRowAtIndexPath(*screen.m_pListMethodTable, {section, 0});
    if (!cell) return "";
    return detail ? cell->detailTextLabel()->text() : cell->textLabel()->text();
  }
};

// Without useFakeServer, the environment's default server answers. Each tab must load at least its
// minimum (3 trains, 2 flights, 4 coaches) with no alert.
TEST_F(TravelResultTest, ATripBetweenTwoCitiesShowsTodaysTrainsFlightsAndCoaches) {
  auto screen = open("禾沙市", "上海市");
  settle(*screen);
  EXPECT_EQ(screen->navigationItem().title(), "查询结果");
  EXPECT_TRUE(screen->GMapView->isHidden());
  EXPECT_EQ(screen->GMapView->pendingTileCount(), 0u) << "the hidden map draws nothing";
  EXPECT_TRUE(alerts().empty());

  struct Tab {
    int index;
    size_t minimum;
  };
  for (auto [index, minimum] : {Tab{0, 3}, Tab{1, 2}, Tab{2, 4}}) {
    // Tab 0 is shown on open, so only the other tabs need a switch.
    if (index > 0) switchTo(*screen, index);
    settle(*screen);
    EXPECT_TRUE(alerts().empty()) << index;
    const size_t count = screen->records(index).size();
    EXPECT_GE(count, minimum) << index;
    const int sections = screen->m_pListMethodTable->numberOfSections();
    // Coaches get one section per record. Trains and flights add a summary section 0, so 3 trains
    // give 4 sections.
    if (index == 2) {
      EXPECT_EQ(sections, int(count)) << "coaches have no summary";
      continue;
    }
    EXPECT_EQ(sections, int(count) + 1);
    // The summary uses the cut names: "禾沙市" and "上海市" become "禾沙到上海".
    EXPECT_EQ(cellText(*screen, 0), "禾沙到上海");
    EXPECT_EQ(cellText(*screen, 0, true), "共" + std::to_string(count) + "班");
  }
}

TEST_F(TravelResultTest, NamesAreCutBeforeTheirFirstCityMarkAndUnknownOnesAskNothing) {
  // cutCityName keeps the text before the first "市". A name without "市" is kept whole, and a name
  // starting with it becomes empty, which counts as unknown.
  EXPECT_EQ(TravelResultViewController::cutCityName("禾沙市"), "禾沙");
  EXPECT_EQ(TravelResultViewController::cutCityName("禾沙"), "禾沙");
  EXPECT_EQ(TravelResultViewController::cutCityName("市中心"), "");
  EXPECT_EQ(TravelResultViewController::cutCityName("(null)"), "(null)");

  FakeHttpServer fake;
  useFakeServer(fake);
  script(fake, appConfig().getTrainTicketQuery(), listOf("dataList", 1, kTrain));
  script(fake, appConfig().getAirQueryFlightQuery(), listOf("flightDynamicVoList", 1, kFlight));
  script(fake, appConfig().getFindDistanceBusQuery(), listOf("longDistanceBusDTOList", 1, kCoach));
  // A start without "市" still resolves. Only the train tab's request goes out, because the other
  // tabs ask only when shown.
  auto whole = open("禾沙", "上海市");
  settle(*whole);
  ASSERT_EQ(fake.requestCount(), 1u);
  // The form carries city codes rather than names, plus today's date.
  EXPECT_EQ(fake.lastRequest().formValue("fromStation"), "HSQ");
  EXPECT_EQ(fake.lastRequest().formValue("toStation"), "SHH");
  EXPECT_EQ(fake.lastRequest().formValue("queryDate"), kToday);

  struct Case {
    const char* start;
    const char* end;
  };
  // Three pairs that the screen does not turn into two codes: a name cut to empty, an unset end,
  // and "null".
  for (auto [start, end] : {Case{"市中心", "上海市"}, Case{"禾沙市", ""}, Case{"null", "上海"}}) {
    auto screen = open(start, end);
    for (int index : {0, 1, 2}) {
      if (index > 0) switchTo(*screen, index);
      // Each tab, shown empty, gives the not-found alert at once instead of waiting on a request.
      EXPECT_EQ(alertMessage(), TravelResultViewController::kNotFoundText) << start << " " << end << " " << index;
      tapAlertButton(0);
      EXPECT_FALSE(screen->isWaiting());
      EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 0);
    }
    // Shown again, the empty tab looks again.
    switchTo(*screen, 0);
    EXPECT_EQ(alertMessage(), TravelResultViewController::kNotFoundText);
    tapAlertButton(0);
  }
  // The single train request from the resolved pair is still the only one sent.
  EXPECT_EQ(fake.requestCount(), 1u) << "no request without both cities";
}

TEST_F(TravelResultTest, TheLaterRowOfADuplicateNameGivesTheCode) {
  // The reader hook supplies the city rows; with 禾沙 listed twice, the later row's code, NEW, is
  // the one sent.
  CityListViewController::setCityRowsReader([](const std::string&) -> std::optional<Record> {
    return Record{{{"CITY_NAME", "禾沙"}, {"CITY_CODE", "OLD"}},
                  {{"CITY_NAME", "上海"}, {"CITY_CODE", "SHH"}},
                  {{"CITY_NAME", "禾沙"}, {"CITY_CODE", "NEW"}}};
  });
  FakeHttpServer fake;
  useFakeServer(fake);
  script(fake, appConfig().getTrainTicketQuery(), listOf("dataList", 1, kTrain));
  auto screen = open("禾沙市", "上海市");
  settle(*screen);
  EXPECT_EQ(fake.lastRequest().formValue("fromStation"), "NEW");
}

TEST_F(TravelResultTest, ASwitchCancelsOnlyThisScreensRequestSilentlyAndAsksOnlyAnEmptyTab) {
  FakeHttpServer fake;
  useFakeServer(fake);
  const auto trains = appConfig().getTrainTicketQuery();
  const auto flights = appConfig().getAirQueryFlightQuery();
  const auto other = appConfig().getAirQueryCoachQuery();
  // Trains and the unrelated coach query are held so both stay in flight, while flights answer at
  // once.
  script(fake, trains, listOf("dataList", 3, kTrain), true);
  script(fake, flights, listOf("flightDynamicVoList", 2, kFlight));
  script(fake, other, {{"success", 1}}, true);
  // A request made outside the screen; its completion is recorded to show that a tab switch does
  // not cancel it.
  auto otherError = std::make_shared<std::optional<platform::net::Error>>();
  Account::postRequestInfo(Record::object(), other,
                           [otherError](const Record&, const platform::net::Error& error) { *otherError = error; });
  auto screen = open("禾沙市", "上海市");
  // Two held requests: the outside one and the train tab's.
  ASSERT_TRUE(fake.waitForHeld(2));
  EXPECT_TRUE(screen->isWaiting());

  // Tapping the tab already shown neither asks again nor stops the wait.
  finger().tap(tab(*screen, 0));
  EXPECT_EQ(requestsTo(fake, trains), 1u) << "the current tab's button does nothing";
  EXPECT_TRUE(screen->isWaiting());

  // The switch cancels the pending train request without an alert and loads flights: 2 flights
  // plus the summary give 3 sections.
  switchTo(*screen, 1);
  settle(*screen);
  EXPECT_TRUE(alerts().empty()) << "a cancelled request says nothing";
  EXPECT_EQ(screen->m_iLineMark, 1);
  EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 3);
  EXPECT_EQ(cellText(*screen, 0, true), "共2班");
  // The shown tab has no mark and full alpha; the other tabs keep a mark and are dimmed to 0.6.
  // The underline label centres under the shown tab.
  EXPECT_FALSE(tab(*screen, 1).m_pMark);
  EXPECT_TRUE(tab(*screen, 0).m_pMark);
  EXPECT_EQ(tab(*screen, 0).alpha(), 0.6);
  EXPECT_EQ(tab(*screen, 1).alpha(), 1);
  EXPECT_DOUBLE_EQ(screen->m_pLineLab->center().x, tab(*screen, 1).center().x);
  EXPECT_FALSE(*otherError) << "another screen's request goes on";

  // Releasing the held replies lets the outside request finish ok. The train reply arrives after
  // its cancel and must not fill tab 0.
  fake.releaseAll();
  ASSERT_TRUE(waitFor([&] { return otherError->has_value(); }));
  EXPECT_TRUE((*otherError)->ok());
  drain();
  EXPECT_TRUE(screen->records(0).empty()) << "the late train reply is dropped";

  // Trains now answer at once; since tab 0 stayed empty, showing it sends a second request.
  script(fake, trains, listOf("dataList", 3, kTrain));
  switchTo(*screen, 0);
  settle(*screen);
  EXPECT_EQ(requestsTo(fake, trains), 2u) << "the emptied tab asks again";
  EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 4);
  EXPECT_EQ(cellText(*screen, 0), "禾沙到上海");
  EXPECT_EQ(cellText(*screen, 0, true), "共3班");
  // Flights already hold records, so showing them again neither asks nor waits.
  switchTo(*screen, 1);
  EXPECT_FALSE(screen->isWaiting());
  EXPECT_EQ(requestsTo(fake, flights), 1u) << "flights came, so they are not asked again";
  EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 3);
}

TEST_F(TravelResultTest, RefusalsAndFailuresLeaveTheTabEmptyWithTheirAlert) {
  FakeHttpServer fake;
  useFakeServer(fake);
  // A refusal (success 0) shows its own message. A 500 reply and a reply without success both show
  // the localized connection-lost text.
  script(fake, appConfig().getTrainTicketQuery(), {{"success", 0}, {"message", "暂无该区间车次"}});
  fake.on(fakePath(appConfig().getAirQueryFlightQuery()), FakeReply::of(500, "text/plain", "down"));
  script(fake, appConfig().getFindDistanceBusQuery(), Record::object());
  auto screen = open("禾沙市", "上海市");
  settle(*screen);
  EXPECT_EQ(alertMessage(), "暂无该区间车次");
  // A refused tab keeps zero sections, so no "共0班" summary appears.
  EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 0) << "no summary row";
  tapAlertButton(0);
  for (int index : {1, 2}) {
    switchTo(*screen, index);
    settle(*screen);
    EXPECT_EQ(alertMessage(), platform::ui::localized(Account::kConnectionLostText)) << index;
    EXPECT_EQ(screen->m_pListMethodTable->numberOfSections(), 0) << index;
    tapAlertButton(0);
  }
}

TEST_F(TravelResultTest, RowsShowTheirRecordsAndATrainOpensItsDetails) {
  FakeHttpServer fake;
  useFakeServer(fake);
  // A second train has no dura and a null edTime; both labels must show empty text rather than
  // fail.
  Record partial = kTrain;
  partial.erase("dura");
  partial["edTime"] = nullptr;
  Record trains = listOf("dataList", 1, kTrain);
  trains["dataList"].push_back(partial);
  Record coaches = listOf("longDistanceBusDTOList", 1, kCoach);
  Record free = kCoach;
  free["ticketPrice"] = nullptr;
  coaches["longDistanceBusDTOList"].push_back(free);
  script(fake, appConfig().getTrainTicketQuery(), trains);
  script(fake, appConfig().getFindDistanceBusQuery(), coaches);
  auto screen = open("禾沙市", "上海市");
  settle(*screen);
  auto& table = *screen->m_pListMethodTable;
  // The summary row is 44 high and train rows are 100 high.
  EXPECT_EQ(screen->heightForRowAtIndexPath(table, {0, 0}), 44);
  EXPECT_EQ(screen->heightForRowAtIndexPath(table, {1, 0}), 100);
  // Section 2 is the second, partial train, because section 0 is the summary.
  auto train = std::dynamic_pointer_cast<TrainRusultCell>(screen->cellForRowAtIndexPath(table, {2, 0}));
  ASSERT_TRUE(train);
  EXPECT_EQ(train->trainNoLab->text(), "G7");
  EXPECT_EQ(train->stPlaceLab->text(), "禾沙");
  EXPECT_EQ(train->duraLab->text(), "");
  EXPECT_EQ(train->edTimeLab->text(), "");

  // Selecting the summary pushes nothing, while a train row pushes TrainDetailViewController.
  screen->didSelectRowAtIndexPath(table, {0, 0});
  EXPECT_EQ(nav_->topViewController(), screen) << "the summary opens nothing";
  screen->didSelectRowAtIndexPath(table, {1, 0});
  EXPECT_TRUE(std::dynamic_pointer_cast<TrainDetailViewController>(nav_->topViewController()));
  nav_->popViewControllerAnimated(false);
  layout();

  switchTo(*screen, 2);
  settle(*screen);
  // Two coaches give two sections with no summary. Rows are 53 high, the first header is 10, and
  // later headers are 0.01.
  EXPECT_EQ(table.numberOfSections(), 2);
  EXPECT_EQ(screen->heightForRowAtIndexPath(table, {0, 0}), 53);
  EXPECT_EQ(screen->heightForHeaderInSection(table, 0), 10);
  EXPECT_EQ(screen->heightForHeaderInSection(table, 1), 0.01);
  auto paid = std::dynamic_pointer_cast<BusRusultCell>(screen->cellForRowAtIndexPath(table, {0, 0}));
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->ticketPriceLab->text(), "￥25");
  EXPECT_EQ(paid->busNoLab->text(), "K12");
  auto unpriced = std::dynamic_pointer_cast<BusRusultCell>(screen->cellForRowAtIndexPath(table, {1, 0}));
  // A null price leaves only the currency sign.
  EXPECT_EQ(unpriced->ticketPriceLab->text(), "￥");
  screen->didSelectRowAtIndexPath(table, {0, 0});
  EXPECT_EQ(nav_->topViewController(), screen) << "a coach opens nothing";
}

}  // namespace
