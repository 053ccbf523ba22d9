// The bus home and its line search against a scripted server: results, the
// one-search-at-a-time rule, a failed search, no such line, the history file,
// and the line cell built from its interface file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/bus/BLineCell.h"
#include "src/bus/BLineViewController.h"
#include "src/bus/BStationViewController.h"
#include "src/bus/BusRootViewController.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

class LineSearchTest : public BusScreenTest {
 protected:
  // The fake answers the bus methods before the search screen opens. Half a second on the fake
  // clock then lets whatever the screen schedules in that time run before the caller acts.
  std::shared_ptr<BLineViewController> openSearch() {
    useFake();
    auto screen = open<BLineViewController>(BLineViewController::kClassName);
    clock().advance(0.5);
    drain();
    layout();
    return screen;
  }
  // Sets the text and calls the search action directly; nothing is typed into the field.
  void search(BLineViewController& screen, const std::string& text) {
    screen.field()->setText(text);
    screen.searchAction();
  }
  // count is the total number of line searches the server has seen in this test, not just the new
  // ones. The run loop turns for 0.2 s so the reply is handled, then 1.5 s of fake time passes
  // before the final layout.
  void waitForReply(size_t count) {
    ASSERT_TRUE(waitForCount("Hesha_BusLine_Query", count));
    platform::base::RunLoop::main().runUntil([] { return false; }, 0.2);
    drain();
    clock().advance(1.5);
    drain();
    layout();
  }
  // A missing or unreadable file gives an empty Record, which reads as null.
  Record historyFile() const {
    return platform::store::readPlist(UICustommFile::dataFilePath(history::busLines().file)).value_or(Record());
  }
};

// Opening the bus home hides the outer navigation bar. backToHome must show it again and leave the
// bus home, once a second of fake time has passed.
TEST_F(LineSearchTest, TheBusHomeShowsTheLineTabWithTheOuterBarHidden) {
  auto root = open<BusRootViewController>(BusRootViewController::kClassName);
  ASSERT_TRUE(root && root->tabBar());
  EXPECT_GE(root->tabBar()->viewControllers().size(), 1u);
  EXPECT_EQ(root->tabBar()->selectedIndex(), 0);
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  root->backToHome();
  drain();
  clock().advance(1);
  drain();
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  EXPECT_NE(topClass(), BusRootViewController::kClassName);
}

// The line and the stop search fields keep their placeholder and the typed
// name off their left and right borders.
TEST_F(LineSearchTest, SearchFieldsKeepTheirTextsOffTheBorders) {
  useFake();
  for (const char* name : {BLineViewController::kClassName, BStationViewController::kClassName}) {
    SCOPED_TRACE(name);
    auto screen = open<BusSearchPage>(name);
    ASSERT_TRUE(screen && screen->field());
    auto& field = *screen->field();
    const auto bounds = field.bounds();
    const auto placeholder = field.placeholderRectForBounds(bounds);
    EXPECT_GE(placeholder.minX(), bounds.minX() + 5);
    EXPECT_LE(placeholder.maxX(), bounds.maxX() - 5);
    finger().tap(field);
    finger().type("1");
    ASSERT_TRUE(field.isEditing());
    const auto typed = field.editingRectForBounds(bounds);
    EXPECT_GE(typed.minX(), bounds.minX() + 5);
    EXPECT_LE(typed.maxX(), bounds.maxX() - 5);
    field.resignFirstResponder();
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

// A second search while the first is still out sends nothing more, so a single request carries
// BUS_LINE_NAME 12. After that, a 500 keeps the three old rows, and a reply with no lines hides
// the results and shows the no-line notice.
TEST_F(LineSearchTest, ResultsReplaceTheHistoryAndAFailureKeepsThem) {
  auto screen = openSearch();
  onMethod("Hesha_BusLine_Query", FakeReply::json(R"({"success":true,"busLines":[
      {"busLineId":"1","busLineName":"12路"},{"busLineId":"2","busLineName":"112路"},{"busLineId":"3","busLineName":"K12路"}]})"));
  search(*screen, "12");
  search(*screen, "12");
  EXPECT_TRUE(sees("Searching... Please wait..."));
  waitForReply(1);
  EXPECT_EQ(countOf("Hesha_BusLine_Query"), 1u) << "one search at a time";
  EXPECT_EQ(requestsTo("Hesha_BusLine_Query")[0].formValue("BUS_LINE_NAME"), "12");
  EXPECT_FALSE(screen->results()->isHidden());
  EXPECT_TRUE(screen->history()->isHidden());
  EXPECT_EQ(screen->results()->numberOfRowsInSection(0), 3);

  onMethod("Hesha_BusLine_Query", FakeReply::json("{}", 500));
  search(*screen, "9");
  waitForReply(2);
  EXPECT_EQ(screen->results()->numberOfRowsInSection(0), 3) << "a failed search keeps the old results";
  EXPECT_FALSE(screen->results()->isHidden());

  onMethod("Hesha_BusLine_Query", FakeReply::json(R"({"success":true,"busLines":[]})"));
  search(*screen, "999");
  waitForReply(3);
  EXPECT_TRUE(screen->results()->isHidden());
  EXPECT_FALSE(screen->noLineView()->isHidden());

  // The text-change notice alone, with no new text, brings the history back and hides the notice.
  platform::base::NotificationCenter::defaultCenter().post(platform::ui::kTextFieldTextDidChange);
  EXPECT_FALSE(screen->history()->isHidden());
  EXPECT_TRUE(screen->noLineView()->isHidden());

  // With an empty name the search only asks for a name.
  screen->field()->setText("");
  screen->searchAction();
  EXPECT_EQ(alertMessage(), "Please enter the name of the query line");
}

TEST_F(LineSearchTest, NoSuchLineHidesTheHistoryUntilTheNameIsEdited) {
  // The history is written before the screen opens, so the screen shows it from the start.
  platform::store::writePlist(UICustommFile::dataFilePath(history::busLines().file),
                              Record::array({{{"busLineName", "12路"}, {"busLineId", "L12"}}}));
  auto screen = openSearch();
  ASSERT_TRUE(sees("12路"));
  onMethod("Hesha_BusLine_Query", FakeReply::json(R"({"success":true,"busLines":[]})"));
  search(*screen, "999");
  waitForReply(1);
  EXPECT_TRUE(sees("No such line was found."));
  EXPECT_FALSE(sees("历史线路选择"));
  EXPECT_FALSE(sees("12路")) << "the history does not lie under the notice";

  // An edit of the name brings the history back, and its top row opens its line.
  ASSERT_TRUE(finger().tap(*screen->field()));
  ASSERT_TRUE(finger().type("1"));
  drain();
  layout();
  EXPECT_FALSE(sees("No such line was found."));
  ASSERT_TRUE(tapText("12路"));
  drain();
  EXPECT_EQ(topClass(), RealBusTimeViewController::kClassName);
}

TEST_F(LineSearchTest, TheLineCellIsBuiltFromItsInterfaceFile) {
  // create builds the cell from its interface file; the asserts check that each outlet is set.
  auto cell = BLineCell::create();
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->leftSide && cell->rightSide && cell->lineImageView);
  EXPECT_EQ(cell->reuseIdentifier(), "BLineCell");
  EXPECT_EQ(cell->lineImageView->image(), platform::render::imageNamed("left_bus"));
  cell->leftSide->setText("12路");
  cell->rightSide->setText("8站");
  // Laid in a row: the picture, the name, the second text, each inside the row and inside the content view.
  cell->setFrame({0, 0, 320, BLineCell::kHeight});
  home_->view()->addSubview(cell);
  layout();
  EXPECT_TRUE(sees("12路"));
  EXPECT_TRUE(sees("8站"));
  auto onScreen = [&](const platform::ui::View& part) { return part.convert(part.bounds(), window().get()); };
  const auto picture = onScreen(*cell->lineImageView), left = onScreen(*cell->leftSide),
             right = onScreen(*cell->rightSide), row = onScreen(*cell);
  EXPECT_LE(picture.maxX(), left.minX());
  EXPECT_LE(left.maxX(), right.minX());
  for (const auto& part : {picture, left, right}) {
    EXPECT_GE(part.minY(), row.minY());
    EXPECT_LE(part.maxY(), row.maxY());
  }
  EXPECT_EQ(cell->leftSide->superview(), cell->contentView());
}

TEST_F(LineSearchTest, HistoryKeepsOneEntryANameNewestFirstAsTexts) {
  auto screen = openSearch();
  // A null entry writes no file at all, so the read gives a null Record rather than an empty list.
  screen->writeHistoryData(nullptr);
  EXPECT_TRUE(historyFile().is_null()) << "nothing opened, nothing written";
  {
    // busLineId given as the number 12 is stored as the text "12", and the extra field is not
    // stored.
    const Record entry{{"busLineName", "12路"}, {"busLineId", 12}, {"extra", {1, 2}}};
    screen->writeHistoryData(&entry);
  }
  {
    const Record entry{{"busLineName", "K15路"}, {"busLineId", "15"}};
    screen->writeHistoryData(&entry);
  }
  {
    // A second 12路 takes the place of the first, at the top, rather than being added. Two entries
    // remain, newest first.
    const Record entry{{"busLineName", "12路"}, {"busLineId", "12"}};
    screen->writeHistoryData(&entry);
  }
  const Record expected =
      Record::array({{{"busLineName", "12路"}, {"busLineId", "12"}}, {{"busLineName", "K15路"}, {"busLineId", "15"}}});
  EXPECT_EQ(historyFile(), expected);
  EXPECT_EQ(screen->historyEntries(), expected);
}

TEST_F(LineSearchTest, OpeningALineRemembersItAndDeletingTheLastRowEmptiesTheFile) {
  auto screen = openSearch();
  onMethod("Hesha_BusLine_Query",
           FakeReply::json(R"({"success":true,"busLines":[{"busLineId":"L12","busLineName":"12路"}]})"));
  search(*screen, "12");
  waitForReply(1);
  // Opening a result both records the line in the history and asks for the line's details by its
  // id.
  tapRow(*screen->results(), 0);
  drain();
  EXPECT_EQ(topClass(), RealBusTimeViewController::kClassName);
  EXPECT_EQ(historyFile(), Record::array({{{"busLineName", "12路"}, {"busLineId", "L12"}}}));
  ASSERT_TRUE(waitForCount("Hesha_BusLine_DetailsQuery", 1));
  EXPECT_EQ(requestsTo("Hesha_BusLine_DetailsQuery")[0].formValue("BUS_LINE_ID"), "L12");
  // Back on the search screen, with fake time for the pop to end, before a history row is deleted.
  nav_->popViewControllerAnimated(false);
  drain();
  clock().advance(1.5);
  drain();
  layout();

  // The delete asks first, and button 1 confirms it. Removing the last entry leaves an empty list
  // in the file, not a missing file.
  screen->commitEditingStyle(*screen->history(), platform::ui::TableViewCellEditingStyle::Delete,
                             platform::ui::IndexPath::forRow(0, 0));
  ASSERT_TRUE(tapAlertButton(1));
  drain();
  EXPECT_EQ(historyFile(), Record::array());
  EXPECT_EQ(screen->history()->numberOfRowsInSection(0), 0);
}

}  // namespace
}  // namespace hesha::test
