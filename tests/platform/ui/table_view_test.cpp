/*
 * Tests a scrolling table that asks a data source for rows in sections and builds cells only for
 * rows in sight. Cells are handed back through the table's reuse pool, keyed by identifier. One
 * object serves as both data source and delegate: it answers counts, text, heights, editability
 * and index titles, and it records what the table tells it in a log. Tests check row geometry,
 * selection by touch, swipe and edit deletion, scrolling and its limits, and drawing. They also
 * cover cells loaded from an interface file, the section index, and a table turned a quarter. The
 * expectations assume 44-point rows and a 320 × 440 table.
 */
#include "platform/ui/table_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_section_index.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;

namespace {

// A list of text rows in sections; it writes down what the table asks and tells.
class RowList : public TableViewDataSource, public TableViewDelegate {
 public:
  // One inner vector per section, each holding that section's row texts; the section and row
  // counts come from these sizes.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> headerTitles;
  std::vector<IndexPath> editable;
  // Rows missing from this map answer the automatic dimension, so only the listed rows get a fixed
  // height.
  std::map<IndexPath, double> heights;
  // cellsBuilt counts only cells made because the pool was empty, whereas cellsAsked counts every
  // request; together they show how much reuse took place.
  int cellsBuilt = 0;
  int cellsAsked = 0;
  std::string log;
  double offsetAtLift = 0;

  int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return int(rows[size_t(s)].size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    ++cellsAsked;
    // Dequeue first and build only on a miss, so the pool decides how many cells exist.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      ++cellsBuilt;
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    }
    cell->textLabel()->setText(rows[size_t(ip.section)][size_t(ip.row)]);
    return cell;
  }
  std::string titleForHeaderInSection(TableView&, int s) override {
    // Sections past the end of headerTitles, and sections given "", answer an empty title.
    return size_t(s) < headerTitles.size() ? headerTitles[size_t(s)] : "";
  }
  bool canEditRowAtIndexPath(TableView&, const IndexPath& ip) override {
    return std::find(editable.begin(), editable.end(), ip) != editable.end();
  }
  void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, const IndexPath& ip) override {
    if (style != TableViewCellEditingStyle::Delete) return;
    log += "delete " + rows[size_t(ip.section)][size_t(ip.row)] + ";";
    // The model row is erased before the table is told, so the counts the table asks for next
    // already agree with it.
    rows[size_t(ip.section)].erase(rows[size_t(ip.section)].begin() + ip.row);
    table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
  }
  double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    auto it = heights.find(ip);
    return it == heights.end() ? kTableViewAutomaticDimension : it->second;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    log += "select " + std::to_string(ip.row) + ";";
  }
  void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    log += "deselect " + std::to_string(ip.row) + ";";
  }
  std::vector<std::string> indexTitles;
  // A nonzero value sends the table a section other than the one touched, which can be out of
  // range.
  int indexAnswer = 0;  // added to the touched title's position
  std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
  int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override {
    log += "index " + title + ";";
    return index + indexAnswer;
  }
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
    return "删除";
  }
  // Keeps the offset at the moment the finger lifts, before any spring-back moves it.
  void scrollViewDidEndDragging(ScrollView& sv, bool) override { offsetAtLift = sv.contentOffset().y; }
};

// Makes row texts "Row 0" to "Row n−1", so a row's text shows its index.
std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("Row " + std::to_string(i));
  return v;
}

class TableViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    list = std::make_shared<RowList>();
    table = makeView<TableView>(Rect{0, 20, 320, 440});
    table->setDataSource(list);
    table->setDelegate(list);
    window->addSubview(table);
  }

  // The window point at the middle of a row.
  Point rowPoint(IndexPath ip) { return table->convert(table->rectForRowAtIndexPath(ip).center(), nullptr); }

  std::shared_ptr<RowList> list;
  std::shared_ptr<TableView> table;
};

}  // namespace

TEST_F(TableViewTest, BuildsOnlyTheRowsInSightAndReusesCellsAsTheyScroll) {
  list->rows = {numbered(1000)};
  table->reloadData();
  EXPECT_EQ(table->numberOfRowsInSection(0), 1000);
  EXPECT_DOUBLE_EQ(table->contentSize().height, 44000);
  // 440 points of height hold exactly ten 44-point rows, so only ten cells are asked for out of
  // 1000.
  EXPECT_EQ(list->cellsAsked, 10);  // 440 points of 44-point rows
  auto visible = table->indexPathsForVisibleRows();
  ASSERT_EQ(visible.size(), 10u);
  EXPECT_EQ(visible.front(), (IndexPath{0, 0}));
  EXPECT_EQ(visible.back(), (IndexPath{0, 9}));

  table->setContentOffset({0, 22});  // half rows at both ends
  // At offset 22 the view spans 22 to 462, cutting rows 0 and 10 in half, so 11 rows are visible.
  EXPECT_EQ(table->indexPathsForVisibleRows().size(), 11u);

  table->scrollToRowAtIndexPath({0, 999}, TableViewScrollPosition::Bottom, false);
  // The last row's bottom, 44000, is put at the view's bottom, so the offset is 44000 − 440 =
  // 43560.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 44000 - 440);
  visible = table->indexPathsForVisibleRows();
  EXPECT_EQ(visible.front(), (IndexPath{0, 990}));
  EXPECT_EQ(visible.back(), (IndexPath{0, 999}));
  // At most 21 cells exist for two separate screens of rows, so cells left behind by the first
  // screen were reused.
  EXPECT_LE(list->cellsBuilt, 21);  // cells of the first screen came back for the last
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 995})->textLabel()->text(), "Row 995");
  // Row 5 is out of sight, so the table has no cell for it.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), nullptr);
  for (auto& cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table);
}

TEST_F(TableViewTest, RowRectanglesFollowHeightsHeadersAndTheTableHeader) {
  list->rows = {numbered(3), numbered(2)};
  list->headerTitles = {"", "Second"};
  list->heights[{0, 1}] = 60;
  table->setTableHeaderView(makeView<View>(Rect{0, 0, 10, 100}));
  table->reloadData();
  struct Case {
    IndexPath ip;
    Rect rect;
  };
  // The 100-point table header comes first, then rows 0 to 2 (heights 44, 60 and 44) end at 248,
  // the 22-point header of section 1 runs from 248 to 270, and its rows end at 358.
  const Case cases[] = {
      {{0, 0}, {0, 100, 320, 44}},  // below the table header; a plain section without a title has no header
      {{0, 1}, {0, 144, 320, 60}},
      {{0, 2}, {0, 204, 320, 44}},
      {{1, 0}, {0, 270, 320, 44}},  // after the 22-point titled header
      {{1, 1}, {0, 314, 320, 44}},
      {{1, 2}, {}},  // no such row
      {{2, 0}, {}},
  };
  for (auto& c : cases) EXPECT_EQ(table->rectForRowAtIndexPath(c.ip), c.rect) << c.ip.section << "," << c.ip.row;
  EXPECT_DOUBLE_EQ(table->contentSize().height, 358);
  EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 248, 320, 22}));
  auto header = std::dynamic_pointer_cast<TableViewHeaderFooterView>(table->headerViewForSection(1));
  ASSERT_TRUE(header);
  ASSERT_EQ(header->subviews().size(), 1u);  // the title's label is on screen
  EXPECT_EQ(header->subviews()[0], header->textLabel());
  EXPECT_EQ(header->textLabel()->text(), "Second");
  // Points are in the table's own coordinates: y 150 falls in row 1, which runs from 144 to 204.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 150}), (IndexPath{0, 1}));
  // y 260 lies inside section 1's header, which belongs to no row.
  EXPECT_EQ(table->indexPathForRowAtPoint({10, 260}), std::nullopt);  // on the header
}

TEST_F(TableViewTest, ATapSelectsTheRowAndADragDoesNot) {
  list->rows = {numbered(30)};
  table->reloadData();
  finger->tap(rowPoint({0, 2}));
  EXPECT_EQ(list->log, "select 2;");
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());

  list->log.clear();
  finger->tap(rowPoint({0, 4}));
  // Selecting a second row deselects the first, and the deselect is reported before the select.
  EXPECT_EQ(list->log, "deselect 2;select 4;");
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

  list->log.clear();
  Point start = rowPoint({0, 6});
  finger->touchDown(start);
  // Touching down highlights the row before any move or lift.
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 6})->isHighlighted());
  finger->touchMove({start.x, start.y - 30});
  // A 30-point move turns the touch into a scroll, which removes the highlight and keeps the lift
  // from selecting.
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 6})->isHighlighted());
  finger->touchUp();
  EXPECT_EQ(list->log, "");
  EXPECT_GT(table->contentOffset().y, 0);

  // Advancing the clock lets any motion left over from the drag finish before the offset is reset.
  clock().advance(2);
  table->setContentOffset({0, 0});
  table->deselectRowAtIndexPath({0, 4}, false);
  table->setAllowsSelection(false);
  // With selection off, a tap produces neither a delegate call nor a selected row.
  finger->tap(rowPoint({0, 1}));
  EXPECT_EQ(list->log, "");
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, ASwipeOnAnEditableRowOffersDeleteAndTheButtonCommitsIt) {
  list->rows = {numbered(5)};
  list->editable = {{0, 1}, {0, 2}, {0, 3}};
  table->reloadData();

  Point row4 = rowPoint({0, 4});
  finger->swipe(row4, {row4.x - 120, row4.y});
  // Row 4 is not in the editable list, so a swipe over it shows no delete button.
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 4})->showingDeleteConfirmation());

  Point row2 = rowPoint({0, 2});
  finger->swipe(row2, {row2.x - 120, row2.y});
  auto cell = table->cellForRowAtIndexPath({0, 2});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  // The button's title comes from the delegate's
  // titleForDeleteConfirmationButtonForRowAtIndexPath.
  EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
  EXPECT_EQ(list->log, "");  // the swipe selected nothing

  // Another touch only puts the row back.
  finger->tap(rowPoint({0, 0}));
  EXPECT_FALSE(cell->showingDeleteConfirmation());
  EXPECT_EQ(list->log, "");

  finger->swipe(row2, {row2.x - 120, row2.y});
  // The tap goes through commitEditingStyle, which deletes the row from the model and then from
  // the table; the row that was 3 then moves up into place 2.
  ASSERT_TRUE(finger->tap(*table->cellForRowAtIndexPath({0, 2})->deleteConfirmationButton()));
  EXPECT_EQ(list->log, "delete Row 2;");
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "Row 3");
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->showingDeleteConfirmation());

  // In editing mode the round control on an editable row leads to the same button.
  list->log.clear();
  table->setEditing(true);
  auto editable = table->cellForRowAtIndexPath({0, 1});
  EXPECT_TRUE(editable->isEditing());
  // Editable rows move their content 38 points right to make room for the editing control; row 0,
  // which is not editable, stays at 0.
  EXPECT_EQ(editable->contentView()->frame().x(), 38);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->contentView()->frame().x(), 0);
  // The test takes the cell's last subview to be the editing control and taps its centre.
  finger->tap(TouchDriver::centerOf(*editable->subviews().back()));
  ASSERT_TRUE(editable->showingDeleteConfirmation());
  finger->tap(*editable->deleteConfirmationButton());
  EXPECT_EQ(list->log, "delete Row 1;");
}

TEST_F(TableViewTest, ACellTheScreenKeepsAndHandsBackIsNeverAlsoHandedOutByThePool) {
  // Row 0 is the screen's own cell under the rows' identifier (as a "more" row
  // is): out of sight it joins the pool like any other.
  class KeptFirstRow : public RowList {
   public:
    // This cell uses the same "row" identifier as the pooled cells, so once out of sight it can
    // join the pool.
    std::shared_ptr<TableViewCell> kept = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
      if (ip.row != 0) return RowList::cellForRowAtIndexPath(table, ip);
      kept->textLabel()->setText("kept");
      return kept;
    }
  };
  auto source = std::make_shared<KeptFirstRow>();
  source->rows = {numbered(40)};
  table->setDataSource(source);
  table->reloadData();
  // The offsets alternate between far and near so that row 0 leaves and comes back several times,
  // passing its cell through the pool.
  for (double y : {600.0, 0.0, 1200.0, 22.0, 300.0, 0.0}) {
    table->setContentOffset({0, y});
    SCOPED_TRACE(y);
    auto cells = table->visibleCells();
    std::set<TableViewCell*> distinct;
    for (auto& cell : cells) distinct.insert(cell.get());
    // A cell that was handed out twice at once would make the set smaller than the list.
    EXPECT_EQ(distinct.size(), cells.size());
    for (auto& ip : table->indexPathsForVisibleRows())
      EXPECT_EQ(table->cellForRowAtIndexPath(ip)->textLabel()->text(),
                ip.row == 0 ? "kept" : "Row " + std::to_string(ip.row));
  }
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), source->kept);
}

TEST_F(TableViewTest, ScrollToRowPlacesItAndStaysInRange) {
  list->rows = {numbered(100)};
  table->reloadData();
  struct Case {
    int row;
    TableViewScrollPosition position;
    double startY, expectY;
  };
  // Row 50 spans 2200 to 2244. Middle centres it at 2222 − 220 = 2002, and Bottom gives 2244 − 440
  // = 1804. Offsets are kept between 0 and 4400 − 440 = 3960. With None, the table scrolls only as
  // far as needed: row 20 (880 to 924) is already inside 800 to 1240.
  const Case cases[] = {
      {50, TableViewScrollPosition::Top, 0, 2200},
      {50, TableViewScrollPosition::Middle, 0, 2200 + 22 - 220},
      {50, TableViewScrollPosition::Bottom, 0, 2244 - 440},
      {1, TableViewScrollPosition::Middle, 500, 0},       // not above the top
      {99, TableViewScrollPosition::Top, 0, 4400 - 440},  // not past the bottom
      {20, TableViewScrollPosition::None, 0, 924 - 440},  // just into sight
      {20, TableViewScrollPosition::None, 800, 800},      // already seen
  };
  for (auto& c : cases) {
    table->setContentOffset({0, c.startY});
    table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expectY) << c.row;
  }
  table->setContentOffset({0, 0});
  table->scrollToRowAtIndexPath({0, 60}, TableViewScrollPosition::Top, true);
  clock().advance(0.3);
  // The animated scroll reaches row 60's top, 60 × 44 = 2640, once the clock has passed.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 2640);
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 60}));
}

TEST_F(TableViewTest, TheDelegateSeesADragEndMoreThanFiftyPointsPastTheBottom) {
  struct Case {
    const char* name;
    int rows;
    double fingerUp;
    bool past50;
  };
  const Case cases[] = {
      {"short list, long pull", 3, 250, true},
      {"short list, short pull", 3, 80, false},
      {"long list at its end, long pull", 30, 250, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    list->rows = {numbered(c.rows)};
    table->reloadData();
    // A list shorter than the view cannot scroll, so its bottom offset is 0; 30 rows give 1320 −
    // 440 = 880.
    double bottom = std::max(0.0, table->contentSize().height - table->bounds().height());
    table->setContentOffset({0, bottom});
    finger->slowDrag({160, 400}, {160, 400 - c.fingerUp});
    // Overscroll is measured at lift, using the offset the delegate recorded in
    // scrollViewDidEndDragging.
    double past = list->offsetAtLift - bottom;
    EXPECT_EQ(past > 50, c.past50) << past;
    clock().advance(1);
    // After the pull, the offset returns to the bottom limit.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, bottom);  // it springs back
  }
}

TEST_F(TableViewTest, ASubclassSeesTouchesOnItsRowsAndTheTableStillSelects) {
  class TouchReporting : public TableView {
   public:
    std::string seen;
    void touchesBegan(const TouchSet& t, const Event& e) override {
      // The base handler runs first, so the table's own selection still happens for the subclass.
      TableView::touchesBegan(t, e);
      // The touch's view is the cell's content view, not the cell, as the expected class name
      // shows.
      seen += t.front()->view()->className() + ";";
    }
  };
  auto reporting = makeView<TouchReporting>(Rect{0, 20, 320, 440});
  table->removeFromSuperview();
  reporting->setDataSource(list);
  reporting->setDelegate(list);
  window->addSubview(reporting);
  list->rows = {numbered(3)};
  reporting->reloadData();
  auto cell = reporting->cellForRowAtIndexPath({0, 1});
  finger->tap(*cell);
  EXPECT_EQ(reporting->seen, "TableViewCellContentView;");
  EXPECT_EQ(list->log, "select 1;");
}

TEST_F(TableViewTest, CellStylesLayOutTheirLabels) {
  struct Case {
    TableViewCellStyle style;
    bool hasDetail;
  };
  for (auto c : {Case{TableViewCellStyle::Default, false}, Case{TableViewCellStyle::Subtitle, true},
                 Case{TableViewCellStyle::Value1, true}, Case{TableViewCellStyle::Value2, true}}) {
    auto cell = makeView<TableViewCell>(Rect{0, 0, 320, 60}, c.style, "x");
    // Only the Default style has no detail label.
    ASSERT_EQ(cell->detailTextLabel() != nullptr, c.hasDetail);
    cell->textLabel()->setText("Title");
    if (c.hasDetail) cell->detailTextLabel()->setText("Detail");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->layoutIfNeeded();
    Rect content = cell->contentView()->frame();
    EXPECT_LT(content.maxX(), 320);  // room for the chevron
    Rect text = cell->textLabel()->frame();
    EXPECT_GE(text.x(), 15);
    EXPECT_LE(text.maxX(), content.width());
    if (!c.hasDetail) continue;
    Rect detail = cell->detailTextLabel()->frame();
    EXPECT_LE(detail.maxX(), content.width());
    // Subtitle puts the detail under the title; the other detail styles put it at or right of the
    // title's x.
    if (c.style == TableViewCellStyle::Subtitle)
      EXPECT_GE(detail.y(), text.maxY());
    else
      EXPECT_GE(detail.x(), text.x());
  }
}

TEST_F(TableViewTest, EachRowsTextIsDrawnInsideItsRow) {
  list->rows = {{"第一行", "Second row", "第三行 Third"}};
  list->heights[{0, 1}] = 60;
  table->reloadData();
  for (double offset : {0.0, 22.0}) {
    SCOPED_TRACE(offset);
    table->setContentOffset({0, offset});
    // Rendered at scale 2, so each pixel is half a point; the loop divides by 2 to get points.
    auto image = snapshot(*table, 2);
    // Each row's box on the picture: the table's bounds start at the offset.
    std::vector<Rect> boxes;
    // The table's bounds start at the content offset, so row rects are moved up by the offset to
    // match the picture.
    for (int row = 0; row < 3; ++row) boxes.push_back(table->rectForRowAtIndexPath({0, row}).offsetBy(0, -offset));
    int ink[3] = {0, 0, 0}, stray = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x) {
        auto c = image->pixel(x, y);
        // Ink is an opaque pixel that is dark in every channel, so the light background and
        // separators are skipped.
        if (c.a < 0.5 || c.r > 0.3 || c.g > 0.3 || c.b > 0.3) continue;  // not text ink
        Point p{x / 2.0, y / 2.0};
        auto in = std::find_if(boxes.begin(), boxes.end(), [&](const Rect& b) { return b.contains(p); });
        if (in == boxes.end())
          ++stray;
        else
          ++ink[in - boxes.begin()];
      }
    EXPECT_EQ(stray, 0);
    // More than 30 ink pixels in each row, and none outside, shows each row's text is drawn within
    // its own row.
    for (int row = 0; row < 3; ++row) EXPECT_GT(ink[row], 30) << "row " << row;
  }
}

namespace {

// A cell whose prototype names its label.
class NamedCell : public TableViewCell, public NibOwner {
 public:
  // Binding the "name" outlet lets the interface loader fill `name` with the label declared under
  // that outlet.
  NamedCell() { outlets().bind("name", name); }
  std::string className() const override { return "NamedCell"; }
  std::shared_ptr<Label> name;
};

class PrototypeList : public TableViewDataSource {
 public:
  int numberOfRowsInSection(TableView&, int) override { return 30; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
    auto cell = std::dynamic_pointer_cast<NamedCell>(table.dequeueReusableCellWithIdentifier("nameCell"));
    // A miss means the table has no prototype for "nameCell", so no cell is returned.
    if (!cell) return nullptr;
    cell->name->setText("站点 " + std::to_string(ip.row));
    return cell;
  }
};

// Declares a table at y 64 with grouped style, 50-point rows and no separators. It also declares a
// "nameCell" prototype of class NamedCell whose label feeds the "name" outlet.
const char* kListFile = R"({
  "root": {"class": "View", "frame": [0, 0, 320, 568], "subviews": [
    {"class": "TableView", "frame": [0, 64, 320, 504], "outlet": "table",
     "properties": {"style": "grouped", "rowHeight": 50, "separatorStyle": "none"}}]},
  "prototypes": {"nameCell": {"class": "NamedCell", "frame": [0, 0, 320, 50],
    "properties": {"reuseIdentifier": "nameCell", "accessoryType": "disclosureIndicator", "selectionStyle": "none"},
    "subviews": [{"class": "Label", "frame": [15, 0, 200, 50], "outlet": "name"}]}}
})";

}  // namespace

TEST_F(TableViewTest, ATableAndItsCellPrototypesComeFromAnInterfaceFile) {
  // The interface text names the NamedCell class, so the class is registered before loading.
  ClassRegistry::shared().add<NamedCell>("NamedCell");
  struct Owner : NibOwner {
    Owner() { outlets().bind("table", table); }
    std::shared_ptr<TableView> table;
  } owner;
  auto loaded = Nib::loadText(kListFile, owner, "List");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  auto fromFile = owner.table;
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->style(), TableViewStyle::Grouped);
  EXPECT_DOUBLE_EQ(fromFile->rowHeight(), 50);
  EXPECT_EQ(fromFile->separatorStyle(), TableViewCellSeparatorStyle::None);

  auto rows = std::make_shared<PrototypeList>();
  // Giving the table the loaded prototypes lets dequeue build "nameCell" cells from the interface
  // file.
  fromFile->setCellPrototypes(loaded.nib);
  fromFile->setDataSource(rows);
  window->addSubview(loaded.nib->root());
  fromFile->reloadData();
  auto cell = std::dynamic_pointer_cast<NamedCell>(fromFile->cellForRowAtIndexPath({0, 2}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->name->text(), "站点 2");
  EXPECT_TRUE(cell->name->isDescendantOf(cell.get()));
  EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
  // An identifier with no prototype, and no pooled cell, gets nothing back.
  EXPECT_EQ(fromFile->dequeueReusableCellWithIdentifier("unknown"), nullptr);

  // Cells that scroll out come back for the rows that scroll in.
  auto first = fromFile->cellForRowAtIndexPath({0, 0});
  fromFile->setContentOffset({0, 1000});
  auto cells = fromFile->visibleCells();
  // With 50-point rows, an offset of 1000 moves row 0 far out of sight, and its cell comes back
  // for a row now in view.
  EXPECT_NE(std::find(cells.begin(), cells.end(), first), cells.end());
}

TEST_F(TableViewTest, SectionIndexStaysInSightAndTakesTheFingerToASection) {
  list->rows = {numbered(20), numbered(20), numbered(5)};
  table->reloadData();
  // Without index titles, no index view is created.
  EXPECT_EQ(table->sectionIndexView(), nullptr) << "no titles, no index";

  list->indexTitles = {"A", "B", "C"};
  table->reloadData();
  auto index = table->sectionIndexView();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->titles(), list->indexTitles);
  EXPECT_EQ(index->superview(), table);
  EXPECT_EQ(table->subviews().back(), index) << "above the rows";
  // The index is 20 points wide against the table's right edge and as tall as the view.
  EXPECT_EQ(index->frame(), (Rect{300, 0, 20, 440}));

  // A touch on "B" scrolls to section 1; the index moves along, still at the right edge.
  auto letter = [&](int i) { return index->convert(Point{10, 220 - 24 + 16.0 * i + 8}, nullptr); };
  finger->tap(letter(1));
  EXPECT_EQ(list->log, "index B;");
  // With no section headers, section 1 starts at 20 × 44 = 880.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, table->rectForSection(1).minY());
  EXPECT_EQ(index->frame(), (Rect{300, table->contentOffset().y, 20, 440}));
  EXPECT_EQ(table->subviews().back(), index);

  // The last section cannot scroll past the end; an answer out of range scrolls nowhere.
  finger->tap(letter(2));
  // Section 2 starts at 1760, but the offset cannot pass 1980 − 440 = 1540.
  EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentSize().height - 440);
  // Title 0 now answers section 0 − 5 = −5, which is out of range.
  list->indexAnswer = -5;
  double before = table->contentOffset().y;
  finger->tap(letter(0));
  EXPECT_DOUBLE_EQ(table->contentOffset().y, before);
  list->log.clear();
  finger->tap(index->convert(Point{10, 5}, nullptr));  // above the titles
  // A touch above the first title reaches no title, so the data source is not asked.
  EXPECT_EQ(list->log, "");

  list->indexTitles.clear();
  table->reloadData();
  EXPECT_EQ(table->sectionIndexView(), nullptr);
  // Clearing the titles and reloading removes the index from the table.
  EXPECT_EQ(index->superview(), nullptr);
}

TEST_F(TableViewTest, ATurnedTableScrollsAlongItsRowsUnderTheFinger) {
  // 80 × 300 turned a quarter anticlockwise: a 300 × 80 strip whose rows run from left to right.
  table->setFrame({120, 90, 80, 300});
  // The frame's centre is (160, 240), so the turned strip covers x 10 to 310 and y 200 to 280.
  table->setTransform(Transform::rotation(-std::numbers::pi / 2));
  list->rows = {numbered(30)};
  table->reloadData();
  Point first = rowPoint({0, 0}), second = rowPoint({0, 1});
  EXPECT_NEAR(second.x - first.x, 44, 1e-9);
  EXPECT_NEAR(second.y, first.y, 1e-9);
  // Row 0's centre is 22 points into the strip from its left edge at 10, giving 32.
  EXPECT_NEAR(first.x, 32, 1e-9);
  finger->tap(second);
  EXPECT_EQ(list->log, "select 1;");

  // A finger moving left pulls the later rows in, as far as it moved.
  Point from = rowPoint({0, 3});
  finger->slowDrag(from, {from.x - 100, from.y});
  // The 100-point leftward drag scrolls the content 100 points along its own y axis, and not along
  // x.
  EXPECT_NEAR(table->contentOffset().y, 100, 1);
  EXPECT_NEAR(table->contentOffset().x, 0, 1e-9);
}
