/*
 * Builds the drop-down's table on the first readHistoryData and serves it as its own data source
 * and delegate. Row 0 is the clear row and row n shows text n-1. A tap on a text hands its index
 * to the weakly held delegate and slides the panel down. The clear row deletes the file that
 * getMark's value picks, empties the texts only when that worked, and shows a message whose OK
 * slides the panel down.
 */
#include "src/map/HistorySearch.h"

#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"

using platform::base::Color;
using platform::ui::IndexPath;
using platform::ui::TableView;

// The error_code overloads keep filesystem exceptions from escaping, so an exists check that
// itself fails returns false while a plainly absent file returns true.
bool DeleteSingleFile(const std::filesystem::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return !ec;
  return std::filesystem::remove(path, ec) && !ec;
}

HistorySearch::HistorySearch(const platform::base::Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

void HistorySearch::ensureTable() {
  // The table is made only once, so its frame comes from the bounds as they are at that first
  // call.
  if (m_pHistoryTab) return;
  m_pHistoryTab = std::make_shared<TableView>();
  m_pHistoryTab->setFrame({0, 0, bounds().size.width, bounds().size.height});
  m_pHistoryTab->setBackgroundColor(Color::clear());
  // No separators after the last row.
  m_pHistoryTab->setTableFooterView(std::make_shared<View>());
  auto self = sharedAs<HistorySearch>();
  m_pHistoryTab->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pHistoryTab->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  addSubview(m_pHistoryTab);
}

void HistorySearch::readHistoryData(std::vector<std::string> entries) {
  m_pHistoryAry = std::move(entries);
  ensureTable();
  m_pHistoryTab->reloadData();
}

// One row more than the texts for the clear row, so an empty history still shows row 0.
int HistorySearch::numberOfRowsInSection(TableView&, int) { return int(m_pHistoryAry.size()) + 1; }

std::shared_ptr<platform::ui::TableViewCell> HistorySearch::cellForRowAtIndexPath(TableView&,
                                                                                  const IndexPath& indexPath) {
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "MyOrders");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto label = cell->textLabel();
  label->setBackgroundColor(Color::clear());
  if (indexPath.row == 0) {
    label->setText(kClearText);
    label->setFont(platform::render::Font::boldSystem(18));
    label->setTextAlignment(platform::render::TextAlignment::Center);
  } else if (size_t(indexPath.row - 1) < m_pHistoryAry.size()) {
    label->setText(m_pHistoryAry[size_t(indexPath.row - 1)]);
  }
  return cell;
}

void HistorySearch::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  if (indexPath.row == 0) {
    clearnEvent();
    return;
  }
  // Keeps the panel alive across the delegate call and slideDown, whatever the delegate does with
  // its own reference.
  auto keep = sharedAs<HistorySearch>();
  if (auto delegate = historydelegate.lock()) delegate->returnSelectROw(indexPath.row - 1);
  slideDown();
}

std::filesystem::path HistorySearch::historyFile() const {
  return UICustommFile::dataFilePath(m_iMarkPage == 1 ? "conveniencehistory.plist" : "driversearch.plist");
}

void HistorySearch::clearnEvent() {
  // Only a successful deletion, which includes a file that was already gone, empties the list and
  // tells the delegate; on failure the texts stay shown.
  const bool deleted = DeleteSingleFile(historyFile());
  if (deleted) {
    m_pHistoryAry.clear();
    if (m_pHistoryTab) m_pHistoryTab->reloadData();
    if (auto delegate = historydelegate.lock()) delegate->historyCleared();
  }
  // The message's callback holds the panel weakly, so a pending message does not keep it alive.
  std::weak_ptr<HistorySearch> weak = sharedAs<HistorySearch>();
  showQuestion("Alert", AlertText::key(deleted ? "Cleared successfully." : "Cleared failure"), {"OK"}, 0,
               [weak](int buttonIndex) {
                 if (auto self = weak.lock()) self->alertView(buttonIndex);
               });
}

void HistorySearch::alertView(int buttonIndex) {
  // Button 0 is the message's only button, OK.
  if (buttonIndex == 0) slideDown();
}

void HistorySearch::slideDown() {
  UICustomPush::pushPageDown(sharedAs<View>());
  setHidden(true);
}
