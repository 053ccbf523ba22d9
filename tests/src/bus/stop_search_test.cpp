// The stop search and the stop details against a scripted server: results,
// the history, the cards and the line opened from a direction row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/base/run_loop.h"
#include "platform/store/plist.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BStationViewController.h"
#include "tests/src/app/support/text_fit.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

class StopSearchTest : public BusScreenTest {
 protected:
  void idle() {
    platform::base::RunLoop::main().runUntil([] { return false; }, 0.2);
    drain();
    clock().advance(1.5);
    drain();
    layout();
  }
  std::shared_ptr<BSDetailViewController> openDetails(const std::string& reply) {
    useFake();
    onMethod("Hesha_BusStation_DetailsQuery", FakeReply::json(reply));
    auto details = std::make_shared<BSDetailViewController>();
    details->setBusBaseMsgDic({{"stationName", "市民中心"}});
    const size_t before = countOf("Hesha_BusStation_DetailsQuery");
    nav_->pushViewController(details, false);
    drain();
    EXPECT_TRUE(waitForCount("Hesha_BusStation_DetailsQuery", before + 1));
    idle();
    return details;
  }
  // Each line of the cards shows whole (the titles; the next bus and, under
  // it, the direction's end stops), over no other line and no divider.
  void expectEveryLineWhole(BSDetailViewController& details, size_t lines) {
    std::vector<std::shared_ptr<platform::ui::Label>> labels;
    labelsUnder(*details.cards(), labels);
    EXPECT_EQ(labels.size(), lines);
    // The dividers: the one-point lines across a card.
    std::vector<platform::base::Rect> dividers;
    for (auto& view : details.cards()->subviews())
      if (view->frame().height() == 1) dividers.push_back(view->frame());
    for (size_t i = 0; i < labels.size(); ++i) {
      const auto& label = *labels[i];
      SCOPED_TRACE(label.text());
      EXPECT_TRUE(drawnInside(label));
      for (size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_FALSE(label.frame().intersects(labels[j]->frame())) << labels[j]->text();
      for (const auto& divider : dividers) EXPECT_FALSE(label.frame().intersects(divider));
    }
  }
  // Card views of the scroll view: the white ones with a border.
  std::vector<double> cardHeights(BSDetailViewController& details) {
    std::vector<double> heights;
    for (auto& view : details.cards()->subviews())
      if (view->borderWidth() == 1) heights.push_back(view->frame().height());
    return heights;
  }
};

TEST_F(StopSearchTest, ResultsAndAHistoryOfOneEntryAName) {
  useFake();
  onMethod("Hesha_BusStation_Query",
           FakeReply::json(R"({"success":true,"stations":[{"stationName":"市民中心","stationId":"9"},
                                                             {"stationName":"市民广场","stationId":"10"}]})"));
  onMethod("Hesha_BusStation_DetailsQuery", FakeReply::json(R"({"success":true,"stations":[]})"));
  auto screen = open<BStationViewController>(BStationViewController::kClassName);
  ASSERT_TRUE(screen);
  screen->field()->setText("市民");
  screen->searchAction();
  ASSERT_TRUE(waitForCount("Hesha_BusStation_Query", 1));
  idle();
  EXPECT_EQ(screen->results()->numberOfRowsInSection(0), 2);
  EXPECT_TRUE(screen->history()->isHidden());
  // The list returns to the history when the search shows again: the second stop is opened from the results as they
  // were.
  for (int row : {1, 0}) {
    screen->didSelectRowAtIndexPath(*screen->results(), platform::ui::IndexPath::forRow(row, 0));
    idle();
    EXPECT_EQ(topClass(), BSDetailViewController::kClassName);
    nav_->popToViewController(screen.get(), false);
    drain();
  }
  // Both stops are remembered as names only, the last opened first.
  EXPECT_EQ(screen->historyEntries(), Record::array({{{"stationName", "市民中心"}}, {{"stationName", "市民广场"}}}));
  EXPECT_EQ(platform::store::readPlist(UICustommFile::dataFilePath(history::busStops().file)),
            screen->historyEntries());

  onMethod("Hesha_BusStation_Query", FakeReply::json(R"({"success":true,"stations":[]})"));
  screen->field()->setText("无此站");
  screen->searchAction();
  ASSERT_TRUE(waitForCount("Hesha_BusStation_Query", 2));
  idle();
  EXPECT_EQ(alertMessage(), "No such stop was found.");
  EXPECT_FALSE(screen->history()->isHidden());
}

TEST_F(StopSearchTest, CardsOfTwoAndOneDirection) {
  auto details = openDetails(R"({"success":true,"stations":[
      {"busLineId":"3","busLineName":"3路","stationName":"市民中心","flag":"1","dura":"150","stations":2,
       "startStation":"东站","endStation":"西站","strank":"4"},
      {"busLineId":"5","busLineName":"5路","stationName":"市民中心","flag":"2","dura":"-1","stations":1,
       "startStation":"北站","endStation":"南站","strank":"2"},
      {"busLineName":"无编号","stationName":"市民中心","flag":"1"},
      {"busLineId":"3","busLineName":"3路","stationName":"市民中心","flag":"2",
       "startStation":"西站","endStation":"东站","strank":"7"}]})");
  EXPECT_TRUE(sees(" 共有2路公交 市民中心"));
  EXPECT_EQ(cardHeights(*details), (std::vector<double>{130, 86}));
  EXPECT_DOUBLE_EQ(details->cards()->contentSize().height, 40 + 88 + 12 + 40 + 44 + 12 + 40);
  EXPECT_TRUE(sees("Stops left: 2, about 3 min"));
  EXPECT_TRUE(sees("No bus yet"));
  EXPECT_TRUE(sees("No data"));
  expectEveryLineWhole(*details, 2 + 3 * 2);

  // Coming back draws the cards once more, without leftovers.
  details->viewWillAppear(false);
  ASSERT_TRUE(waitForCount("Hesha_BusStation_DetailsQuery", 2));
  idle();
  EXPECT_EQ(cardHeights(*details), (std::vector<double>{130, 86}));

  // The left-pointing row of line 3 opens its second direction at this stop.
  ASSERT_TRUE(tapText("西站 - 东站"));
  drain();
  auto realTime = std::dynamic_pointer_cast<RealBusTimeViewController>(nav_->topViewController());
  ASSERT_TRUE(realTime);
  EXPECT_EQ(realTime->direction(), 2);
}

TEST_F(StopSearchTest, AFailedRefreshTellsTheUserAndKeepsTheCards) {
  struct Case {
    FakeReply reply;
    const char* message;
  };
  const Case cases[] = {
      {FakeReply::of(500, "text/html", "<html></html>"), "Network failure. Please try later."},
      {FakeReply::json("{}"), "Network failure. Please try later."},
      {FakeReply::json(R"({"success":false,"timeout":true})"), "您当前为登出状态，是否需要重新登录"},
  };
  auto details = openDetails(R"({"success":true,"stations":[
      {"busLineId":"3","busLineName":"3路","stationName":"市民中心","flag":"1","dura":"150","stations":2,
       "startStation":"东站","endStation":"西站","strank":"4"}]})");
  ASSERT_EQ(cardHeights(*details), (std::vector<double>{86}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    onMethod("Hesha_BusStation_DetailsQuery", c.reply);
    const size_t before = countOf("Hesha_BusStation_DetailsQuery");
    details->viewWillAppear(false);
    ASSERT_TRUE(waitForCount("Hesha_BusStation_DetailsQuery", before + 1));
    idle();
    EXPECT_EQ(alertMessage(), c.message);
    dismissAlerts();
    EXPECT_TRUE(sees(" 共有1路公交 市民中心"));
    EXPECT_EQ(cardHeights(*details), (std::vector<double>{86}));
  }
}

// At ten to midnight some lines through a stop have ended for the day. A
// stop's card and the line opened from it at that stop say alike that no bus
// is coming, whichever page the rider reads it on.
TEST_F(StopSearchTest, AtNightAStopsCardAndTheLineOpenedFromItSayTheSame) {
  // 23:50 in the city (GMT+8) on 2026-01-01, against the stand-in city.
  clock().setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600 + (15 * 60 + 50) * 60)));
  auto details = std::make_shared<BSDetailViewController>();
  details->setBusBaseMsgDic({{"stationName", "市民中心"}});
  nav_->pushViewController(details, false);
  ASSERT_TRUE(waitFor([&] { return !details->passing().empty(); }));
  idle();
  // The arrival labels of the direction rows, in the order of the lines' entries.
  std::vector<std::shared_ptr<platform::ui::Label>> arrivalLabels;
  for (const auto& view : details->cards()->subviews())
    if (auto label = std::dynamic_pointer_cast<platform::ui::Label>(view); label && label->font().size == 15)
      arrivalLabels.push_back(label);
  std::vector<bus::PassingLine> entries;
  for (const auto& group : details->passing()) entries.insert(entries.end(), group.begin(), group.end());
  ASSERT_EQ(arrivalLabels.size(), entries.size());

  const auto hasMinutes = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  int noBus = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string card = arrivalLabels[i]->text();
    SCOPED_TRACE(entries[i].lineName + " " + entries[i].direction + ": " + card);
    details->goToRealTimeVC(entries[i]);
    auto line = std::dynamic_pointer_cast<RealBusTimeViewController>(nav_->topViewController());
    ASSERT_TRUE(line);
    ASSERT_TRUE(waitFor([&] { return line->expandedRow() && !line->arrivals().empty(); }));
    idle();
    auto cell = std::dynamic_pointer_cast<BusRealSecondCell>(rowCell(*line->table(), *line->expandedRow()));
    ASSERT_TRUE(cell);
    const std::string next = cell->nextTimeLab->text();
    if (hasMinutes(card)) {
      EXPECT_TRUE(hasMinutes(next)) << next;
    } else {
      ++noBus;
      EXPECT_EQ(next, card);
    }
    dismissAlerts();
    nav_->popToViewController(details.get(), false);
    idle();
  }
  EXPECT_GT(noBus, 0) << "some line has ended for the day";
}

TEST_F(StopSearchTest, NoCardsForNoLines) {
  auto details = openDetails(R"({"success":true,"stations":[]})");
  EXPECT_TRUE(sees(" 共有0路公交 市民中心"));
  EXPECT_TRUE(cardHeights(*details).empty());
  EXPECT_DOUBLE_EQ(details->cards()->contentSize().height, 40);
}

}  // namespace
}  // namespace hesha::test
