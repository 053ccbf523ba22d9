/*
 * Drives a searchable city picker with one checked row. getCityData keeps two lists: a working
 * list that the table shows and an untouched copy. Marking a row stores both its index and a copy
 * of its record. Each filter, restore, save or leave calls rederiveSelection, so the check follows
 * the record rather than a row position. Typing filters the working list in place, and an empty
 * text copies the full list back. Leaving files the marked record into the choice record, keyed by
 * the list number as text.
 */
#include "src/map/CustommCityViewController.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"

using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// Lower-cases through unsigned char, because std::tolower on a negative char is undefined;
// multi-byte characters pass through unchanged, so only ASCII letters fold.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

// ---- creation and loading ----

CustommCityViewController::CustommCityViewController(std::string interfaceFile)
    : BasicViewController(std::move(interfaceFile)),
      m_pCityDataDic(std::make_unique<Record>(Record::array())),
      m_pSelectDataDic(std::make_unique<Record>(Record::object())),
      m_pCopyCityDataAry(std::make_unique<Record>(Record::array())) {
  // Binds the search bar by name from the interface file; with none it stays null, and viewDidLoad
  // then skips the delegate set-up.
  outlets().bind("m_pCitySearchBar", m_pCitySearchBar);
}

CustommCityViewController::~CustommCityViewController() = default;

void CustommCityViewController::getCityData(const Record& records, long mark, const IndexPath& selected) {
  // A non-array input leaves both the working list and the copy as they were, but the list number
  // and the mark below are still reset.
  if (records.is_array()) {
    *m_pCityDataDic = records;
    *m_pCopyCityDataAry = records;
  }
  m_iMark = mark;
  marked_.reset();
  selectIndex_.reset();
  // kNoRow and any negative or past-the-end row mark nothing: with 5 records, row 5 or 999 leaves
  // both selectIndex_ and marked_ empty.
  if (selected.row != kNoRow && selected.row >= 0 && size_t(selected.row) < m_pCityDataDic->size()) {
    // The mark copies the record itself, so rederiveSelection can find it again after a filter
    // shifts the rows.
    marked_ = std::make_unique<Record>((*m_pCityDataDic)[size_t(selected.row)]);
    selectIndex_ = selected;
  }
  reloadTable();
}

void CustommCityViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(UICustomColor::hexStringToColor("E3E6E6", 1));
  initNav(platform::ui::localized("List of Cities"));
  initList();
  if (m_pCitySearchBar) {
    m_pCitySearchBar->setDelegate(
        std::static_pointer_cast<platform::ui::SearchBarDelegate>(sharedAs<CustommCityViewController>()));
    // The list starts below the search bar.
    view()->bringSubviewToFront(m_pCitySearchBar.get());
  }
  // Must follow initList, which creates the table; run earlier, this would dereference a null
  // table.
  m_pCityNameTable->setContentOffset({0, -40}, false);
}

void CustommCityViewController::initList() {
  const auto bounds = view()->bounds();
  // Takes 44 pt off the view's height, and 20 more on system 7.0 or later: a 568-high view gives a
  // 504-high table.
  double height = bounds.size.height - 44;
  if (platform::ui::Application::shared().systemVersionAtLeast("7.0")) height -= 20;
  m_pCityNameTable = std::make_shared<TableView>();
  m_pCityNameTable->setFrame({0, 0, bounds.size.width, height});
  auto self = sharedAs<CustommCityViewController>();
  m_pCityNameTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  m_pCityNameTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  view()->addSubview(m_pCityNameTable);
}

void CustommCityViewController::viewWillAppear(bool animated) {
  // Reloads before the base class runs, so the rows and the check reflect the current lists each
  // time the screen returns.
  reloadTable();
  BasicViewController::viewWillAppear(animated);
}

// ---- the list ----

std::string CustommCityViewController::nameOf(const Record& record) const {
  // List numbers 201 and 202 show TEXT_VAL; every other list number shows CODE_NAME.
  return textOf(record, m_iMark == 201 || m_iMark == 202 ? "TEXT_VAL" : "CODE_NAME");
}

int CustommCityViewController::numberOfRowsInSection(TableView&, int) { return int(m_pCityDataDic->size()); }

std::shared_ptr<platform::ui::TableViewCell> CustommCityViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("MessageBox");
  if (!cell)
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "MessageBox");
  // A row outside the list gets the reused cell back untouched, so it can still carry an earlier
  // row's text.
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pCityDataDic->size()) return cell;
  cell->textLabel()->setText(nameOf((*m_pCityDataDic)[size_t(indexPath.row)]));
  cell->textLabel()->setBackgroundColor(platform::base::Color::clear());
  // Sets the accessory on every pass, so a reused cell loses a check it showed for another row.
  cell->setAccessoryType(selectIndex_ && selectIndex_->row == indexPath.row
                             ? platform::ui::TableViewCellAccessoryType::Checkmark
                             : platform::ui::TableViewCellAccessoryType::None);
  return cell;
}

void CustommCityViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pCityDataDic->size()) return;
  // Clears the old check on its visible cell directly instead of reloading; an off-screen old row
  // gets the right accessory from cellForRowAtIndexPath when it scrolls back.
  if (selectIndex_ && selectIndex_->row != indexPath.row)
    if (auto before = table.cellForRowAtIndexPath(*selectIndex_))
      before->setAccessoryType(platform::ui::TableViewCellAccessoryType::None);
  if (auto cell = table.cellForRowAtIndexPath(indexPath))
    cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::Checkmark);
  selectIndex_ = indexPath;
  // Keeps the record, not just the row, so the choice survives a later filter.
  marked_ = std::make_unique<Record>((*m_pCityDataDic)[size_t(indexPath.row)]);
  table.deselectRowAtIndexPath(indexPath, true);
}

void CustommCityViewController::rederiveSelection() {
  selectIndex_.reset();
  if (!marked_) return;
  // get_ref needs an array here; the list starts as one, and getCityData only replaces it with
  // arrays.
  const auto& rows = m_pCityDataDic->get_ref<const Record::array_t&>();
  // Matches by value, so with duplicates the first equal row gets the check. With the marked
  // record at row 3 and a filter that drops rows 0 and 1, the check moves to row 1.
  auto at = std::find(rows.begin(), rows.end(), *marked_);
  if (at != rows.end()) selectIndex_ = IndexPath::forRow(int(at - rows.begin()), 0);
}

void CustommCityViewController::reloadTable() {
  // Before initList the table is null, and the reload is skipped.
  if (m_pCityNameTable) m_pCityNameTable->reloadData();
}

// ---- the search bar ----

void CustommCityViewController::handleSearchForTerm(const std::string& term) {
  const std::string needle = lowered(term);
  // Filters the working list in place, so each term narrows what the last one left: typing "be"
  // after "b" searches only the rows that "b" kept.
  auto& rows = m_pCityDataDic->get_ref<Record::array_t&>();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&needle](const Record& record) {
                              // A record stays when its lowered CODE_PY contains the lowered term
                              // anywhere; an empty term keeps every row.
                              return lowered(textOf(record, "CODE_PY")).find(needle) == std::string::npos;
                            }),
             rows.end());
  // Must run before the reload, so cellForRowAtIndexPath checks the marked record's new row, or no
  // row if it was filtered out.
  rederiveSelection();
  reloadTable();
}

void CustommCityViewController::searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) {
  if (!text.empty()) {
    handleSearchForTerm(text);
    return;
  }
  *m_pCityDataDic = *m_pCopyCityDataAry;
  rederiveSelection();
  reloadTable();
}

void CustommCityViewController::searchBarSearchButtonClicked(platform::ui::SearchBar& bar) {
  // Filters again by the bar's whole text, applied on top of whatever is listed now.
  handleSearchForTerm(bar.text());
}

void CustommCityViewController::searchBarCancelButtonClicked(platform::ui::SearchBar& bar) {
  // Empties the bar, reloads the list as it stands and dismisses the keyboard.
  bar.setText("");
  reloadTable();
  bar.resignFirstResponder();
}

// ---- leaving ----

void CustommCityViewController::saveCtity() {
  // Finds the marked record's current row; if the filter hides it, nothing is filed, but the
  // screen still goes back.
  rederiveSelection();
  // Files under the list number as text, so mark 201 gives the key "201", replacing any earlier
  // choice for that list.
  if (selectIndex_) (*m_pSelectDataDic)[std::to_string(m_iMark)] = (*m_pCityDataDic)[size_t(selectIndex_->row)];
  backToFatherView();
}

void CustommCityViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // The row is checked against the list as it stands now.
  rederiveSelection();
  if (!selectIndex_) return;
  // Copies the record, so `tag` goes only into the filed choice and not into the listed record.
  Record chosen = (*m_pCityDataDic)[size_t(selectIndex_->row)];
  // `tag` is the row in the list as filtered now, such as "1", not the row in the full list.
  chosen["tag"] = std::to_string(selectIndex_->row);
  (*m_pSelectDataDic)[std::to_string(m_iMark)] = chosen;
}
