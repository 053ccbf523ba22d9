/*
 * Checks CollectionView with a custom layout and a data source that counts cell builds. Cells take
 * their frames, hiding, alpha and stacking from the layout, only items in sight get cells, and
 * cells that scroll away are reused. Hit-testing picks the topmost shown item, and taps go through
 * highlight and selection calls that the delegate may refuse. The fixture places a 320 by 400 grid
 * at y 64 in the window, with 40 tiles, and reloads it once before each test.
 */
#include "platform/ui/collection_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/pan_gesture_recognizer.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {

// A column of 100-point-high items, every third one shifted right and
// stacked above its neighbours; item 5 is hidden, item 7 half transparent.
class StaggeredLayout : public CollectionViewLayout {
 public:
  // Counts prepareLayout calls, so tests can see how often the layout was rebuilt.
  int prepared = 0;
  void prepareLayout() override {
    ++prepared;
    items.clear();
    auto cv = collectionView();
    for (int i = 0; i < cv->numberOfItemsInSection(0); ++i) {
      CollectionViewLayoutAttributes a;
      a.indexPath = {0, i};
      // Items start 80 points apart but are 100 high, so each overlaps the next by 20. For
      // example, item 2 spans y 160 to 260 at x 60.
      a.frame = {i % 3 == 2 ? 60.0 : 10.0, i * 80.0, 200, 100};
      a.zIndex = i % 3 == 2 ? 1 : 0;
      a.hidden = i == 5;
      a.alpha = i == 7 ? 0.5 : 1;
      items.push_back(a);
    }
  }
  Size collectionViewContentSize() const override {
    // The height is the last item's bottom: for 40 items, 39 × 80 + 100 = 3220. With no items it
    // is 0.
    return {collectionView()->bounds().width(), items.empty() ? 0 : items.back().frame.maxY()};
  }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& r) const override {
    std::vector<CollectionViewLayoutAttributes> found;
    for (auto& a : items)
      if (a.frame.intersects(r)) found.push_back(a);
    return found;
  }
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& ip) const override {
    if (ip.row < 0 || ip.row >= int(items.size())) return std::nullopt;
    return items[size_t(ip.row)];
  }
  std::vector<CollectionViewLayoutAttributes> items;
};

class Tiles : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int count = 40;
  int built = 0;
  std::string log;
  // No item lives in section 9, so these defaults refuse nothing until a test sets them.
  IndexPath noHighlight{9, 9}, noSelect{9, 9};

  int numberOfItemsInSection(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
    auto cell = cv.dequeueReusableCellWithReuseIdentifier("tile", ip);
    // The tag records the row, so a test can tell which item a reused cell now shows.
    cell->setTag(ip.row);
    return cell;
  }
  bool shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath& ip) override { return ip != noHighlight; }
  void didHighlightItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    log += "highlight " + std::to_string(ip.row) + ";";
  }
  void didUnhighlightItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    log += "unhighlight " + std::to_string(ip.row) + ";";
  }
  bool shouldSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { return ip != noSelect; }
  void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    log += "select " + std::to_string(ip.row) + ";";
  }
  void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override {
    log += "deselect " + std::to_string(ip.row) + ";";
  }
};

class CollectionViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    layout = std::make_shared<StaggeredLayout>();
    grid = makeView<CollectionView>(Rect{0, 64, 320, 400}, layout);
    tiles = std::make_shared<Tiles>();
    // built counts each call of this factory, which the tests use to see how many new cells were
    // made.
    grid->registerCellClass("tile", [this] {
      ++tiles->built;
      return std::make_shared<CollectionViewCell>();
    });
    grid->setDataSource(tiles);
    grid->setDelegate(tiles);
    window->addSubview(grid);
    grid->reloadData();
  }

  Point itemPoint(int item, double dx = 20) {
    auto a = grid->layoutAttributesForItemAtIndexPath({0, item});
    // 30 points down lies in this item only, since the item above ends 20 points down. Converting
    // to window coordinates gives the finger its target.
    return grid->convert(Point{a->frame.x() + dx, a->frame.y() + 30}, nullptr);
  }

  std::shared_ptr<StaggeredLayout> layout;
  std::shared_ptr<CollectionView> grid;
  std::shared_ptr<Tiles> tiles;
};

}  // namespace

TEST_F(CollectionViewTest, CellsTakeTheirPlacesFromTheLayoutAndOnlyItemsInSightAreBuilt) {
  EXPECT_EQ(layout->prepared, 1);
  EXPECT_DOUBLE_EQ(grid->contentSize().height, 39 * 80 + 100);
  auto visible = grid->indexPathsForVisibleItems();
  // Items start at 0, 80, 160, 240 and 320, inside the first 400 points. Item 5 starts exactly at
  // 400 and so is not in sight.
  ASSERT_EQ(visible.size(), 5u);  // items 0 to 4 meet the first 400 points
  EXPECT_EQ(tiles->built, 5);
  for (auto& ip : visible) {
    auto cell = grid->cellForItemAtIndexPath(ip);
    EXPECT_EQ(cell->frame(), layout->items[size_t(ip.row)].frame);
    EXPECT_EQ(cell->tag(), ip.row);
  }

  grid->setContentOffset({0, 400});
  EXPECT_TRUE(grid->cellForItemAtIndexPath({0, 5})->isHidden());
  EXPECT_DOUBLE_EQ(grid->cellForItemAtIndexPath({0, 7})->alpha(), 0.5);
  // Raised items stack above the others.
  auto& subs = grid->subviews();
  auto raised = grid->cellForItemAtIndexPath({0, 8}), plain = grid->cellForItemAtIndexPath({0, 9});
  // Item 8 has zIndex 1, so it must come after item 9 among the subviews, which draws it on top.
  EXPECT_GT(std::find(subs.begin(), subs.end(), raised), std::find(subs.begin(), subs.end(), plain));

  grid->setContentOffset({0, 2000});
  // At offset 2000, cells from items no longer in sight are reused, so builds stay far below the
  // number of items passed.
  EXPECT_LE(tiles->built, 11);  // cells that left came back
  EXPECT_EQ(grid->cellForItemAtIndexPath({0, 0}), nullptr);
}

TEST_F(CollectionViewTest, ItemAtPointTakesTheTopmostShownItem) {
  struct Case {
    Point p;
    std::optional<IndexPath> item;
  };
  const Case cases[] = {
      {{20, 10}, IndexPath{0, 0}},
      {{100, 170}, IndexPath{0, 2}},  // 1 and 2 overlap: 2 lies on top
      {{20, 170}, IndexPath{0, 1}},
      {{20, 410}, IndexPath{0, 4}},  // 5 is hidden: 4 shows through
      {{300, 10}, std::nullopt},
  };
  // Points are in the grid's own coordinates at offset 0. (300, 10) lies right of item 0, which
  // ends at x 210.
  for (auto& c : cases) EXPECT_EQ(grid->indexPathForItemAtPoint(c.p), c.item) << c.p.x << "," << c.p.y;
}

TEST_F(CollectionViewTest, ATapHighlightsThenSelectsAndTheDelegateMayRefuseEither) {
  finger->tap(itemPoint(1));
  EXPECT_EQ(tiles->log, "highlight 1;unhighlight 1;select 1;");
  EXPECT_TRUE(grid->cellForItemAtIndexPath({0, 1})->isSelected());

  tiles->log.clear();
  finger->tap(itemPoint(3));
  // Selecting 3 first deselects 1, so one item is selected at a time.
  EXPECT_EQ(tiles->log, "highlight 3;unhighlight 3;deselect 1;select 3;");
  EXPECT_EQ(grid->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 3}}));

  tiles->log.clear();
  tiles->noHighlight = {0, 0};
  tiles->noSelect = {0, 2};
  finger->tap(itemPoint(0));
  finger->tap(itemPoint(2, 150));
  // Item 0 refused highlighting and got no select either. Item 2 highlighted but refused
  // selection, and item 3 kept its selection, since no deselect was logged. The point on item 2 is
  // at y 190, below item 1, which ends at 180.
  EXPECT_EQ(tiles->log, "highlight 2;unhighlight 2;");

  // A finger that scrolls selects nothing; the grid's own pan is under way meanwhile.
  tiles->log.clear();
  Point start = itemPoint(4);
  finger->touchDown(start);
  // Highlighting starts on touch down. Moving 100 points starts the grid's pan, and lifting the
  // finger then unhighlights without selecting.
  EXPECT_TRUE(grid->cellForItemAtIndexPath({0, 4})->isHighlighted());
  clock().advance(0.05);
  finger->touchMove({start.x, start.y - 100});
  EXPECT_EQ(grid->panGestureRecognizer()->state(), GestureState::Began);
  finger->touchUp();
  EXPECT_EQ(tiles->log, "highlight 4;unhighlight 4;");
  EXPECT_GT(grid->contentOffset().y, 0);
}

TEST_F(CollectionViewTest, FlowLayoutFillsRowsWithinTheInsets) {
  auto flow = std::make_shared<CollectionViewFlowLayout>();
  flow->setItemSize({90, 50});
  flow->setMinimumInteritemSpacing(10);
  flow->setMinimumLineSpacing(5);
  flow->setSectionInset({8, 10, 8, 10});
  grid->setCollectionViewLayout(flow);
  tiles->count = 7;
  grid->reloadData();
  struct Case {
    int item;
    Rect frame;
  };
  const Case cases[] = {
      {0, {10, 8, 90, 50}}, {2, {210, 8, 90, 50}}, {3, {10, 63, 90, 50}}, {6, {10, 118, 90, 50}}};
  // The insets put items 10 from the left and 8 from the top. Three 90-point items with 10-point
  // gaps fill 290 of the 300 points inside. So item 3 starts row two at y 8 + 50 + 5 = 63.
  for (auto& c : cases) EXPECT_EQ(grid->cellForItemAtIndexPath({0, c.item})->frame(), c.frame) << c.item;
  // Three rows give 8 + 3 × 50 + 2 × 5 + 8 = 176.
  EXPECT_DOUBLE_EQ(grid->contentSize().height, 176);
}
