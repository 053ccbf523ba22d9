// The paged lists' "more" row: when a pull counts, and how tickets keep one
// page on its way at a time and drop replies for a list that was reset.
#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/app/PagedListMoreRow.h"
#include "tests/support/test_env.h"

namespace hesha::test {
namespace {

class PagedListMoreRowTest : public MainLoopTest {};

TEST_F(PagedListMoreRowTest, APullCountsOnlyMoreThanFiftyPointsPastTheEnd) {
  struct Case {
    const char* name;
    double contentHeight;
    double offset;
    bool loads;
  };
  // The view is 400 points high.
  const Case cases[] = {
      {"short list pulled 51", 300, 51, true},         {"short list pulled 50", 300, 50, false},
      {"empty list pulled 51", 0, 51, true},           {"tall list at its end", 1000, 600, false},
      {"tall list 50 past its end", 1000, 650, false}, {"tall list 51 past its end", 1000, 651, true},
      {"tall list mid-way", 1000, 300, false},         {"pulled down at the top", 1000, -80, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = platform::ui::makeView<platform::ui::ScrollView>(platform::base::Rect{0, 0, 320, 400});
    view->setContentSize({320, c.contentHeight});
    view->setContentOffset({0, c.offset});
    EXPECT_EQ(PagedListMoreRow::isPulledPastEnd(*view), c.loads);
  }
}

TEST_F(PagedListMoreRowTest, OnePageAtATimeAndRepliesForAResetListAreStale) {
  PagedListMoreRow row;
  EXPECT_EQ(row.page(), 1);
  EXPECT_EQ(row.cell()->textLabel()->text(), platform::ui::localized("Click or pull to load more"));

  auto first = row.requestCurrentPage();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->page, 1);
  EXPECT_FALSE(row.requestNextPage()) << "a page is on its way";
  ASSERT_TRUE(row.settle(*first));

  auto second = row.requestNextPage();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->page, 2);
  EXPECT_EQ(row.text(), PagedListMoreRow::kLoadingText);
  EXPECT_EQ(row.cell()->textLabel()->text(), platform::ui::localized("Loading..."));
  // It fails: the page it raised goes back and the row invites again.
  row.rollBack(*second);
  EXPECT_EQ(row.page(), 1);
  EXPECT_FALSE(row.isLoading());
  EXPECT_EQ(row.text(), PagedListMoreRow::kIdleText);

  // A reset (a tab switch) makes the ticket on its way stale: its reply changes nothing.
  auto third = row.requestNextPage();
  ASSERT_TRUE(third);
  row.reset();
  auto fresh = row.requestCurrentPage();
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(row.isCurrent(*third));
  EXPECT_FALSE(row.settle(*third));
  row.rollBack(*third);
  EXPECT_TRUE(row.isLoading());
  EXPECT_EQ(row.page(), 1);

  // A closed list asks for nothing more until the next reset.
  ASSERT_TRUE(row.settle(*fresh));
  row.close("没有更多收藏数据");
  EXPECT_FALSE(row.requestNextPage());
  EXPECT_EQ(row.page(), 1);
  row.reset();
  EXPECT_TRUE(row.requestNextPage());
}

}  // namespace
}  // namespace hesha::test
