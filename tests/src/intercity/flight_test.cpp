// The flight home and its three tabs — the schedule query with its flight
// list, the airport board, the airport coaches with their details — on the
// stand-in server or a scripted fake, driven as a user would.
#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_item.h"
#include "src/Network/Account.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirSearcListViewController.h"
#include "src/intercity/AirportBusViewController.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/FlightDynamicsViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::ui::IndexPath;

// Builds a schedule reply of count flights named HS800, HS801 and so on, all on the HES to BJS
// route at the same times, with the success flag given as text. flights(2) yields HS800 and HS801.
Record flights(int count, const std::string& success = "1") {
  Record list = Record::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"fightId", "HS" + std::to_string(800 + i)},
                    {"startTime", "08:00"},
                    {"endTime", "10:10"},
                    {"startPlace", "禾沙机场T1"},
                    {"endPlace", "首都机场T3"},
                    {"startCity", "HES"},
                    {"endCity", "BJS"}});
  return {{"success", success}, {"flightDynamicVoList", list}};
}

// Builds one board entry with an empty note and a null reason, so those detail lines show bare
// labels. stopSta is set only when withStop is true, which is what fills the stop line.
Record boardFlight(const std::string& no, bool withStop) {
  Record f = {{"fightId", no},      {"airlineName", "禾江航空"}, {"startCity", "北京"}, {"endCity", "广州"},
              {"endTime", "09:30"}, {"realEndTime", "09:45"},    {"status", "延误"},    {"note", ""},
              {"reason", nullptr}};
  if (withStop) f["stopSta"] = "武汉";
  return f;
}

class FlightTest : public hesha::test::IntercityTest {
 protected:
  // Binds a JSON reply to the method's path under /hesha/; an unset method maps to the bare
  // /hesha/ path.
  void script(FakeHttpServer& fake, const std::optional<std::string>& method, const Record& reply) {
    fake.on(fakePath(method), FakeReply::json(reply.dump()));
  }
  // The alert's second text is taken as its message. Fewer than two texts, including no alert at
  // all, gives an empty string.
  std::string alertMessage() {
    auto texts = alertTexts();
    return texts.size() > 1 ? texts[1] : "";
  }
  // The picker the screen pushed: a row of it chosen, or back without a pick.
  void pick(std::optional<IndexPath> choice) {
    // The clock is advanced one second before the top controller is read and again after the pick,
    // so that the push and the pop that follow the clock have taken place.
    clock().advance(1);
    auto picker = std::dynamic_pointer_cast<CityListViewController>(nav_->topViewController());
    ASSERT_TRUE(picker);
    layout();
    // A pick calls the table delegate at the given section and row. nullopt pops instead, which is
    // a back without a pick.
    if (choice)
      picker->didSelectRowAtIndexPath(*picker->m_pCityTable, *choice);
    else
      nav_->popViewControllerAnimated(false);
    clock().advance(1);
    layout();
  }
};

TEST_F(FlightTest, TheFlightHomeHasThreeTabsAndItsBackLeavesTheWholeHome) {
  auto home = push(std::make_shared<AirQueryRootViewController>());
  // The flight home hides the main navigation bar while it is on top.
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  ASSERT_EQ(home->viewControllers().size(), 3u);
  struct Tab {
    const char* title;
    const char* image;
  };
  // The expected title and image name of each tab, in tab order.
  const Tab tabs[] = {{"航班时刻", "airQuery_tab10"}, {"航班动态", "airQuery_tab20"}, {"机场大巴", "airQuery_tab30"}};
  // What the bar draws: each button's item.
  const auto& buttons = home->tabBar()->buttons();
  ASSERT_EQ(buttons.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::ui::NavigationController>(home->viewControllers()[i]));
    auto item = buttons[i]->item();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), tabs[i].title);
    EXPECT_EQ(item->image(), platform::render::imageNamed(tabs[i].image));
    // Checking that the image is non-null keeps the equality above from passing with two missing
    // images.
    EXPECT_TRUE(item->image());
    EXPECT_TRUE(item->selectedImage());
    EXPECT_EQ(item->selectedTitleColor(), platform::base::Color::rgba(22, 75, 218));
  }
  EXPECT_EQ(home->selectedIndex(), 0);
  auto schedule = std::dynamic_pointer_cast<FlightDynamicsViewController>(
      std::dynamic_pointer_cast<platform::ui::NavigationController>(home->viewControllers()[0])->topViewController());
  ASSERT_TRUE(schedule);

  // A page a tab opens covers the whole frame, with the main bar.
  schedule->didSelectRowAtIndexPath(*schedule->m_pAirTimeTable, {0, 1});
  clock().advance(1);
  EXPECT_TRUE(std::dynamic_pointer_cast<CityListViewController>(nav_->topViewController()));
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  nav_->popViewControllerAnimated(false);
  EXPECT_TRUE(nav_->isNavigationBarHidden());

  home->setSelectedIndex(1);
  layout();
  auto board = std::dynamic_pointer_cast<AirQueryViewController>(
      std::dynamic_pointer_cast<platform::ui::NavigationController>(home->viewControllers()[1])->topViewController());
  ASSERT_TRUE(board);
  // backHome from inside a tab pops the whole home, leaving only the root with the bar shown.
  board->backHome();
  clock().advance(1);
  EXPECT_EQ(nav_->viewControllers().size(), 1u) << "the whole flight home goes";
  EXPECT_FALSE(nav_->isNavigationBarHidden());
}

TEST_F(FlightTest, TheScheduleSendsTheFormsCitiesAndTheServerDateAndOpensTheList) {
  FakeHttpServer fake;
  useFakeServer(fake);
  // The server date is set a day before the clock's 10th; the form shows and sends this server
  // date.
  appConfig().setServeTime("2026-03-09");
  auto form = push(std::make_shared<FlightDynamicsViewController>());
  EXPECT_TRUE(sees("禾沙"));
  EXPECT_TRUE(sees("选择到达城市"));
  EXPECT_TRUE(sees("2026-03-09 星期一")) << "the date that is sent";
  // With no arrival city, the query alerts and sends nothing.
  tapText("查询");
  EXPECT_EQ(alertMessage(), "请选择到达城市");
  EXPECT_EQ(fake.requestCount(), 0u);
  tapAlertButton(0);

  form->didSelectRowAtIndexPath(*form->m_pAirTimeTable, {0, 1});
  pick(IndexPath{1, 1});  // 北京
  form->didSelectRowAtIndexPath(*form->m_pAirTimeTable, {0, 1});
  pick(std::nullopt);  // back without a pick: 北京 stays
  EXPECT_TRUE(sees("北京"));

  // A reply with success "0" and no flights raises the no-flights alert and opens no list.
  script(fake, appConfig().getAirQueryFlightQuery(), flights(0, "0"));
  tapText("查询");
  settle(*form);
  EXPECT_EQ(alertMessage(), "暂无航班信息");
  tapAlertButton(0);

  script(fake, appConfig().getAirQueryFlightQuery(), flights(2, "1"));  // "1" as text counts
  tapText("查询");
  settle(*form);
  // The request carries the city codes HES and BJS rather than their names, together with the
  // server date.
  const auto sent = fake.lastRequest();
  EXPECT_EQ(sent.formValue("startCity"), "HES");
  EXPECT_EQ(sent.formValue("endCity"), "BJS");
  EXPECT_EQ(sent.formValue("date"), "2026-03-09");
  clock().advance(1);
  auto list = std::dynamic_pointer_cast<AirSearcListViewController>(nav_->topViewController());
  ASSERT_TRUE(list);
  layout();
  // The route text joins the two names with '-' and pads the result with 21 spaces.
  EXPECT_EQ(list->routeText(), "禾沙-北京" + std::string(21, ' '));
  EXPECT_TRUE(sees("共2个航班"));
  EXPECT_TRUE(sees("HS801"));
  EXPECT_TRUE(sees("首都机场T3"));

  // A picked day is shown and sent.
  nav_->popViewControllerAnimated(false);
  // Row 4 of the date wheel shows 2026-03-14, which is the clock's 10th plus 4 and not the
  // server's 9th plus 4. sureDataPicker confirms the choice.
  form->timeClick();
  form->datePicker()->didSelectRow(*form->datePicker()->m_pDatePicker, 4, 0);
  form->datePicker()->sureDataPicker();
  layout();
  EXPECT_TRUE(sees("2026-03-14 星期六"));
  tapText("查询");
  settle(*form);
  EXPECT_EQ(fake.lastRequest().formValue("date"), "2026-03-14");
  clock().advance(1);
  list = std::dynamic_pointer_cast<AirSearcListViewController>(nav_->topViewController());
  ASSERT_TRUE(list);
  // The list opened for a picked day has that same row 4 chosen in its day strip.
  EXPECT_EQ(list->m_pCustommSelectDate->selectIndex->row, 4);
}

// The flight schedule and the train enquiry: a search from a city to that
// same city is not sent, whichever way the city came into the form.
TEST_F(FlightTest, BothFormsSendNoSearchFromACityToItself) {
  struct Case {
    const char* what;
    bool train;
    std::optional<IndexPath> from;  // a popular city picked; none: the form's own departure
    IndexPath to;
    bool refused;
  };
  // Refused cases take the same city on both ends: from the form's own departure, or picked twice.
  const Case cases[] = {
      {"flights, 禾沙 as the form opens to 禾沙", false, std::nullopt, {1, 0}, true},
      {"flights, 北京 to 北京", false, IndexPath{1, 1}, {1, 1}, true},
      {"flights, 禾沙 to 北京", false, std::nullopt, {1, 1}, false},
      {"trains, 上海 to 上海", true, IndexPath{1, 2}, {1, 2}, true},
      {"trains, 禾沙 to 上海", true, IndexPath{1, 0}, {1, 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<FlightDynamicsViewController> flights;
    std::shared_ptr<TrainEnquiryViewController> trains;
    // The row of a form's city: the flight form's rows, the train form's sections.
    auto openPicker = [&](int end) {
      if (trains)
        trains->didSelectRowAtIndexPath(*trains->m_pTrainEnquiryTable, {end, 0});
      else
        flights->didSelectRowAtIndexPath(*flights->m_pAirTimeTable, {0, end});
    };
    if (c.train) {
      trains = push(std::make_shared<TrainEnquiryViewController>());
      // The train form is settled right after its push, to wait out any request it makes when it
      // opens.
      settle(*trains);
    } else {
      flights = push(std::make_shared<FlightDynamicsViewController>());
    }
    if (c.from) {
      openPicker(0);
      pick(*c.from);
    }
    openPicker(1);
    pick(c.to);
    // The stack depth is recorded before the tap, so a results screen pushed by a fast reply still
    // counts as sent.
    const std::size_t depth = nav_->viewControllers().size();
    if (trains)
      finger().tap(*trains->m_pSearchButton);
    else
      tapText("查询");
    // Sent: still waiting, or its reply (on a quick loopback server, delivered
    // as the tap's turn of the loop ends) has already opened the results.
    const bool waiting = trains ? trains->isWaiting() : flights->isWaiting();
    const bool sent = waiting || nav_->viewControllers().size() > depth;
    if (c.refused) {
      EXPECT_EQ(alertMessage(), "起点和终点相同，请重新选择！");
      EXPECT_FALSE(sent) << "nothing sent";
      tapAlertButton(0);
    } else {
      // An empty alertTexts means no alert was raised.
      EXPECT_TRUE(alertTexts().empty());
      EXPECT_TRUE(sent) << "the search is sent";
      if (trains)
        settle(*trains);
      else
        settle(*flights);
    }
    // Each case pops back to the root and drains, so the next case starts on a fresh form.
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

TEST_F(FlightTest, ListDayChangesAskForTheFormsRouteAndAnEmptyDayEmptiesAndAlerts) {
  FakeHttpServer fake;
  useFakeServer(fake);
  auto list = std::make_shared<AirSearcListViewController>();
  // Three flights on 禾沙 to 北京 give 4 sections, one more than the number of flights.
  list->getAirListData(flights(3), {"禾沙", "HES", "hs"}, {"北京", "BJS", "bj"});
  push(list);
  EXPECT_EQ(list->m_pAirSearchListTable->numberOfSections(), 4);
  auto strip = list->m_pCustommSelectDate;
  EXPECT_EQ(strip->m_iTimeDay, 15);

  // An HTTP 500 raises the network alert and leaves the three flights in place.
  fake.on(fakePath(appConfig().getAirQueryFlightQuery()), FakeReply::of(500, "text/plain", "down"));
  // Strip row 2 asks for 10 + 2, 2026-03-12.
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 2});
  settle(*list);
  EXPECT_EQ(alertMessage(), "网络异常，与服务器的连接已断开。");
  EXPECT_EQ(list->flightCount(), 3) << "a network failure keeps the list";
  tapAlertButton(0);

  // success given as the number 0 with no flights empties the table to its one extra section and
  // shows a count of 0.
  script(fake, appConfig().getAirQueryFlightQuery(), {{"success", 0}, {"flightDynamicVoList", Record::array()}});
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 2});
  settle(*list);
  EXPECT_EQ(fake.lastRequest().formValue("startCity"), "HES");
  EXPECT_EQ(fake.lastRequest().formValue("endCity"), "BJS");
  EXPECT_EQ(fake.lastRequest().formValue("date"), "2026-03-12");
  EXPECT_EQ(alertMessage(), "暂无航班信息");
  EXPECT_EQ(list->m_pAirSearchListTable->numberOfSections(), 1);
  EXPECT_EQ(list->countText(), "共0个航班");
  tapAlertButton(0);

  // Days after an empty one still ask for the same route.
  script(fake, appConfig().getAirQueryFlightQuery(), flights(1));
  // A day chosen after an empty reply still asks for HES, so the route survives the emptied list.
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 5});
  settle(*list);
  EXPECT_EQ(fake.lastRequest().formValue("startCity"), "HES");
  EXPECT_EQ(list->flightCount(), 1);
}

TEST_F(FlightTest, TheBoardAsksForAPickedCityInTheChosenDirectionAndOpensOneFlightAtATime) {
  FakeHttpServer fake;
  useFakeServer(fake);
  const auto method = appConfig().getAirQueryInOrOutQuery();
  Record reply = {
      {"success", true},
      {"flightDynamicVoList", {boardFlight("HS1", true), boardFlight("HS2", false), boardFlight("HS3", true)}}};
  script(fake, method, reply);
  auto board = push(std::make_shared<AirQueryViewController>());
  auto table = board->m_pAirQueryTable;
  ASSERT_TRUE(table);
  // Until a city is picked, the table holds only the top row with the controls.
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(sees("选择城市"));
  EXPECT_TRUE(sees("共0班"));
  EXPECT_TRUE(sees("2026/03/10"));
  auto top = std::dynamic_pointer_cast<AirQueryFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(top);
  // Choosing departures with no city set only changes the mark and sends nothing.
  finger().tap(*top->n_pOutBtn);
  EXPECT_EQ(board->m_pMark, AirQueryViewController::kDepartures);
  EXPECT_EQ(fake.requestCount(), 0u) << "no city: nothing sent";
  // Switching back to arrivals before picking makes the first request type "a".
  finger().tap(*top->n_pInportBtn);

  finger().tap(*top->n_pStartBtn);
  pick(IndexPath{1, 0});  // 禾沙
  settle(*board);
  EXPECT_EQ(fake.lastRequest().formValue("type"), "a");
  // cityName carries the code, then the name, separated by a comma.
  EXPECT_EQ(fake.lastRequest().formValue("cityName"), "HES,禾沙");
  // One top row plus three flights gives 4 rows.
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_TRUE(sees("共3班"));
  EXPECT_TRUE(sees("HS2"));

  // Selecting row 2 (HS2, which has no stop) opens it to 194 points. detailLines gives the other
  // city at index 0, the reason at index 4 and the stop at index 5.
  board->didSelectRowAtIndexPath(*table, {0, 2});
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).height(), 194);
  EXPECT_EQ(board->detailLines(2)[5], "经停: ") << "no stop: nothing after the label";
  EXPECT_EQ(board->detailLines(2)[4], "原因: ");
  EXPECT_EQ(board->detailLines(2)[0], "出发地:  北京");
  board->didSelectRowAtIndexPath(*table, {0, 3});
  // Opening row 3 shuts row 2 back to 59 points.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).height(), 59) << "one open row";
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}).height(), 194);
  EXPECT_EQ(board->detailLines(3)[5], "经停: 武汉");
  // Selecting the open row again closes it and clears selectIndex.
  board->didSelectRowAtIndexPath(*table, {0, 3});
  EXPECT_FALSE(board->selectIndex);

  // The top cell is fetched again because a reload can hand back a different cell.
  top = std::dynamic_pointer_cast<AirQueryFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  finger().tap(*top->n_pOutBtn);
  settle(*board);
  EXPECT_EQ(fake.lastRequest().formValue("type"), "d");
  EXPECT_EQ(board->detailLines(1)[0], "前往:  广州");
  EXPECT_EQ(board->detailLines(1)[1], "计划起飞: 09:30");

  // Back from the picker without a pick keeps the city and asks again.
  const size_t asked = fake.requestCount();
  // getInAndOutCityList reopens the picker directly; going back without a pick still sends again
  // with the kept city.
  board->getInAndOutCityList();
  pick(std::nullopt);
  settle(*board);
  EXPECT_EQ(fake.requestCount(), asked + 1);
  EXPECT_EQ(fake.lastRequest().formValue("cityName"), "HES,禾沙");

  // Every reply empties the list first.
  script(fake, method, {{"success", false}});
  // A reply with success false raises the city alert and leaves only the top row.
  finger().tap(*top->n_pOutBtn);
  settle(*board);
  EXPECT_EQ(alertMessage(), "暂无该城市的航班信息");
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  tapAlertButton(0);
  script(fake, method, reply);
  finger().tap(*top->n_pOutBtn);
  settle(*board);
  // After a good reply has filled the list, a 500 still empties it to the top row with a count of
  // 0.
  fake.on(fakePath(method), FakeReply::of(500, "text/plain", "down"));
  finger().tap(*top->n_pOutBtn);
  settle(*board);
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(sees("共0班"));
}

// The picked city is the airport: its arrivals come from, and its departures
// go to, other cities, as each flight's details say.
TEST_F(FlightTest, TheBoardNamesThePickedCityAsTheAirportItsFlightsArriveAtOrLeave) {
  auto board = push(std::make_shared<AirQueryViewController>());
  auto table = board->m_pAirQueryTable;
  ASSERT_TRUE(table);
  auto top = std::dynamic_pointer_cast<AirQueryFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(top);
  finger().tap(*top->n_pStartBtn);
  pick(IndexPath{1, 1});  // 北京
  settle(*board);
  struct Direction {
    int mark;
    const char* otherEnd;  // the label of the detail line that names the flight's other city
  };
  for (auto [mark, otherEnd] : {Direction{AirQueryViewController::kArrivals, "出发地:  "},
                                Direction{AirQueryViewController::kDepartures, "前往:  "}}) {
    SCOPED_TRACE(otherEnd);
    top = std::dynamic_pointer_cast<AirQueryFirstCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(top);
    finger().tap(mark == AirQueryViewController::kArrivals ? *top->n_pInportBtn : *top->n_pOutBtn);
    settle(*board);
    top = std::dynamic_pointer_cast<AirQueryFirstCell>(table->cellForRowAtIndexPath({0, 0}));
    // In both directions the top label reads 机场: and the button keeps 北京.
    EXPECT_EQ(top->n_pStartLab->text(), "机场:");
    EXPECT_EQ(top->n_pStartBtn->currentTitle(), "北京");
    const int rows = table->numberOfRowsInSection(0);
    ASSERT_GT(rows, 1) << "the stand-in server has flights at 北京";
    for (int row = 1; row < rows; ++row) {
      const std::string line = board->detailLines(row)[0];
      // rfind with position 0 is a starts-with test.
      ASSERT_EQ(line.rfind(otherEnd, 0), 0u) << line;
      EXPECT_NE(line.substr(std::string(otherEnd).size()), "北京") << "the other end is another city";
    }
  }
}

// An empty reply tells the schedule and the board nothing: no alert, no list.
TEST_F(FlightTest, EmptyRepliesOnTheScheduleAndTheBoardShowNothing) {
  FakeHttpServer fake;
  useFakeServer(fake);
  // Both methods answer with an empty JSON object that has no success key.
  script(fake, appConfig().getAirQueryFlightQuery(), Record::object());
  script(fake, appConfig().getAirQueryInOrOutQuery(), Record::object());

  auto form = push(std::make_shared<FlightDynamicsViewController>());
  // The arrival city is placed directly in m_pGetCityDic under key "1" instead of through the
  // picker.
  form->m_pGetCityDic["1"] = {"北京", "BJS", "bj"};
  tapText("查询");
  settle(*form);
  EXPECT_EQ(fake.requestCount(), 1u);
  EXPECT_TRUE(alerts().empty());
  clock().advance(1);
  EXPECT_EQ(nav_->topViewController(), form) << "no list opens";

  auto board = push(std::make_shared<AirQueryViewController>());
  auto top = std::dynamic_pointer_cast<AirQueryFirstCell>(board->m_pAirQueryTable->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(top);
  finger().tap(*top->n_pStartBtn);
  pick(IndexPath{1, 1});
  settle(*board);
  // The board's request is the second one, and the board stays at its top row.
  EXPECT_EQ(fake.requestCount(), 2u);
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(board->m_pAirQueryTable->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(sees("共0班"));
}

TEST_F(FlightTest, CoachLinesOpenTheirDetailsWithFaresAndWrappedStops) {
  auto coaches = push(std::make_shared<AirportBusViewController>());
  settle(*coaches);
  ASSERT_EQ(coaches->m_pMainButTable->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(alerts().empty());
  std::vector<std::string> fares;
  // Each line's dictionary is fed to a details screen. valueOf(2) is the fare, which is empty for
  // the third line.
  for (int row = 0; row < 3; ++row) {
    BusDetailsViewController details;
    details.setN_pDetailDict(coaches->n_pCoachArray[size_t(row)]);
    fares.push_back(details.valueOf(2));
  }
  EXPECT_EQ(fares, (std::vector<std::string>{"20元", "25元", ""}));

  coaches->didSelectRowAtIndexPath(*coaches->m_pMainButTable, {0, 0});
  clock().advance(1);
  auto details = std::dynamic_pointer_cast<BusDetailsViewController>(nav_->topViewController());
  ASSERT_TRUE(details);
  layout();
  EXPECT_TRUE(sees("始发站"));
  EXPECT_TRUE(sees(platform::base::textOf(coaches->n_pCoachArray[0], "lineName")));
  EXPECT_EQ(details->m_pDetailTable->numberOfRowsInSection(0), 6);

  // layoutFor lays out the value at screen width 320 into a 260-wide label. The row height is 30
  // above the text plus 10 below, with a floor of 60.
  const auto oneLine = BusDetailsViewController::layoutFor("禾沙机场", 320);
  const double lineHeight = platform::render::measureText("禾", platform::render::Font::system(17), 260).height;
  EXPECT_EQ(oneLine.value.height(), lineHeight);
  EXPECT_EQ(oneLine.height, std::max(60.0, 30 + lineHeight + 10));
  const auto tall = BusDetailsViewController::layoutFor(
      std::string(40, 'x') + "禾沙火车站、禾沙大学、禾江路、禾沙体育中心、机场东路、禾沙机场", 320);
  EXPECT_GE(tall.value.height(), 2 * lineHeight);
  EXPECT_EQ(tall.height, 30 + tall.value.height() + 10);
  EXPECT_EQ(tall.value.width(), 260);
}

TEST_F(FlightTest, CoachRepliesWithoutLinesOrAfterLeavingShowNoAlert) {
  FakeHttpServer fake;
  useFakeServer(fake);
  const auto method = appConfig().getAirQueryCoachQuery();
  // success 1 with no lines shows zero rows and no alert.
  script(fake, method, {{"success", 1}, {"airportBusList", Record::array()}});
  auto coaches = push(std::make_shared<AirportBusViewController>());
  settle(*coaches);
  EXPECT_EQ(coaches->m_pMainButTable->numberOfRowsInSection(0), 0);
  EXPECT_TRUE(alerts().empty());

  // With success 0, the reply's message becomes the alert text.
  script(fake, method, {{"success", 0}, {"message", "线路调整中"}});
  auto refused = push(std::make_shared<AirportBusViewController>());
  settle(*refused);
  EXPECT_EQ(alertMessage(), "线路调整中");
  tapAlertButton(0);

  FakeReply held = FakeReply::json(Record{{"success", 1}, {"airportBusList", Record::array()}}.dump());
  // A held reply waits until releaseAll; waitForHeld(1) returns once the request has arrived.
  held.hold = true;
  fake.on(fakePath(method), held);
  push(std::make_shared<AirportBusViewController>());
  ASSERT_TRUE(fake.waitForHeld(1));
  // The request is cancelled and the screens are popped before the reply is released. Its late
  // delivery, after draining and one clock second, must raise no alert.
  Account::cancelNetWork();  // what leaving the flight home does
  nav_->popToRootViewControllerAnimated(false);
  fake.releaseAll();
  drain();
  clock().advance(1);
  drain();
  EXPECT_TRUE(alerts().empty());
}

}  // namespace
