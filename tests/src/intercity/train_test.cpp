// The train enquiry, the train list and the train details, on the stand-in
// server or a scripted fake, driven as a user would on the virtual clock.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/picker_view.h"
#include "src/Network/Account.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/TrainDetailViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::ui::IndexPath;

// Builds one train with fixed times and a duration of 04:30. All nine listed seat classes read "有"
// and only class1 reads "无", so a details row showing "无" can only be class1's.
Record train(const std::string& no, const std::string& from, const std::string& to) {
  Record t = {{"trainNo", no}, {"stPlace", from},   {"stTime", "08:00"},
              {"edPlace", to}, {"edTime", "12:30"}, {"dura", "04:30"}};
  for (const char* seat : {"business", "classT", "class2", "grSleep", "rSleep", "ySleep", "rSit", "ySit", "nSit"})
    t[seat] = "有";
  t["class1"] = "无";
  return t;
}

// A successful reply with count trains numbered from G100, so tickets(3) gives G100, G101 and
// G102. With echoes the route's codes and date are added under the reply's own keys, including
// "toTtation"; without them the list must find its route elsewhere.
Record tickets(int count, bool echoes = true) {
  Record list = Record::array();
  for (int i = 0; i < count; ++i) list.push_back(train("G" + std::to_string(100 + i), "禾沙", "上海虹桥"));
  Record reply = {{"success", 1}, {"message", ""}, {"dataList", list}};
  if (echoes) {
    reply["fromStation"] = "HSQ";
    reply["toTtation"] = "SHH";
    reply["queryDate"] = "2026-03-10";
  }
  return reply;
}

class TrainTest : public hesha::test::IntercityTest {
 protected:
  std::shared_ptr<TrainEnquiryViewController> openEnquiry() {
    auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
    // Settling lets the enquiry's first request, for sale days, be answered before the test
    // continues.
    settle(*enquiry);
    return enquiry;
  }
  void scriptDays(FakeHttpServer& fake, Record reply) {
    fake.on(fakePath(appConfig().getTrainDayQuery()), FakeReply::json(reply.dump()));
  }
  void scriptTickets(FakeHttpServer& fake, const Record& reply) {
    fake.on(fakePath(appConfig().getTrainTicketQuery()), FakeReply::json(reply.dump()));
  }
  // A city row touched, then a row of the picker chosen (nothing: back without a pick).
  void pickCity(TrainEnquiryViewController& enquiry, int row, std::optional<IndexPath> choice) {
    // Touching the row pushes the city picker, and advancing the clock lets that push finish.
    // After a pick or a pop, the clock advances again and layout runs so the form shows the
    // result.
    enquiry.didSelectRowAtIndexPath(*enquiry.m_pTrainEnquiryTable, {row, 0});
    clock().advance(1);
    auto picker = std::dynamic_pointer_cast<CityListViewController>(nav_->topViewController());
    ASSERT_TRUE(picker);
    if (choice)
      picker->didSelectRowAtIndexPath(*picker->m_pCityTable, *choice);
    else
      nav_->popViewControllerAnimated(false);
    clock().advance(1);
    layout();
  }
  std::shared_ptr<TrainSearhResultViewController> searchAndOpenList(TrainEnquiryViewController& enquiry) {
    finger().tap(*enquiry.m_pSearchButton);
    settle(enquiry);
    clock().advance(1);
    auto list = std::dynamic_pointer_cast<TrainSearhResultViewController>(nav_->topViewController());
    // Null when the search did not open the list, for example when an alert came instead.
    if (list) layout();
    return list;
  }
  std::string alertMessage() {
    auto texts = alertTexts();
    // Takes the alert's second text, or "" when there are fewer than two.
    return texts.size() > 1 ? texts[1] : "";
  }
  void dismissAlert() { tapAlertButton(0); }
};

TEST_F(TrainTest, SearchNeedsBothStationsAndKeepsThemThroughThePicker) {
  auto enquiry = openEnquiry();
  EXPECT_EQ(appConfig().getTrainDay(), 20) << "the server's sale days";
  EXPECT_TRUE(sees("选择出发城市"));
  finger().tap(*enquiry->m_pSearchButton);
  // With no station chosen, the departure alert comes first.
  EXPECT_EQ(alertMessage(), "请选择出发城市");
  dismissAlert();

  pickCity(*enquiry, 0, IndexPath{1, 0});  // 禾沙
  EXPECT_TRUE(sees("禾沙"));
  finger().tap(*enquiry->m_pSearchButton);
  EXPECT_EQ(alertMessage(), "请选择到达城市");
  // The second refusal happens before anything is sent: the form is not waiting on a request.
  EXPECT_FALSE(enquiry->isWaiting()) << "nothing sent";
  dismissAlert();

  pickCity(*enquiry, 1, IndexPath{1, 2});  // 上海
  // Going back without a pick keeps 上海, which was chosen before.
  pickCity(*enquiry, 1, std::nullopt);
  EXPECT_EQ(enquiry->m_pGetCityDic["1"], (std::vector<std::string>{"上海", "SHH", "sh"})) << "back without a pick";
  auto list = searchAndOpenList(*enquiry);
  ASSERT_TRUE(list);
  // The summary takes section 0, so four or more sections means at least three trains.
  EXPECT_GE(list->m_pTrainDataTable->numberOfSections(), 4);
  EXPECT_EQ(list->route_.fromCode, "HSQ");
  EXPECT_EQ(list->route_.toCode, "SHH");
}

TEST_F(TrainTest, SaleDaysCountOnlyAsAWholeNumberFromOneToSixty) {
  FakeHttpServer fake;
  useFakeServer(fake);
  struct Case {
    Record reply;
    int days;
  };
  // Only a success of 1 (number or text) with a whole trainDay from 1 to 60 is taken. The other
  // replies keep the value last taken, 20 after the first case, rather than returning to 10, and
  // the last case sets 12.
  const Case cases[] = {
      {{{"success", 1}, {"trainDay", "20"}}, 20}, {{{"success", 1}}, 20},
      {{{"success", 1}, {"trainDay", 0}}, 20},    {{{"success", 1}, {"trainDay", "abc"}}, 20},
      {{{"success", 1}, {"trainDay", 999}}, 20},  {{{"success", 0}, {"trainDay", "30"}}, 20},
      {{{"success", "1"}, {"trainDay", 12}}, 12},
  };
  EXPECT_EQ(appConfig().getTrainDay(), 10) << "until a reply sets it";
  for (const auto& c : cases) {
    scriptDays(fake, c.reply);
    openEnquiry();
    EXPECT_EQ(appConfig().getTrainDay(), c.days) << c.reply.dump();
  }
  auto enquiry = openEnquiry();
  finger().tap(*enquiry->m_pDateButton);
  ASSERT_TRUE(enquiry->datePicker());
  // After the last case the wheel offers one row for each of the 12 sale days.
  EXPECT_EQ(enquiry->datePicker()->m_pDatePicker->numberOfRowsInComponent(0), 12);
}

TEST_F(TrainTest, TheServerDateIsSentUntilADayIsPickedThenThePickedDay) {
  FakeHttpServer fake;
  useFakeServer(fake);
  // The server's date is a Monday. It is shown in the button and sent as queryDate until a day is
  // picked.
  scriptDays(fake, {{"success", 1}, {"currentDate", "2026-03-09"}, {"trainDay", "20"}});
  scriptTickets(fake, tickets(3));
  auto enquiry = openEnquiry();
  enquiry->m_pGetCityDic = {{"0", {"禾沙", "HSQ", "hs"}}, {"1", {"上海", "SHH", "sh"}}};
  enquiry->m_pTrainEnquiryTable->reloadData();
  layout();
  EXPECT_EQ(enquiry->m_pDateButton->currentTitle(), "2026-03-09 星期一");
  ASSERT_TRUE(searchAndOpenList(*enquiry));
  EXPECT_EQ(fake.lastRequest().formValue("queryDate"), "2026-03-09");
  nav_->popViewControllerAnimated(false);
  layout();

  finger().tap(*enquiry->m_pDateButton);
  auto wheel = enquiry->datePicker();
  // Row 3 shows as 2026-03-13, three days on from the clock's 2026-03-10 rather than from the
  // server's 2026-03-09. The list then opens with that same row selected.
  wheel->didSelectRow(*wheel->m_pDatePicker, 3, 0);  // the wheel settles on row 3
  finger().tap(*wheel->okButton());
  EXPECT_EQ(enquiry->m_pDateButton->currentTitle(), "2026-03-13 星期五");
  auto list = searchAndOpenList(*enquiry);
  ASSERT_TRUE(list);
  EXPECT_EQ(fake.lastRequest().formValue("fromStation"), "HSQ");
  EXPECT_EQ(fake.lastRequest().formValue("toStation"), "SHH");
  EXPECT_EQ(fake.lastRequest().formValue("queryDate"), "2026-03-13");
  ASSERT_TRUE(list->m_pCustommSelectDate->selectIndex);
  EXPECT_EQ(list->m_pCustommSelectDate->selectIndex->row, 3) << "the list opens on the picked day";
}

TEST_F(TrainTest, ARefusedSearchShowsTheServersMessageAndALeftScreenShowsNothing) {
  FakeHttpServer fake;
  useFakeServer(fake);
  scriptDays(fake, {{"success", 1}, {"trainDay", "20"}});
  const Record refusal = {{"success", 0}, {"message", "暂无该区间车次"}};
  scriptTickets(fake, refusal);
  auto enquiry = openEnquiry();
  enquiry->m_pGetCityDic = {{"0", {"禾沙", "HSQ", "hs"}}, {"1", {"上海", "SHH", "sh"}}};
  finger().tap(*enquiry->m_pSearchButton);
  settle(*enquiry);
  EXPECT_EQ(alertMessage(), "暂无该区间车次");
  EXPECT_EQ(nav_->topViewController(), enquiry) << "the form stays";
  dismissAlert();

  // Held, so that the screen is left before the refusal can come.
  FakeReply held = FakeReply::json(refusal.dump());
  held.hold = true;
  fake.on(fakePath(appConfig().getTrainTicketQuery()), held);
  finger().tap(*enquiry->m_pSearchButton);
  ASSERT_TRUE(fake.waitForHeld(1));
  Account::cancelNetWork();  // what leaving the screen does
  nav_->popViewControllerAnimated(false);
  enquiry.reset();
  fake.releaseAll();
  drain();
  clock().advance(1);
  drain();
  EXPECT_TRUE(alerts().empty());
}

TEST_F(TrainTest, TheListShowsASummaryAndItsTrainsAndEachTrainsSeats) {
  // The list is fed directly through getTrainResult, with no network.
  auto list = std::make_shared<TrainSearhResultViewController>();
  list->getTrainResult(tickets(3));
  push(list);
  auto table = list->m_pTrainDataTable;
  ASSERT_EQ(table->numberOfSections(), 4);
  // The summary is the route, sixteen spaces, then the count.
  EXPECT_EQ(list->summaryText(), "禾沙-上海虹桥" + std::string(16, ' ') + "共3趟车次");
  EXPECT_TRUE(sees(list->summaryText()));
  // Section 2 holds G101: section 0 is the summary and section 1 is G100.
  auto cell = std::dynamic_pointer_cast<TrainSearhResultCell>(table->cellForRowAtIndexPath({2, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->n_pTrainLab->text(), "G101");
  EXPECT_EQ(cell->n_pStartCityLab->text(), "禾沙(始)");
  EXPECT_EQ(cell->n_pEndCityLab->text(), "上海虹桥(终)");
  EXPECT_EQ(cell->n_pTimeLab->text(), "04:30");

  list->didSelectRowAtIndexPath(*table, {0, 0});
  EXPECT_EQ(nav_->topViewController(), list) << "the summary opens nothing";
  list->didSelectRowAtIndexPath(*table, {2, 0});
  clock().advance(1);
  auto details = std::dynamic_pointer_cast<TrainDetailViewController>(nav_->topViewController());
  ASSERT_TRUE(details);
  layout();
  EXPECT_EQ(details->navigationItem().title(), "G101");
  EXPECT_EQ(details->m_pTrainDetailTable->numberOfRowsInSection(1), 11);
  // Row 2 is the only row reading "无", so it is class1's row, shown in the reply's own word.
  EXPECT_EQ(details->seatValue(2), "无") << "as the server words it";
  EXPECT_EQ(details->seatValue(10), "--");
  EXPECT_TRUE(sees("一等座"));
  EXPECT_TRUE(sees("禾沙(始)"));

  Record odd = train("K1", "禾沙", "北京");
  odd["other"] = "有";
  // Dropping nSit blanks its row, while the extra "other" key leaves row 10 at "--".
  odd.erase("nSit");
  TrainDetailViewController oddDetails;
  oddDetails.getTrainDetail(odd);
  // A null record is ignored, so the values from the odd record stay.
  oddDetails.getTrainDetail(nullptr);  // ignored
  EXPECT_EQ(oddDetails.seatValue(10), "--");
  EXPECT_EQ(oddDetails.seatValue(9), "") << "a missing class shows nothing";
}

TEST_F(TrainTest, DayChangesSendTheFirstRoutesCodesAndFailuresEmptyOrKeepTheList) {
  FakeHttpServer fake;
  useFakeServer(fake);
  auto list = std::make_shared<TrainSearhResultViewController>();
  list->setM_iSelectDay(1);
  list->getTrainResult(tickets(3));
  push(list);
  auto strip = list->m_pCustommSelectDate;
  // The strip offers as many days as the sale-day count from the config.
  EXPECT_EQ(strip->m_iTimeDay, appConfig().getTrainDay());

  Record other = tickets(2);
  other["fromStation"] = "BJP";  // a later reply's echoes change nothing
  scriptTickets(fake, other);
  // Item 2 is sent as 2026-03-12, and the new reply's two trains give three sections with the
  // summary.
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 2});
  settle(*list);
  EXPECT_EQ(fake.lastRequest().formValue("fromStation"), "HSQ");
  EXPECT_EQ(fake.lastRequest().formValue("toStation"), "SHH");
  EXPECT_EQ(fake.lastRequest().formValue("queryDate"), "2026-03-12");
  EXPECT_EQ(list->m_pTrainDataTable->numberOfSections(), 3);

  // A 500 reply brings the network alert but leaves the three sections in place.
  fake.on(fakePath(appConfig().getTrainTicketQuery()), FakeReply::of(500, "text/plain", "down"));
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 3});
  settle(*list);
  EXPECT_EQ(alertMessage(), "网络异常，与服务器的连接已断开。");
  EXPECT_EQ(list->m_pTrainDataTable->numberOfSections(), 3) << "a network failure keeps the list";
  dismissAlert();

  scriptTickets(fake, {{"success", 0}, {"message", "不在预售期内"}});
  strip->didSelectItemAtIndexPath(*strip->m_pDataTable, {0, 3});
  settle(*list);
  EXPECT_EQ(alertMessage(), "不在预售期内");
  // A refusal, unlike a network failure, empties the list down to its summary, whose count becomes
  // 0.
  EXPECT_EQ(list->m_pTrainDataTable->numberOfSections(), 1);
  EXPECT_EQ(list->summaryText(), "禾沙-上海虹桥" + std::string(16, ' ') + "共0趟车次");
}

TEST_F(TrainTest, AReplyWithoutTrainsOrEchoesFallsBackOnTheFormsStations) {
  FakeHttpServer fake;
  useFakeServer(fake);
  auto list = std::make_shared<TrainSearhResultViewController>();
  // The form's stations are used when the reply echoes no codes, so the summary names 上海 rather
  // than 上海虹桥. The next day's request also sends the form's codes.
  list->setFormStations({"禾沙", "HSQ", "hs"}, {"上海", "SHH", "sh"});
  list->getTrainResult(tickets(0, false));
  push(list);
  EXPECT_EQ(list->summaryText(), "禾沙-上海" + std::string(16, ' ') + "共0趟车次");
  scriptTickets(fake, tickets(1));
  list->nextDayTicket(1);
  settle(*list);
  EXPECT_EQ(fake.lastRequest().formValue("fromStation"), "HSQ");
  EXPECT_EQ(fake.lastRequest().formValue("toStation"), "SHH");
  EXPECT_EQ(list->m_pTrainDataTable->numberOfSections(), 2);
}

}  // namespace
