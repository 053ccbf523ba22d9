// The pull controls of a table, driven by a finger: how far a pull must go,
// the header fading with it, the footer showing only past the end, and the
// inset each keeps while it refreshes.
#include "src/Utility/Customm/Widgets/PullRefreshView.h"

#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
  int count = 20;
  std::shared_ptr<PullRefreshView> header, footer;
  int numberOfRowsInSection(TableView&, int) override { return count; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("行 " + std::to_string(path.row));
    return cell;
  }
  void scrollViewDidScroll(ScrollView& view) override {
    header->scrollViewDidScroll(view);
    footer->scrollViewDidScroll(view);
  }
  void scrollViewWillEndDragging(ScrollView& view, platform::base::Point, platform::base::Point& target) override {
    header->scrollViewWillEndDragging(view, target);
    footer->scrollViewWillEndDragging(view, target);
  }
  void scrollViewDidEndDragging(ScrollView& view, bool) override {
    header->scrollViewDidEndDragging(view);
    footer->scrollViewDidEndDragging(view);
  }
};

class PullRefreshViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    table = std::make_shared<TableView>();
    table->setFrame({0, 0, 320, 400});
    window->addSubview(table);
    rows->header = std::make_shared<PullRefreshView>(PullRefreshView::Edge::Top, [this] { ++refreshes; });
    rows->footer = std::make_shared<PullRefreshView>(PullRefreshView::Edge::Bottom, [this] { ++loads; });
    table->setDataSource(rows);
    table->setDelegate(rows);
    rows->header->attachTo(table);
    rows->footer->attachTo(table);
    table->reloadData();
    window->layoutIfNeeded();
  }
  void settle() { clock().advance(2); }

  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<TableView> table;
  int refreshes = 0, loads = 0;
};

TEST_F(PullRefreshViewTest, AFullPullDownRefreshesOnceAndTheHeaderStaysInViewUntilEnded) {
  auto& header = *rows->header;
  // A short pull does nothing and the header goes again.
  finger->slowDrag({160, 100}, {160, 140});
  settle();
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(header.state(), PullRefreshView::State::Idle);

  // Half way down the header is half shown; it reads "Release" once far enough.
  finger->touchDown({160, 60});
  for (int y = 70; y <= 390; y += 10) finger->touchMove({160, double(y)});
  EXPECT_EQ(header.text(), "Release to refresh");
  EXPECT_DOUBLE_EQ(header.alpha(), 1);
  finger->touchUp();
  settle();
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(header.isRefreshing());
  EXPECT_EQ(header.text(), "Loading...");
  EXPECT_DOUBLE_EQ(table->contentInset().top, PullRefreshView::kHeight);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, -PullRefreshView::kHeight) << "the header rests in view";

  // Pulling again while it refreshes asks nothing more.
  finger->slowDrag({160, 100}, {160, 390});
  settle();
  EXPECT_EQ(refreshes, 1);

  header.endRefreshing();
  settle();
  EXPECT_FALSE(header.isRefreshing());
  EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
  EXPECT_DOUBLE_EQ(header.alpha(), 0);
  EXPECT_EQ(loads, 0) << "a pull down never loads more";
}

TEST_F(PullRefreshViewTest, TheHeaderFadesWithThePull) {
  for (auto [pull, alpha] : {std::pair{0.0, 0.0}, {15.0, 0.25}, {30.0, 0.5}, {60.0, 1.0}, {200.0, 1.0}})
    EXPECT_DOUBLE_EQ(PullRefreshView::alphaForPull(pull), alpha) << pull;
}

TEST_F(PullRefreshViewTest, TheFooterLoadsOnlyWhenPulledPastTheEnd) {
  auto& footer = *rows->footer;
  // Scrolling through the rows is no pull.
  finger->slowDrag({160, 390}, {160, 100});
  settle();
  EXPECT_EQ(loads, 0);
  EXPECT_DOUBLE_EQ(footer.alpha(), 0);

  table->setContentOffset(table->maxContentOffset());
  finger->slowDrag({160, 390}, {160, 20});
  settle();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(footer.isRefreshing());
  EXPECT_DOUBLE_EQ(table->contentInset().bottom, PullRefreshView::kHeight);
  EXPECT_GE(footer.frame().minY(), table->contentSize().height) << "it lies after the last row";
  footer.endRefreshing();
  EXPECT_DOUBLE_EQ(table->contentInset().bottom, 0);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(PullRefreshViewTest, AShortListCanStillBePulledUp) {
  rows->count = 2;
  table->reloadData();
  window->layoutIfNeeded();
  finger->slowDrag({160, 390}, {160, 20});
  settle();
  EXPECT_EQ(loads, 1);
  EXPECT_GE(rows->footer->frame().minY(), 400) << "below the view's end when the rows are fewer";
}

}  // namespace
