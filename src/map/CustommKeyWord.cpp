/*
 * Shows keyword place-search hits as a table inside a white panel. getKeyWordSData, or showHits
 * after extracting each annotation's Poi, replaces the hit vector, creates the table on first use
 * and reloads it. The view is its own data source and delegate. Each row's height comes from
 * building that row's cell and fitting its two labels. A tap reports the row to the weakly held
 * delegate, and then the panel removes itself.
 */
#include "src/map/CustommKeyWord.h"

#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "src/map/POIAnnotation.h"

using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// One identifier for both dequeue and creation, so the cells built here get reused.
constexpr const char* kReuseIdentifier = "MessageBox";

// What a two-line label of this width needs for its text.
double labelHeight(const platform::ui::Label& label, double width) {
  // An empty label takes no height, so a hit without an address adds nothing for its detail line.
  if (label.text().empty()) return 0;
  // Fits against an effectively unbounded height, so only the label's line limit caps the result.
  return label.sizeThatFits({width, 1e6}).height;
}

}  // namespace

CustommKeyWord::CustommKeyWord(const platform::base::Rect& frame) : View(frame) {
  // The table ends 40 pt above the panel's foot: painted, the foot hides the
  // map and its zoom buttons there instead of showing them cut in half.
  setBackgroundColor(platform::base::Color::white());
}

void CustommKeyWord::ensureTable() {
  // Builds the table only once; later calls keep it and its frame.
  if (m_pKeyWordTab) return;
  // Width comes from the screen and height from the panel at first use; the table keeps this frame
  // if the panel is resized later.
  const double width = platform::ui::Application::shared().screenSize().width;
  m_pKeyWordTab = std::make_shared<TableView>();
  m_pKeyWordTab->setFrame({0, 0, width, bounds().size.height - 40});
  auto self = sharedAs<CustommKeyWord>();
  m_pKeyWordTab->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pKeyWordTab->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  addSubview(m_pKeyWordTab);
}

void CustommKeyWord::getKeyWordSData(std::vector<platform::map::Poi> hits) {
  m_pKeyDataAry = std::move(hits);
  ensureTable();
  m_pKeyWordTab->reloadData();
}

void CustommKeyWord::showHits(const std::vector<std::shared_ptr<POIAnnotation>>& hits,
                              const std::shared_ptr<platform::ui::View>& over) {
  std::vector<platform::map::Poi> places;
  places.reserve(hits.size());
  for (const auto& hit : hits) places.push_back(hit->poi());
  getKeyWordSData(std::move(places));
  // No hits takes the panel off screen; otherwise it is added to `over`, and a null `over` leaves
  // it where it is.
  if (hits.empty())
    removeFromSuperview();
  else if (over)
    over->addSubview(sharedAs<CustommKeyWord>());
}

double CustommKeyWord::rowHeightFor(double textHeight, double detailHeight) {
  // As the list always measured it: a row that would be lower than 39 is made 59 high.
  const double sum = textHeight + detailHeight + 30;
  // Labels of 0 and 0 sum to 30, below 39, so the row is 59; labels of 22 and 18 give 70.
  return sum < 39 ? 59 : sum;
}

int CustommKeyWord::numberOfRowsInSection(TableView&, int) { return int(m_pKeyDataAry.size()); }

std::shared_ptr<platform::ui::TableViewCell> CustommKeyWord::cellForRowAtIndexPath(TableView& table,
                                                                                   const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kReuseIdentifier);
  if (!cell)
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, kReuseIdentifier);
  auto text = cell->textLabel();
  auto detail = cell->detailTextLabel();
  text->setFont(platform::render::Font::system(18));
  text->setNumberOfLines(2);
  detail->setFont(platform::render::Font::system(15));
  detail->setNumberOfLines(2);
  // An out-of-range row gets the fonts and line limits but keeps any text the reused cell held.
  if (indexPath.row >= 0 && size_t(indexPath.row) < m_pKeyDataAry.size()) {
    const auto& hit = m_pKeyDataAry[size_t(indexPath.row)];
    text->setText(hit.name);
    detail->setText(hit.address);
  }
  auto frame = cell->frame();
  // Sizes the cell to the same measure that heightForRowAtIndexPath reports, so frame and row
  // height agree.
  cell->setFrame({frame.origin.x, frame.origin.y, table.bounds().size.width, cellHeight(*cell)});
  return cell;
}

double CustommKeyWord::cellHeight(const platform::ui::TableViewCell& cell) const {
  // Takes 30 pt off the width for the labels; before the table exists, the panel's own width is
  // used.
  const double width = (m_pKeyWordTab ? m_pKeyWordTab->bounds().size.width : bounds().size.width) - 30;
  return rowHeightFor(labelHeight(*cell.textLabel(), width), labelHeight(*cell.detailTextLabel(), width));
}

double CustommKeyWord::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  // The height of the cell the data source builds for the row.
  auto cell = cellForRowAtIndexPath(table, indexPath);
  return cellHeight(*cell);
}

void CustommKeyWord::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Keeps the panel alive through the delegate call and removeFromSuperview, even if its other
  // owners let go meanwhile.
  auto keep = sharedAs<CustommKeyWord>();
  // With the delegate gone, the panel is still removed.
  if (auto delegate = keyworddelegate.lock()) delegate->returnSelectData(indexPath.row);
  removeFromSuperview();
}
