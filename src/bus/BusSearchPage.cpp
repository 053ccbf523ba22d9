/*
 * Base for the bus line and stop searches. The constructor binds the interface file's outlets and
 * its search action; viewDidLoad reads the history and makes this page the data source and
 * delegate of both tables and the field. A subclass's searchAction calls send, which hides the
 * keyboard, raises the wait overlay and posts through Account, handing the reply to the subclass's
 * handleReply. Both tables share one set of callbacks and are told apart by pointer identity with
 * the history table, reading either the history store's entries or found_.
 */
#include "src/bus/BusSearchPage.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

// found_ starts as an empty array, so the result table has zero rows until a reply fills it; the
// history store gets its rules here but is read only in viewDidLoad.
BusSearchPage::BusSearchPage(std::string className, std::string pageName, history::Rules historyRules)
    : BasicViewController(std::move(className)),
      found_(std::make_unique<Record>(Record::array())),
      history_(std::make_unique<history::Store>(std::move(historyRules))),
      m_pProgressHUD(std::make_unique<WaitOverlay>()),
      pageName_(std::move(pageName)) {
  // The names must match the interface file; an outlet it lacks stays null, which each use below
  // checks.
  outlets().bind("searchText", searchText);
  outlets().bind("m_pHistoryLineTable", m_pHistoryLineTable);
  outlets().bind("resultTable", resultTable);
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
}

// Drops whatever observer this page still has with the notification center when the page goes
// away.
BusSearchPage::~BusSearchPage() { platform::base::NotificationCenter::defaultCenter().removeObserver(this); }

void BusSearchPage::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setTitle(platform::ui::localized("Bus"));
  std::weak_ptr<BusSearchPage> weak = sharedAs<BusSearchPage>();
  // The back button's block holds the page weakly, so the button does not keep the page alive;
  // backHome goes through the delegate the bus home set.
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  history_->read();
  auto self = sharedAs<BusSearchPage>();
  // A table the interface file did not provide is skipped.
  for (auto& table : {m_pHistoryLineTable, resultTable}) {
    if (!table) continue;
    table->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
  if (searchText) searchText->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
}

void BusSearchPage::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  std::weak_ptr<BusSearchPage> weak = sharedAs<BusSearchPage>();
  // Added on each appearance and removed on each disappearance, so text changes reach nameChanged
  // only while the page shows, and never after it is gone.
  platform::base::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kTextFieldTextDidChange,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->nameChanged();
      },
      weak);
  // Each appearance starts from an empty field with the history in front, reloaded so that an
  // entry added by the last tap is shown.
  if (searchText) searchText->setText("");
  showHistory();
  if (m_pHistoryLineTable) m_pHistoryLineTable->reloadData();
  platform::device::UsageReport::beginLogPageView(pageName_);
}

void BusSearchPage::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  platform::device::UsageReport::endLogPageView(pageName_);
}

// The two tables alternate: true shows the results and hides the history, false the reverse.
void BusSearchPage::showResults(bool shown) {
  if (resultTable) resultTable->setHidden(!shown);
  if (m_pHistoryLineTable) m_pHistoryLineTable->setHidden(shown);
}

// ---- the search ----

void BusSearchPage::send(const Record& params, const std::optional<std::string>& url) {
  if (searchText) searchText->resignFirstResponder();
  m_pProgressHUD->show(view());
  std::weak_ptr<BusSearchPage> weak = sharedAs<BusSearchPage>();
  // The callback holds the page weakly: a reply that arrives after the page is destroyed is
  // dropped, and the overlay goes with the page.
  Account::postRequestInfo(params, url, [weak](const Record& reply, const platform::net::Error& error) {
    if (auto self = weak.lock()) {
      self->m_pProgressHUD->hide();
      self->handleReply(reply, error);
    }
  });
}

// An edit of the name takes the results away: the history shows again.
void BusSearchPage::nameChanged() {
  showHistory();
  // showHistory is virtual and may do more in a subclass; the result table is reloaded here as
  // well.
  if (resultTable) resultTable->reloadData();
}

bool BusSearchPage::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// ---- the two tables ----

const Record& BusSearchPage::historyEntries() const { return history_->entries(); }

// Any table other than the history table, including the results, reads found_.
const Record& BusSearchPage::listOf(const TableView& table) const {
  return isHistory(table) ? history_->entries() : *found_;
}

int BusSearchPage::numberOfRowsInSection(TableView& table, int) { return int(listOf(table).size()); }

double BusSearchPage::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

// Only the history table has a header, 35 points tall; the result table has none.
double BusSearchPage::heightForHeaderInSection(TableView& table, int) { return isHistory(table) ? 35 : 0; }

std::shared_ptr<platform::ui::View> BusSearchPage::viewForHeaderInSection(TableView& table, int) {
  return isHistory(table) ? historyHeader() : nullptr;
}

std::shared_ptr<platform::ui::TableViewCell> BusSearchPage::cellForRowAtIndexPath(TableView& table,
                                                                                  const IndexPath& path) {
  const Record& list = listOf(table);
  // A row at or past the list's end gets a null entry instead of a read outside the list; with two
  // history entries, row 2 gets null.
  return row(isHistory(table), path.row, path.row < int(list.size()) ? &list[size_t(path.row)] : nullptr);
}

void BusSearchPage::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const Record& list = listOf(table);
  // Copied first: the history may be the list the entry lives in.
  const std::optional<Record> entry =
      path.row < int(list.size()) ? std::optional<Record>(list[size_t(path.row)]) : std::nullopt;
  // The screen is chosen before the history changes; a row with no entry still asks screenFor and
  // pushes what it returns.
  auto screen = screenFor(entry ? &*entry : nullptr);
  // Only a real entry goes into the history.
  if (entry) history_->add(*entry);
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
