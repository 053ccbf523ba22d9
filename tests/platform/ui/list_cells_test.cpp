// What table cells and collection cells share: how their background views stack.
#include "platform/ui/list_cells.h"

#include <gtest/gtest.h>

#include "platform/ui/collection_view.h"
#include "platform/ui/table_view_cell.h"

using namespace platform::ui;
using platform::base::Rect;

namespace {

// A typed fixture, so one test body runs for both TableViewCell and CollectionViewCell.
template <class Cell>
class CellBackgroundsTest : public ::testing::Test {};
using CellKinds = ::testing::Types<TableViewCell, CollectionViewCell>;
TYPED_TEST_SUITE(CellBackgroundsTest, CellKinds);

TYPED_TEST(CellBackgroundsTest, TheSelectedBackgroundShowsJustAboveTheBackgroundWhileSelectedOrHighlighted) {
  auto cell = std::make_shared<TypeParam>();
  cell->setFrame(Rect{0, 0, 300, 44});
  auto background = std::make_shared<View>(), selected = std::make_shared<View>();
  cell->setBackgroundView(background);
  cell->setSelectedBackgroundView(selected);
  // Highlighting before the cell has built its parts adds no selected background.
  cell->setHighlighted(true);
  EXPECT_EQ(selected->superview(), nullptr) << "nothing hangs on a cell before its parts";
  cell->setHighlighted(false);

  cell->contentView();  // the cell hangs its parts
  ASSERT_FALSE(cell->subviews().empty());
  // The background view is put at index 0, behind everything else.
  EXPECT_EQ(cell->subviews().front(), background);
  EXPECT_EQ(selected->superview(), nullptr);

  struct Case {
    bool selected, highlighted, shown;
  };
  // The selected background is expected whenever either flag is set, and only then.
  const Case cases[] = {{false, true, true}, {true, false, true}, {true, true, true}, {false, false, false}};
  for (auto& c : cases) {
    cell->setSelected(c.selected);
    cell->setHighlighted(c.highlighted);
    SCOPED_TRACE(::testing::Message() << "selected " << c.selected << ", highlighted " << c.highlighted);
    if (!c.shown) {
      EXPECT_EQ(selected->superview(), nullptr);
      continue;
    }
    ASSERT_EQ(selected->superview(), cell);
    EXPECT_EQ(cell->subviews()[0], background);
    EXPECT_EQ(cell->subviews()[1], selected);
    // It fills the cell's bounds, 300 × 44 from the origin.
    EXPECT_EQ(selected->frame(), cell->bounds());
  }

  // A new background takes the old one's place at the back; without one the selected background is at the back.
  auto other = std::make_shared<View>();
  cell->setBackgroundView(other);
  // The replaced background is taken off the cell.
  EXPECT_EQ(background->superview(), nullptr);
  EXPECT_EQ(cell->subviews().front(), other);
  cell->setBackgroundView(nullptr);
  cell->setSelected(true);
  // With no background view, the selected background moves to index 0.
  EXPECT_EQ(cell->subviews().front(), selected);
}

}  // namespace
