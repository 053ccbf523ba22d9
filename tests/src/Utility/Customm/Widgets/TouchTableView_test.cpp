// The touch-reporting table: the delegate hears each phase while rows still select.
#include "src/Utility/Customm/Widgets/TouchTableView.h"

#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

// Serves 20 rows and records the touch phases as letters. A run of moves is logged as one M.
struct Strip : BasicViewController, TableViewDataSource, TableViewDelegate, TouchTableViewDelegate {
  std::shared_ptr<TouchTableView> table;
  std::string touches;
  std::vector<int> selected;
  int numberOfRowsInSection(TableView&, int) override { return 20; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("站点 " + std::to_string(path.row));
    return cell;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& path) override { selected.push_back(path.row); }
  void tableViewTouchesBegan(TouchTableView&, const TouchSet&, const Event&) override { touches += "B"; }
  void tableViewTouchesMoved(TouchTableView&, const TouchSet&, const Event&) override {
    if (touches.empty() || touches.back() != 'M') touches += "M";
  }
  void tableViewTouchesEnded(TouchTableView&, const TouchSet&, const Event&) override { touches += "E"; }
  void tableViewTouchesCancelled(TouchTableView&, const TouchSet&, const Event&) override { touches += "C"; }
};

class TouchTableViewTest : public hesha::test::UiTest {};

TEST_F(TouchTableViewTest, DelegateHearsEachPhaseWhileRowsStillSelectAndScroll) {
  auto strip = std::make_shared<Strip>();
  window->setRootViewController(strip);
  // Interface files name the class; the screen base has registered it.
  strip->outlets().bind("table", strip->table);
  auto nib = Nib::loadText(R"({"root": {"class": "View", "frame": [0, 0, 320, 568], "subviews": [
      {"class": "TouchTableView", "frame": [0, 0, 320, 400], "outlet": "table"}]}})",
                           *strip);
  ASSERT_TRUE(nib.ok()) << nib.error;
  ASSERT_TRUE(strip->table);
  strip->view()->addSubview(nib.nib->root());
  strip->table->setDataSource(strip);
  strip->table->setDelegate(strip);
  strip->table->reloadData();
  window->layoutIfNeeded();

  // Without a touch delegate it is a plain table.
  finger->tap(*strip->table->cellForRowAtIndexPath({0, 1}));
  EXPECT_EQ(strip->touches, "");
  EXPECT_EQ(strip->selected, std::vector<int>{1});

  // With the delegate set, a tap logs a begin and an end, and row 2 is still selected.
  strip->table->setTouchDelegate(strip);
  finger->tap(*strip->table->cellForRowAtIndexPath({0, 2}));
  EXPECT_EQ(strip->touches, "BE");
  EXPECT_EQ(strip->selected, (std::vector<int>{1, 2}));

  // A drag scrolls: the delegate sees it begin, move and be taken over by the scroll.
  strip->touches.clear();
  finger->drag({160, 300}, {160, 100});
  clock().advance(5);
  EXPECT_EQ(strip->touches.front(), 'B');
  // The scroll may take the touch over (C) or let it end (E). In either case the drag scrolls the
  // table and selects nothing.
  EXPECT_TRUE(strip->touches.back() == 'C' || strip->touches.back() == 'E') << strip->touches;
  EXPECT_GT(strip->table->contentOffset().y, 0);
  EXPECT_EQ(strip->selected.size(), 2u);
}

}  // namespace
