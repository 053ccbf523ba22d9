// The real-time arrivals screen against a scripted server: the poll loop
// and its interval, the vehicle marks, the details replies, the arrivals of
// an opened stop, the get-off reminder, the favourites of the shown line, the
// stop advert, and what the header, the stop numbers and the notes draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/bus/BusFrame.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::render::imageNamed;

class RealBusTimeTest : public BusScreenTest {
 protected:
  // Opens the line and waits for the first poll reply to be handled.
  std::shared_ptr<RealBusTimeViewController> openPolling(const std::string& vehiclesReply) {
    // useFake sets an empty vehicle list for the poll, and this reply replaces it.
    useFake();
    onMethod("Hesha_BusLineRealData_Query", FakeReply::json(vehiclesReply));
    auto screen = openLine();
    EXPECT_TRUE(waitForStops(*screen));
    // The first poll counts as handled only after the drain below; callers usually settle() as
    // well before they check anything.
    EXPECT_TRUE(waitForCount("Hesha_BusLineRealData_Query", 1));
    drain();
    return screen;
  }
  // Lets the replies of requests sent so far arrive and be handled.
  void settle() {
    // Five short rounds rather than one: handling one reply can send another request, whose reply
    // a later round then picks up.
    for (int i = 0; i < 5; ++i) {
      platform::base::RunLoop::main().runUntil([] { return false; }, 0.05);
      drain();
    }
  }
  // settle(), then lets overlays and toasts go so that taps reach the rows.
  void quiet() {
    settle();
    // One and a half seconds of fake time let timed notes and overlays go, so they do not catch
    // taps meant for the rows.
    clock().advance(1.5);
    drain();
    layout();
  }
  std::shared_ptr<BusRealCell> collapsed(RealBusTimeViewController& screen, int row) {
    // A closed row is a BusRealCell and an opened one a BusRealSecondCell, so each cast gives null
    // for the other kind. Tests use this to tell whether a row is open.
    return std::dynamic_pointer_cast<BusRealCell>(rowCell(*screen.table(), row));
  }
  std::shared_ptr<BusRealSecondCell> expanded(RealBusTimeViewController& screen, int row) {
    return std::dynamic_pointer_cast<BusRealSecondCell>(rowCell(*screen.table(), row));
  }
};

TEST_F(RealBusTimeTest, OpeningSendsOneDetailsRequestThenPollsEveryTenSeconds) {
  // The line's flag, 1 by default in lineReply, goes out as FLAG with both the details request and
  // the poll.
  auto screen = openPolling(vehicles(R"([{"flag":"1","position":2,"strank":"1"}])"));
  settle();
  EXPECT_EQ(countOf("Hesha_BusLine_DetailsQuery"), 1u);
  const auto details = requestsTo("Hesha_BusLine_DetailsQuery").front();
  EXPECT_EQ(details.formValue("BUS_LINE_ID"), "L12");
  EXPECT_EQ(details.formValue("FLAG"), "1");
  const auto poll = requestsTo("Hesha_BusLineRealData_Query").front();
  EXPECT_EQ(poll.formValue("BUS_LINE_ID"), "L12");
  EXPECT_EQ(poll.formValue("FLAG"), "1");
  EXPECT_TRUE(sees("Will refresh every 10 seconds."));
  EXPECT_TRUE(screen->pollPending());

  // 9.9 s on the fake clock sends nothing. The next 0.1 s reaches 10 s, and the second poll goes
  // out.
  clock().advance(9.9);
  drain();
  EXPECT_TRUE(screen->pollPending()) << "no poll before 10.0 s";
  EXPECT_EQ(countOf("Hesha_BusLineRealData_Query"), 1u);
  clock().advance(0.1);
  EXPECT_TRUE(waitForCount("Hesha_BusLineRealData_Query", 2));
  settle();
  EXPECT_TRUE(screen->pollPending());
  // After the second reply a poll is pending again, but the interval note is not shown a second
  // time.
  EXPECT_FALSE(sees("Will refresh every 10 seconds.")) << "the toast shows once per appearance";
}

TEST_F(RealBusTimeTest, VehiclesOfNoKnownDirectionToastAndPollingGoesOn) {
  // A vehicle of flag 3 matches neither direction. The no-information note shows, yet a next poll
  // is still pending, unlike a reply with no vehicles at all.
  auto screen = openPolling(vehicles(R"([{"flag":"3","position":2,"strank":"1"}])"));
  settle();
  EXPECT_TRUE(sees("No real-time information for this route."));
  EXPECT_TRUE(screen->pollPending());
}

TEST_F(RealBusTimeTest, NoVehiclesAFailureOrACancelEndsThePoll) {
  struct Case {
    const char* why;
    FakeReply reply;
    const char* toast;
  };
  const Case cases[] = {
      {"no vehicles", FakeReply::json(vehicles("[]")), "No real-time information for this route."},
      {"a server error", FakeReply::json("{}", 500), "Failed to get real-time info."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    useFake();
    onMethod("Hesha_BusLineRealData_Query", c.reply);
    // The fake keeps its request log across cases, so each case counts from the number seen before
    // it opens.
    const size_t before = countOf("Hesha_BusLineRealData_Query");
    auto screen = openLine();
    ASSERT_TRUE(waitForStops(*screen));
    ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", before + 1));
    settle();
    EXPECT_TRUE(sees(c.toast));
    EXPECT_FALSE(screen->pollPending());
    // The pop and two seconds of fake time end this screen before the next case opens a new one.
    nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(RealBusTimeTest, ACancelledPollEndsItAndALateReplyDoesNothing) {
  useFake();
  FakeReply held = FakeReply::json(vehicles(R"([{"flag":"1","position":2,"strank":"1"}])"));
  // A held reply waits at the fake until it is released, so the poll is still on its way when the
  // network is cancelled.
  held.hold = true;
  onMethod("Hesha_BusLineRealData_Query", held);
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  ASSERT_TRUE(fake_.waitForHeld(1));
  // A cancelled poll shows the failure note and schedules nothing more.
  Account::cancelNetWork();
  settle();
  EXPECT_TRUE(sees("Failed to get real-time info."));
  EXPECT_FALSE(screen->pollPending());
  // The late reply to the cancelled poll arrives after the checks above. The method stays held, so
  // the next poll waits as well.
  fake_.releaseAll();
  clock().advance(2);

  // Leaving while a poll is on its way: its reply schedules nothing and says nothing.
  screen->searchRealTimeData();
  ASSERT_TRUE(fake_.waitForHeld(1));
  nav_->popViewControllerAnimated(false);
  drain();
  fake_.releaseAll();
  settle();
  EXPECT_FALSE(screen->pollPending());
  EXPECT_FALSE(sees("Failed to get real-time info."));
  EXPECT_FALSE(sees("Will refresh every 10 seconds."));
}

TEST_F(RealBusTimeTest, OverlappingRepliesLeaveOnePendingPoll) {
  auto screen = openPolling(vehicles(R"([{"flag":"1","position":2,"strank":"1"}])"));
  settle();
  // Two extra polls are asked for while one is pending, three requests in all. Ten seconds later
  // exactly one more goes out, so the three replies left a single pending poll between them.
  screen->searchRealTimeData();
  screen->searchRealTimeData();
  ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", 3));
  settle();
  clock().advance(10);
  ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", 4));
  settle();
  EXPECT_EQ(countOf("Hesha_BusLineRealData_Query"), 4u);
}

TEST_F(RealBusTimeTest, ASwitchSendsTheOldLineAndFlagAndNeverSchedules) {
  // An empty vehicle list ends polling first, so any poll pending afterwards could only come from
  // the switch.
  auto screen = openPolling(vehicles("[]"));
  settle();
  ASSERT_FALSE(screen->pollPending());
  FakeReply held = FakeReply::json(lineReply("2"));
  held.hold = true;
  // The other direction's details are held, so the line still has flag 1 when the switch polls.
  onMethod("Hesha_BusLine_DetailsQuery", held);
  onMethod("Hesha_BusLineRealData_Query", FakeReply::json(vehicles(R"([{"flag":"2","position":2,"strank":"2"}])")));
  const size_t before = countOf("Hesha_BusLineRealData_Query");
  // toggleDirect sets the direction to 2 at once and asks for its details with FLAG 2. The poll it
  // sends still names L12 with FLAG 1, and its reply schedules no further poll, even though it
  // lists a vehicle.
  screen->toggleDirect();
  ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", before + 1));
  settle();
  const auto sent = requestsTo("Hesha_BusLineRealData_Query").back();
  EXPECT_EQ(sent.formValue("BUS_LINE_ID"), "L12");
  EXPECT_EQ(sent.formValue("FLAG"), "1");
  EXPECT_EQ(requestsTo("Hesha_BusLine_DetailsQuery").back().formValue("FLAG"), "2");
  EXPECT_FALSE(screen->pollPending());
  EXPECT_EQ(screen->direction(), 2);
  // Releases the held details so that no request is left waiting when the test ends.
  fake_.releaseAll();
}

TEST_F(RealBusTimeTest, MarksCountVehiclesAtAndApproachingAStop) {
  // Vehicles by strank and position: two at strank 0 with position 2; at strank 1, one with
  // position 2 and one with 0; at strank 2, one with position 0; at strank 3, one with position 1
  // and one of flag 2.
  auto screen = openPolling(vehicles(R"([
      {"flag":"1","position":2,"strank":"0"},{"flag":"1","position":2,"strank":"0"},
      {"flag":"1","position":2,"strank":"1"},{"flag":"1","position":0,"strank":"1"},
      {"flag":"1","position":0,"strank":"2"},
      {"flag":"1","position":1,"strank":"3"},{"flag":"2","position":2,"strank":"3"}])"));
  settle();
  struct Row {
    int row;
    const char* picture;
    const char* state;
    const char* count;
  };
  // Row 0 shows its two stopped vehicles. Row 1 also reads Arrived with count 2, counting its
  // position-0 vehicle with the position-2 one. Row 2, with only a position-0 vehicle, reads
  // Arriving with no count. At row 3 the position-1 vehicle and the flag-2 vehicle leave the grey
  // mark and no texts.
  const Row rows[] = {{0, "busStopped", "Arrived.", "2"},
                      {1, "busStopped", "Arrived.", "2"},
                      {2, "busTowards", "Arriving", ""},
                      {3, "graybus", "", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    auto cell = collapsed(*screen, r.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->rightImgView->image(), imageNamed(r.picture));
    EXPECT_EQ(cell->busStateLab->text(), r.state);
    EXPECT_EQ(cell->busCountLab->text(), r.count);
  }
}

TEST_F(RealBusTimeTest, ThePollWaitsTheChosenRefreshIntervalAndTheToastNamesIt) {
  struct Case {
    const char* stored;  // nullptr: nothing chosen
    int seconds;
  };
  // With nothing stored the interval is 10 s. The values 5 and 30 are used as they are, and 7 is
  // read as 10.
  const Case cases[] = {{nullptr, 10}, {"5", 5}, {"30", 30}, {"7", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "none");
    // The interval is stored before the screen opens, so the screen reads this case's value.
    if (c.stored)
      setKeyValue(BusRemindInstallViewController::kIntervalKey, c.stored);
    else
      removeKeyValue(BusRemindInstallViewController::kIntervalKey);
    auto screen = openPolling(vehicles(R"([{"flag":"1","position":2,"strank":"1"}])"));
    settle();
    EXPECT_TRUE(sees("Will refresh every " + std::to_string(c.seconds) + " seconds."));
    const size_t polls = countOf("Hesha_BusLineRealData_Query");
    // Polls are counted after the first reply. At 0.1 s short of the interval none is sent, and
    // the last 0.1 s sends the next.
    clock().advance(c.seconds - 0.1);
    drain();
    EXPECT_EQ(countOf("Hesha_BusLineRealData_Query"), polls) << "no poll before the interval";
    clock().advance(0.1);
    EXPECT_TRUE(waitForCount("Hesha_BusLineRealData_Query", polls + 1));
    settle();
    nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(RealBusTimeTest, TheOpenedStopsArrivalsComeAgainWithEachPoll) {
  // Builds an arrival reply of one live bus, with the seconds as text and the stop count as a
  // number.
  auto arrival = [](const char* seconds, int stops) {
    return Record{{"success", true},
                  {"duras", Record::array({{{"dura", seconds}, {"stations", stops}, {"isReal", true}}})}}
        .dump();
  };
  auto screen = openPolling(vehicles(R"([{"flag":"1","position":0,"strank":"1"}])"));
  quiet();
  dismissAlerts();  // the one-time hint
  onMethod("Hesha_BusTime_Query", FakeReply::json(arrival("300", 3)));
  // Row 2 is C站, the third stop. Opening it asks for its arrivals, and 300 s with 3 stops reads "3
  // stops, about 5 min".
  tapRow(*screen->table(), 2);
  settle();
  ASSERT_TRUE(expanded(*screen, 2));
  EXPECT_EQ(expanded(*screen, 2)->nextTimeLab->text(), "3 stops, about 5 min");

  // The bus has come closer by the next poll.
  onMethod("Hesha_BusTime_Query", FakeReply::json(arrival("60", 1)));
  const size_t polls = countOf("Hesha_BusLineRealData_Query");
  // The opened stop's arrivals are asked for again with the poll 10 s later. 60 s and 1 stop read
  // in the singular, "1 stop, about 1 min".
  clock().advance(10);
  ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", polls + 1));
  settle();
  auto cell = expanded(*screen, 2);
  ASSERT_TRUE(cell) << "the stop stays open";
  EXPECT_EQ(cell->nextTimeLab->text(), "1 stop, about 1 min");
  EXPECT_EQ(requestsTo("Hesha_BusTime_Query").back().formValue("STATION_NAME"), "C站");

  // A refresh that fails keeps what is shown, and says nothing every few seconds.
  onMethod("Hesha_BusTime_Query", FakeReply::json("{}", 500));
  clock().advance(10);
  ASSERT_TRUE(waitForCount("Hesha_BusLineRealData_Query", polls + 2));
  settle();
  EXPECT_EQ(expanded(*screen, 2)->nextTimeLab->text(), "1 stop, about 1 min");
  // A failed refresh raises no alert; only the failed request for a newly opened stop, below,
  // raises one.
  EXPECT_EQ(alertMessage(), "");

  // A stop opened while its arrivals cannot be asked: nothing is known, which is not "no bus".
  tapRow(*screen->table(), 1);
  settle();
  EXPECT_EQ(alertMessage(), "Network failure. Please try later.");
  dismissAlerts();
  ASSERT_TRUE(expanded(*screen, 1));
  EXPECT_EQ(expanded(*screen, 1)->nextTimeLab->text(), "No data");
  EXPECT_EQ(expanded(*screen, 1)->nextnextTimeLab->text(), "No data");
}

// Arrivals asked about a stop of the direction shown before "返程" open no row of the other.
TEST_F(RealBusTimeTest, ArrivalsOfTheDirectionBeforeATurnOpenNoRow) {
  struct Case {
    const char* why;
    bool tapFirst;  // the stop tapped before the turn, else between the turn and the new stops
  };
  // Both orders must end the same way: direction 2's stops shown and every row closed, since the
  // held arrivals are for a stop of the direction shown before the turn.
  for (const Case c : {Case{"asked before the turn", true}, Case{"asked before the new stops came", false}}) {
    SCOPED_TRACE(c.why);
    useFake();
    const size_t details = countOf("Hesha_BusLine_DetailsQuery");
    auto screen = openLine();
    ASSERT_TRUE(waitForStops(*screen));
    quiet();
    dismissAlerts();
    // The arrivals and the other direction's details are both held, so each case picks which reply
    // arrives first.
    FakeReply arrivals =
        FakeReply::json(R"({"success":true,"duras":[{"dura":"300","stations":3,"distance":"900","isReal":true}]})");
    arrivals.hold = true;
    onMethod("Hesha_BusTime_Query", arrivals);
    FakeReply otherWay = FakeReply::json(lineReply("2"));
    otherWay.hold = true;
    onMethod("Hesha_BusLine_DetailsQuery", otherWay);
    if (c.tapFirst) {
      tapRow(*screen->table(), 1);
      // Row 1's arrivals are still on their way when 返程 is tapped.
      ASSERT_TRUE(fake_.waitForHeld(1));
      ASSERT_TRUE(tapText("返程"));
      ASSERT_TRUE(fake_.waitForHeld(2));
      fake_.releaseOldest();  // the arrivals come before the other way's stops
      settle();
      EXPECT_FALSE(screen->expandedRow());
    } else {
      ASSERT_TRUE(tapText("返程"));
      // Two details requests belong to this case, the one from opening and the one from the turn;
      // the second is held.
      ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", details + 2));
      settle();
      clock().advance(1.5);
      drain();
      // Row 1 is tapped while the turn's details are held, so the stops shown are still those of
      // direction 1.
      tapRow(*screen->table(), 1);
      ASSERT_TRUE(fake_.waitForHeld(2));
      fake_.releaseOldest();  // the other way's stops come before the arrivals
      settle();
    }
    fake_.releaseAll();
    settle();
    EXPECT_TRUE(sees("D站"));
    EXPECT_EQ(screen->direction(), 2);
    EXPECT_FALSE(screen->expandedRow());
    // Every row must be a closed BusRealCell.
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(collapsed(*screen, row)) << row;
    dismissAlerts();
    nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(RealBusTimeTest, DetailsThatFailedBeforeThePageAppearedAreAskedAgainWhenItDoes) {
  useFake();
  // The first details request fails.
  onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json("{}", 500));
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setBusBaseMsgDic({{"busLineName", "12路"}, {"busLineId", "L12"}});
  // The push is animated, so the failure arrives while the push is still running.
  nav_->pushViewController(screen, true);
  drain();
  ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", 1));
  ASSERT_TRUE(waitFor([&] { return sees("Failed to get route details."); }));
  // From here on, details requests succeed.
  onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(lineReply()));
  // The push ends: the page appears without stops and asks for them again.
  clock().advance(1);
  drain();
  // The second request comes from the page appearing; nothing else asks again.
  ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", 2));
  EXPECT_TRUE(waitForStops(*screen));
  layout();
  EXPECT_TRUE(sees("A站"));
}

// The app frame's main navigation controller, installed for one test.
class MainNavFrame : public BusFrame {
 public:
  explicit MainNavFrame(std::shared_ptr<platform::ui::NavigationController> n) : nav(std::move(n)) {}
  // Hands back the test's navigation controller, so that a page opened through the frame can be
  // found on nav_.
  std::shared_ptr<platform::ui::NavigationController> getMianNav() override { return nav; }
  std::shared_ptr<platform::ui::NavigationController> nav;
};
struct FrameInstalled {
  // setBusFrame returns the frame it replaces. The guard keeps that frame and sets it back on
  // destruction, so the test's frame ends with the test.
  explicit FrameInstalled(std::shared_ptr<BusFrame> frame) : previous(setBusFrame(std::move(frame))) {}
  ~FrameInstalled() { setBusFrame(previous); }
  std::shared_ptr<BusFrame> previous;
};

TEST_F(RealBusTimeTest, AStopsAdvertIsCountedAndOpensItsPage) {
  FrameInstalled frame(std::make_shared<MainNavFrame>(nav_));
  useFake();
  auto line = Record::parse(lineReply());
  const std::string page = fake_.baseUrl() + "events/7";
  // Stop index 2, C站, gets an advert whose page is served by the fake.
  line["busLine"]["stations"][2]["ADV"] = {{"ADVERT_ID", "AD7"}, {"POPU_URL", page}};
  onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(line.dump()));
  // The advert count goes to the HttpSeverName address, and its reply needs only success.
  onMethod("HttpSeverName", FakeReply::json(R"({"success":true})"));
  fake_.on("/events/7", FakeReply::of(200, "text/html", "<html><body>7</body></html>"));
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  settle();

  // Rows past the list, rows that are no number and stops without an advert do nothing.
  for (const Record& row : {Record(4), Record("-1"), Record("2x"), Record(1), Record("1")}) {
    screen->tapTurnAction(row);
    drain();
  }
  settle();
  EXPECT_EQ(countOf("HttpSeverName"), 0u);
  EXPECT_EQ(topClass(), RealBusTimeViewController::kClassName);

  // Row 2, given as a text or as a number, counts the advert with ADVERT_ID, method and
  // SERVICE_NAME in the form, and pushes a DUIWebViewController on the page's address.
  for (const Record& row : {Record("2"), Record(2)}) {
    SCOPED_TRACE(row.dump());
    const size_t before = countOf("HttpSeverName");
    screen->tapTurnAction(row);
    drain();
    ASSERT_TRUE(waitForCount("HttpSeverName", before + 1));
    const auto sent = requestsTo("HttpSeverName").back();
    EXPECT_EQ(sent.formValue("ADVERT_ID"), "AD7");
    EXPECT_EQ(sent.formValue("method"), "updateAdvRespCnt");
    EXPECT_EQ(sent.formValue("SERVICE_NAME"), "AdvService");
    auto opened = std::dynamic_pointer_cast<DUIWebViewController>(nav_->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->m_pUrlStr(), page);
    // Pops the page so that the next pass starts from the real-time screen.
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(RealBusTimeTest, FailedDetailsLeaveNoStops) {
  struct Case {
    const char* why;
    FakeReply reply;
    bool pops;
    const char* toast;
  };
  // A server error keeps the screen and shows its note. A reply with success false, or one with an
  // empty busLine, shows 暂无此线路信息 and pops the screen. No case shows a stop.
  const Case cases[] = {
      {"a server error", FakeReply::json("{}", 500), false, "Failed to get route details."},
      {"success false", FakeReply::json(R"({"success":false,"message":"no"})"), true, "暂无此线路信息"},
      {"no line", FakeReply::json(R"({"success":true,"busLine":{}})"), true, "暂无此线路信息"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    useFake();
    onMethod("Hesha_BusLine_DetailsQuery", c.reply);
    const size_t before = countOf("Hesha_BusLine_DetailsQuery");
    auto screen = openLine();
    ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", before + 1));
    settle();
    EXPECT_EQ(screen->table()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(sees(c.toast));
    // The screen is on top only when the case does not pop it.
    EXPECT_EQ(topClass() == RealBusTimeViewController::kClassName, !c.pops);
    if (!c.pops) nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(RealBusTimeTest, ACancelledDetailsRequestLeavesAnEmptyListQuietly) {
  useFake();
  FakeReply held = FakeReply::json(lineReply());
  held.hold = true;
  onMethod("Hesha_BusLine_DetailsQuery", held);
  auto screen = openLine();
  ASSERT_TRUE(fake_.waitForHeld(1));
  // A cancelled details request leaves the list empty, shows no failure note and keeps the screen.
  Account::cancelNetWork();
  settle();
  EXPECT_EQ(screen->table()->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(sees("Failed to get route details."));
  EXPECT_EQ(topClass(), RealBusTimeViewController::kClassName);
  fake_.releaseAll();
}

TEST_F(RealBusTimeTest, AFavouriteOpensInItsDirectionAndExpandsItsStop) {
  struct Case {
    const char* flag;
    int direction;
    const char* first;
    const char* picture;
  };
  // A favourite of flag 2 opens direction 2, and one of flag 3 opens direction 1.
  const Case cases[] = {{"2", 2, "D站", "metro_rightleft"}, {"3", 1, "A站", "metro_leftright"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    useFake();
    // The details reply's flag is 2 for a flag-2 favourite and 1 otherwise.
    onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(lineReply(c.flag == std::string("2") ? "2" : "1")));
    onMethod(
        "Hesha_BusTime_Query",
        FakeReply::json(R"({"success":true,"duras":[{"dura":"90","stations":2,"distance":"600","isReal":true}]})"));
    const size_t before = countOf("Hesha_BusLine_DetailsQuery");
    // The favourite is C站 at strank 2 on 12路.
    Record favourite = {{"flag", c.flag}, {"strank", "2"}, {"busStaName", "C站"}, {"busLineName", "12路"}};
    // The input has no busLineId, so the details request goes out with an empty BUS_LINE_ID and
    // the chosen direction's FLAG.
    auto screen = openLine({{"busLineName", "12路"}}, &favourite, RealBusTimeViewController::kFromStrip);
    EXPECT_EQ(screen->direction(), c.direction);
    ASSERT_TRUE(waitForStops(*screen));
    EXPECT_EQ(requestsTo("Hesha_BusLine_DetailsQuery")[before].formValue("FLAG"), std::to_string(c.direction));
    EXPECT_EQ(requestsTo("Hesha_BusLine_DetailsQuery")[before].formValue("BUS_LINE_ID"), "");
    EXPECT_TRUE(sees(c.first));
    if (c.direction == 2) {
      // When the direction matches, the screen opens row 2 by itself. 90 seconds and 2 stops read
      // "2 stops, about 2 min", and the missing second bus reads "No bus yet".
      ASSERT_TRUE(waitFor([&] { return screen->expandedRow() == 2; }));
      settle();
      auto cell = expanded(*screen, 2);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->nextTimeLab->text(), "2 stops, about 2 min");
      EXPECT_EQ(cell->nextnextTimeLab->text(), "No bus yet") << "no second bus: the words of the stop details";
    } else {
      settle();
      EXPECT_FALSE(screen->expandedRow()) << "the favourite's direction does not match the line's";
    }
    dismissAlerts();
    nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(RealBusTimeTest, FavouritesMarkOnlyTheUsersOwnTripleMatch) {
  // The user logged in is 1001, whose entries are three of the five. Of those, only B站 matches a
  // shown stop by strank, flag and name: strank 2 has another name, and strank 3 is of flag 2.
  logIn("1001");
  useFake();
  onMethod("Hesa_BusLineStation_FavQuery", FakeReply::json(R"({"success":true,"busLines":[
      {"pubUserId":"1001","strank":"1","flag":"1","busStaName":"B站","coltStaId":"7"},
      {"pubUserId":"1001","strank":"2","flag":"1","busStaName":"另一站","coltStaId":"8"},
      {"pubUserId":"1001","strank":"3","flag":"2","busStaName":"D站","coltStaId":"9"},
      {"pubUserId":"2002","strank":"0","flag":"1","busStaName":"A站","coltStaId":"10"},
      {"strank":"0","flag":"1","busStaName":"A站","coltStaId":"11"}]})"));
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  ASSERT_TRUE(waitFor([&] { return screen->favourites().size() == 3; }));
  for (int row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    // Each row is opened in turn, and only row 1's favbtn may be marked.
    screen->didSelectRowAtIndexPath(*screen->table(), platform::ui::IndexPath::forRow(row, 0));
    quiet();
    auto cell = expanded(*screen, row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->favbtn->m_pMark, row == 1);
  }
}

TEST_F(RealBusTimeTest, AddRepliesSayWhetherTheStopIsSaved) {
  struct Case {
    const char* reply;
    bool saved;
    const char* message;
  };
  // A jsonVo success of 1, "1" or true counts as saved. A failure shows the server's message, and
  // a timeout asks whether to log in again. Neither of these marks the button.
  const Case cases[] = {
      {R"({"success":true,"jsonVo":{"success":1}})", true, "Saved as a favourite."},
      {R"({"success":true,"jsonVo":{"success":"1"}})", true, "Saved as a favourite."},
      {R"({"success":true,"jsonVo":{"success":true}})", true, "Saved as a favourite."},
      {R"({"success":false,"jsonVo":{"success":false},"message":"已收藏"})", false, "已收藏"},
      {R"({"success":false,"timeout":true})", false, "您当前为登出状态，是否需要重新登录"},
  };
  logIn("1001");
  useFake();
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  quiet();
  dismissAlerts();  // the one-time hint
  // Row 1, B站, is opened once; each case then taps its favbtn.
  screen->didSelectRowAtIndexPath(*screen->table(), platform::ui::IndexPath::forRow(1, 0));
  quiet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    onMethod("Hesha_BusStationCollection_Add", FakeReply::json(c.reply));
    auto cell = expanded(*screen, 1);
    ASSERT_TRUE(cell);
    // The button is unmarked before each tap, so the tap asks to add rather than to remove.
    cell->favbtn->m_pMark = false;
    ASSERT_TRUE(finger().tap(*cell->favbtn));
    ASSERT_TRUE(waitFor([&] { return !alertMessage().empty(); }));
    EXPECT_EQ(alertMessage(), c.message);
    EXPECT_EQ(cell->favbtn->m_pMark, c.saved);
    const auto sent = requestsTo("Hesha_BusStationCollection_Add").back();
    EXPECT_EQ(sent.formValue("strank"), "1");
    EXPECT_EQ(sent.formValue("busStaName"), "B站");
    // The add request names the stop, its strank, and the line's first stop as originStaName.
    EXPECT_EQ(sent.formValue("originStaName"), "A站");
    dismissAlerts();
    quiet();
  }
}

TEST_F(RealBusTimeTest, ARemoveWithNoMatchSendsNothing) {
  logIn("1001");
  useFake();
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  quiet();
  dismissAlerts();  // the one-time hint
  screen->didSelectRowAtIndexPath(*screen->table(), platform::ui::IndexPath::forRow(1, 0));
  quiet();
  auto cell = expanded(*screen, 1);
  ASSERT_TRUE(cell);
  // The button is marked by hand although no favourite matches row 1, so the remove finds no
  // record: an alert shows and no delete request is sent.
  cell->favbtn->m_pMark = true;
  ASSERT_TRUE(finger().tap(*cell->favbtn));
  EXPECT_EQ(alertMessage(), "Failed to remove favorites");
  quiet();
  EXPECT_EQ(countOf("Hesha_BusStationCollection_Delete"), 0u);
}

// ---- the get-off reminder ----

class ReminderTest : public RealBusTimeTest {
 protected:
  std::shared_ptr<RealBusTimeViewController> open() {
    useFake();
    auto screen = openLine();
    EXPECT_TRUE(waitForStops(*screen));
    quiet();
    dismissAlerts();  // the one-time hint
    return screen;
  }
  // Taps the stop-number button of a closed row.
  void tapNumber(RealBusTimeViewController& screen, int row) {
    auto cell = collapsed(screen, row);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(finger().tap(*cell->figureBtn));
    drain();
  }
};

TEST_F(ReminderTest, SetOnlyWithLocationAndEnoughStopsBefore) {
  using platform::device::AuthorizationStatus;
  struct Case {
    const char* why;
    bool enabled;
    AuthorizationStatus status;
    int row;
    const char* stations;  // nullptr: not set
    const char* alert;
    const char* watchedLat;  // nullptr: nothing stored
  };
  // Without location services on and allowed, nothing is stored. With BUS_REMIND_STATIONS unset,
  // the watched stop is the one before the chosen stop, and row 0 has none. Row 3 with 2 watches
  // row 1, whose latitude 30.11 is stored as "30.110000". Row 1 with 2 has no stop two before it.
  // A count of 7 falls back to one, which watches row 2 at "30.120000".
  const Case cases[] = {
      {"services off", false, AuthorizationStatus::AuthorizedAlways, 3, nullptr,
       RealBusTimeViewController::kLocationOffText, nullptr},
      {"denied", true, AuthorizationStatus::Denied, 3, nullptr, RealBusTimeViewController::kLocationOffText, nullptr},
      {"not asked yet", true, AuthorizationStatus::NotDetermined, 3, nullptr,
       RealBusTimeViewController::kLocationOffText, nullptr},
      {"the first stop", true, AuthorizationStatus::AuthorizedAlways, 0, nullptr, "提前1站提醒的站点已不在列表中",
       nullptr},
      {"two ahead", true, AuthorizationStatus::AuthorizedWhenInUse, 3, "2", "您已成功设置下车提醒", "30.110000"},
      {"two ahead of row 1", true, AuthorizationStatus::AuthorizedAlways, 1, "2", "提前2站提醒的站点已不在列表中",
       nullptr},
      {"out of range counts as one", true, AuthorizationStatus::AuthorizedAlways, 3, "7", "您已成功设置下车提醒",
       "30.120000"},
  };
  auto screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case first clears the stored reminder keys and the screen's own reminder, so no case
    // sees another case's reminder.
    for (const char* key : {"BUSREMIND_OFF_Lat", "BUSREMIND_OFF_Long", "BUSREMIND_OFF_Strank", "BUSREMIND_OFF_Flag",
                            "BUSREMIND_OFF_LineID", "BUS_REMIND_STATIONS"})
      removeKeyValue(key);
    screen->deleteOffbusJsonData();
    if (c.stations) setKeyValue("BUS_REMIND_STATIONS", c.stations);
    platform::device::LocationServices::setEnabled(c.enabled);
    platform::device::LocationServices::setAuthorizationStatus(c.status);
    drain();
    tapNumber(*screen, c.row);
    EXPECT_EQ(alertMessage(), c.alert);
    dismissAlerts();
    EXPECT_EQ(keyValue("BUSREMIND_OFF_Lat").value_or(""), c.watchedLat ? c.watchedLat : "");
    if (c.watchedLat) {
      EXPECT_EQ(keyValue("BUSREMIND_OFF_Strank"), "3") << "the chosen stop, not the watched one";
      EXPECT_EQ(keyValue("BUSREMIND_OFF_LineID"), "L12");
      EXPECT_EQ(keyValue("BUSREMIND_OFF_Flag"), "1");
      EXPECT_EQ(keyValue("BUS_REMIND_TYPE"), "ling");
      auto cell = collapsed(*screen, 3);
      // A marked button shows no number.
      EXPECT_TRUE(cell->figureBtn->m_pMark);
      EXPECT_EQ(cell->figureBtn->currentTitle(), "");
    }
  }
}

// A second tap on a marked number clears the reminder. The alarm notice clears it too, and the row
// number comes back as the button's title, 3 for row 2.
TEST_F(ReminderTest, TheMarkedButtonClearsAndTheAlarmNoticeRedraws) {
  authoriseLocation();
  auto screen = open();
  tapNumber(*screen, 2);
  dismissAlerts();
  ASSERT_TRUE(screen->hasReminder());
  tapNumber(*screen, 2);
  EXPECT_EQ(alertMessage(), "您已取消下车提醒");
  dismissAlerts();
  EXPECT_FALSE(keyValue("BUSREMIND_OFF_LineID"));
  EXPECT_FALSE(collapsed(*screen, 2)->figureBtn->m_pMark);

  tapNumber(*screen, 2);
  dismissAlerts();
  // Posting the notice alone clears the screen's reminder and the stored latitude.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeBusOffReminded);
  EXPECT_FALSE(screen->hasReminder());
  EXPECT_FALSE(keyValue("BUSREMIND_OFF_Lat"));
  EXPECT_EQ(collapsed(*screen, 2)->figureBtn->currentTitle(), "3");
}

TEST_F(ReminderTest, ASetReminderClearsWhateverLocationAllows) {
  using platform::device::AuthorizationStatus;
  struct Case {
    const char* why;
    bool enabled;
    AuthorizationStatus status;
  };
  const Case cases[] = {{"services off", false, AuthorizationStatus::AuthorizedAlways},
                        {"denied", true, AuthorizationStatus::Denied}};
  auto screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    authoriseLocation();
    tapNumber(*screen, 2);
    ASSERT_EQ(alertMessage(), "您已成功设置下车提醒");
    dismissAlerts();
    platform::device::LocationServices::setEnabled(c.enabled);
    platform::device::LocationServices::setAuthorizationStatus(c.status);
    drain();
    // The second tap clears the reminder even though location no longer allows setting one.
    tapNumber(*screen, 2);
    EXPECT_EQ(alertMessage(), "您已取消下车提醒");
    dismissAlerts();
    EXPECT_FALSE(keyValue("BUSREMIND_OFF_LineID"));
    EXPECT_FALSE(keyValue("BUSREMIND_OFF_Lat"));
    EXPECT_FALSE(screen->hasReminder());
    EXPECT_EQ(collapsed(*screen, 2)->figureBtn->currentTitle(), "3");
  }
}

TEST_F(ReminderTest, AWatchedStopWithoutCoordinatesStoresNoReminder) {
  authoriseLocation();
  removeKeyValue("BUS_REMIND_TYPE");
  useFake();
  auto line = Record::parse(lineReply());
  // Stop index 1 loses its latitude, and a reminder on row 2 watches that stop, the one before it.
  line["busLine"]["stations"][1].erase("geoLat");
  onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(line.dump()));
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  quiet();
  dismissAlerts();
  tapNumber(*screen, 2);
  EXPECT_EQ(alertMessage(), "不能获取该站点GPS数据,设置此站的到站提醒失败");
  EXPECT_FALSE(keyValue("BUSREMIND_OFF_LineID"));
  EXPECT_FALSE(screen->hasReminder());
  // The kind of alarm is settled all the same.
  EXPECT_EQ(keyValue("BUS_REMIND_TYPE"), "ling");
}

// There is one get-off reminder for the whole app: a new one names the one it
// would replace, and replaces it only when the rider says so.
TEST_F(ReminderTest, ANewReminderNamesTheOneSetAndReplacesItOnlyWhenTold) {
  authoriseLocation();
  // A reminder of line L99, stored with its name as if it had been set elsewhere.
  const std::pair<const char*, const char*> elsewhere[] = {
      {"BUSREMIND_OFF_LineID", "L99"}, {"BUSREMIND_OFF_Flag", "1"},       {"BUSREMIND_OFF_Strank", "5"},
      {"BUSREMIND_OFF_Lat", "30.3"},   {"BUSREMIND_OFF_Long", "120.2"},   {"BUSREMIND_OFF_Name", "99路 江边站"}};
  for (const auto& [key, value] : elsewhere) setKeyValue(key, value);
  auto screen = open();
  tapNumber(*screen, 2);
  // The question names the stored reminder by BUSREMIND_OFF_Name and the new one by line and stop
  // name.
  EXPECT_EQ(alertMessage(), "A get-off alert is set for 99路 江边站. Replace it with 12路 C站?");
  ASSERT_TRUE(tapAlertButton(0));  // Cancel
  drain();
  // Cancel leaves every stored key as it was and the row unmarked.
  for (const auto& [key, value] : elsewhere) EXPECT_EQ(keyValue(key), value) << key;
  EXPECT_FALSE(collapsed(*screen, 2)->figureBtn->m_pMark);

  tapNumber(*screen, 2);
  // Replace stores the new line, strank and name, and marks row 2.
  ASSERT_TRUE(tapAlertButton(1));  // Replace
  drain();
  EXPECT_EQ(alertMessage(), "您已成功设置下车提醒");
  dismissAlerts();
  EXPECT_EQ(keyValue("BUSREMIND_OFF_LineID"), "L12");
  EXPECT_EQ(keyValue("BUSREMIND_OFF_Strank"), "2");
  EXPECT_EQ(keyValue("BUSREMIND_OFF_Name"), "12路 C站");
  EXPECT_TRUE(collapsed(*screen, 2)->figureBtn->m_pMark);

  // One stored before reminders kept their names is named all the same.
  removeKeyValue("BUSREMIND_OFF_Name");
  // Row 3 is tapped while row 2's reminder is set; with no stored name, the question speaks of the
  // stop set earlier.
  tapNumber(*screen, 3);
  EXPECT_EQ(alertMessage(), "A get-off alert is set for the stop set earlier. Replace it with 12路 D站?");
}

TEST_F(ReminderTest, AReminderOfAnotherLineMarksNothing) {
  // A reminder of another line, with the same flag and strank as row 2.
  setKeyValue("BUSREMIND_OFF_LineID", "L99");
  setKeyValue("BUSREMIND_OFF_Flag", "1");
  setKeyValue("BUSREMIND_OFF_Strank", "2");
  auto screen = open();
  EXPECT_FALSE(screen->hasReminder());
  EXPECT_FALSE(collapsed(*screen, 2)->figureBtn->m_pMark);
  // Only the line id changes. isHasRemindStation reads the stored keys again, and now the reminder
  // belongs to this line.
  setKeyValue("BUSREMIND_OFF_LineID", "L12");
  screen->isHasRemindStation();
  EXPECT_TRUE(screen->hasReminder());
}

// ---- what the screen draws ----

// The end an arrow picture points to: the one whose outermost painted
// columns spread furthest up and down (the head, against the shaft's end).
enum class Head { Left, Right };
Head arrowHead(const platform::render::Image& picture) {
  const int width = picture.pixelWidth(), height = picture.pixelHeight();
  // painted lists, from left to right, each column that has a pixel more than half opaque.
  std::vector<int> painted;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (picture.pixel(x, y).a > 0.5) {
        painted.push_back(x);
        break;
      }
  // Gives the height that pixels more than half opaque cover across four columns, starting at an
  // end and stepping inward.
  auto spread = [&](int from, int step) {
    int top = height, bottom = -1;
    for (int x = from; x != from + 4 * step; x += step)
      for (int y = 0; y < height; ++y)
        if (picture.pixel(x, y).a > 0.5) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top;
  };
  if (painted.empty()) return Head::Left;
  // For example, an arrow whose head spans rows 2 to 20 in its last four columns, and whose shaft
  // spans rows 10 to 12 in its first four, gives 18 against 2, so the head is on the right. A
  // picture with no painted pixel counts as Left.
  return spread(painted.back(), -1) > spread(painted.front(), 1) ? Head::Right : Head::Left;
}

// The header above the list reads as the list does: the first stop, the arrow
// pointing on, the last stop. The server names the line's ends as direction 1
// has them; direction 2 lists the stops the other way round.
TEST_F(RealBusTimeTest, TheHeaderReadsFromTheListsFirstStopToItsLast) {
  // Direction 2's reply lists the stops reversed, D站 first, with strank renumbered from 0.
  auto returnLine = Record::parse(lineReply("2"));
  auto& stops = returnLine["busLine"]["stations"];
  std::reverse(stops.begin(), stops.end());
  for (size_t i = 0; i < stops.size(); ++i) stops[i]["strank"] = std::to_string(i);
  useFake();
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen));
  quiet();
  dismissAlerts();
  struct Case {
    int direction;
    const char* first;
    const char* last;
  };
  // Direction 1 comes first, then the turn to direction 2.
  for (const Case c : {Case{1, "A站", "D站"}, Case{2, "D站", "A站"}}) {
    SCOPED_TRACE(c.direction);
    if (c.direction == 2) {
      onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(returnLine.dump()));
      ASSERT_TRUE(tapText("返程"));
      ASSERT_TRUE(waitFor([&] { return screen->line() && screen->line()->direction == "2"; }));
      quiet();
    }
    // Row texts carry two leading spaces. The first and last rows must name the line's ends before
    // the header is read.
    ASSERT_EQ(collapsed(*screen, 0)->stationLab->text(), std::string("  ") + c.first);
    ASSERT_EQ(collapsed(*screen, 3)->stationLab->text(), std::string("  ") + c.last);
    // The header is what lies above the list.
    std::vector<std::shared_ptr<platform::ui::Label>> labels;
    std::shared_ptr<platform::ui::Button> arrow;
    // Each view of the screen other than the table counts as header. Its labels are collected, and
    // the arrow is a child button that shows an image.
    for (const auto& part : screen->view()->subviews()) {
      if (part == screen->table()) continue;
      labelsUnder(*part, labels);
      for (const auto& sub : part->subviews())
        if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(sub); button && button->currentImage())
          arrow = button;
    }
    auto labelOf = [&](const std::string& text) -> std::shared_ptr<platform::ui::Label> {
      for (const auto& label : labels)
        if (label->text() == text) return label;
      return nullptr;
    };
    auto first = labelOf(c.first), last = labelOf(c.last);
    ASSERT_TRUE(first && last && arrow);
    const auto at = [this](const platform::ui::View& view) { return view.convert(view.bounds(), window().get()); };
    // In window coordinates, the first stop's label ends before the arrow begins, and the last
    // stop's label begins after the arrow ends.
    EXPECT_LE(at(*first).maxX(), at(*arrow).minX());
    EXPECT_GE(at(*last).minX(), at(*arrow).maxX());
    EXPECT_EQ(arrowHead(*arrow->currentImage()), Head::Right) << "the arrow points to the last stop";
  }
}

// Numbers of one digit and of two stand in the middle of their circles, whole,
// on the rows and on the opened stop.
TEST_F(RealBusTimeTest, StopNumbersStandInsideTheirCircles) {
  useFake();
  // Twelve stops, so the rows are numbered 1 to 12.
  onMethod("Hesha_BusLine_DetailsQuery", FakeReply::json(lineReply("1", 12)));
  auto screen = openLine();
  ASSERT_TRUE(waitForStops(*screen, 12));
  quiet();
  dismissAlerts();
  // Row 10 is opened. Of the rows checked, rows 0 and 8 show one digit, rows 9 to 11 show two, and
  // row 10 is the opened stop.
  tapRow(*screen->table(), 10);
  settle();
  ASSERT_EQ(screen->expandedRow(), 10);
  for (int row : {0, 8, 9, 10, 11}) {
    SCOPED_TRACE(row);
    auto cell = std::dynamic_pointer_cast<BusStopCell>(rowCell(*screen->table(), row));
    ASSERT_TRUE(cell);
    auto& number = *cell->figureBtn;
    number.layoutIfNeeded();
    EXPECT_EQ(number.currentTitle(), std::to_string(row + 1));
    const auto circle = number.imageView()->frame();
    const auto& title = *number.titleLabel();
    // The circle is 27 points wide. The number keeps at least 3 points from each side, and its
    // centre stays within half a point of the circle's.
    EXPECT_EQ(circle.size.width, 27);
    // Inside the ring (1.8 points), with some air.
    EXPECT_GE(title.frame().minX(), circle.minX() + 3);
    EXPECT_LE(title.frame().maxX(), circle.maxX() - 3);
    EXPECT_NEAR(title.frame().midX(), circle.midX(), 0.5);
    EXPECT_NEAR(title.frame().midY(), circle.midY(), 0.5);
    // Laying out the title at its own width needs no more than that width, so no digit is cut.
    EXPECT_LE(title.makeLayout(title.frame().width()).size().width, title.frame().width()) << "the whole number shows";
  }
}

// The screen's short notes stand over the line's header: not over a stop,
// and not over the bottom buttons, whose titles they would read as one with.
TEST_F(RealBusTimeTest, NotesStandOverTheHeaderNotOverAStopNorTheBottomButtons) {
  struct Case {
    const char* why;
    std::string vehicles;
    const char* note;
  };
  // There is one note per vehicle reply: the interval note when vehicles come, and the
  // no-information note when none do.
  const Case cases[] = {
      {"vehicles: the poll's interval", vehicles(R"([{"flag":"1","position":2,"strank":"1"}])"),
       "Will refresh every 10 seconds."},
      {"none", vehicles("[]"), "No real-time information for this route."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    useFake();
    onMethod("Hesha_BusLineRealData_Query", FakeReply::json(c.vehicles));
    auto screen = openLine();
    ASSERT_TRUE(waitForStops(*screen));
    const std::string text = platform::ui::localized(c.note);
    // The note is looked for by its localized text.
    ASSERT_TRUE(waitFor([&] { return noteBox(*nav_->view(), *window(), text).has_value(); }));
    layout();
    const auto box = *noteBox(*nav_->view(), *window(), text);
    auto& table = *screen->table();
    // Only the part of each row inside the table's bounds counts, so a row's scrolled-off part
    // does not fail the check.
    const auto inSight = table.convert(table.bounds(), window().get());
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
      auto cell = table.cellForRowAtIndexPath(platform::ui::IndexPath::forRow(row, 0));
      // A row with no cell is skipped.
      if (!cell) continue;
      EXPECT_FALSE(cell->convert(cell->bounds(), window().get()).intersection(inSight).intersects(box))
          << "stop " << row + 1;
    }
    // The bottom buttons are the view that holds the one tagged kRemindTag.
    auto buttons = screen->view()->viewWithTag(RealBusTimeViewController::kRemindTag)->superview();
    EXPECT_FALSE(buttons->convert(buttons->bounds(), window().get()).intersects(box)) << "the bottom buttons";
    // The header: the white band with the line's name.
    std::vector<std::shared_ptr<platform::ui::Label>> labels;
    labelsUnder(*screen->view(), labels);
    auto name = std::find_if(labels.begin(), labels.end(), [](const auto& l) { return l->text() == "12路"; });
    ASSERT_NE(name, labels.end());
    // The header is the view that holds the 12路 label, and the note's centre must lie inside it.
    auto header = (*name)->superview();
    EXPECT_TRUE(header->convert(header->bounds(), window().get()).contains(box.center())) << "the header";
    dismissAlerts();
    nav_->popViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

}  // namespace
}  // namespace hesha::test
