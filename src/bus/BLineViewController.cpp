/*
 * Runs the bus line search on top of BusSearchPage. A name is sent as BUS_LINE_NAME to the line
 * query, and the reply's busLines fill found_, which decides whether the result table or the
 * no-line view shows. screenFor builds the real-time screen for a chosen line, and history rows
 * can be deleted after a confirmation. reloadDone allows one request at a time: searchAction
 * clears it and handleReply sets it again on every reply.
 */
#include "src/bus/BLineViewController.h"

#include <nlohmann/json.hpp>

#include "platform/ui/table_view_cell.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/bus/BusListRows.h"
#include "src/bus/BusValues.h"
#include "src/bus/RealBusTimeViewController.h"

using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

constexpr const char* kLinePageName = "线路查询";
// Tag of the delete confirmation question.
constexpr int kDeleteTag = 4105;

}  // namespace

BLineViewController::BLineViewController() : BusSearchPage(kClassName, kLinePageName, history::busLines()) {
  outlets().bind("_noBusLineView", _noBusLineView);
}

void BLineViewController::viewDidLoad() {
  BusSearchPage::viewDidLoad();
  // Set after the base has loaded, so the first search may be sent.
  reloadDone = true;
}

void BLineViewController::viewWillAppear(bool animated) {
  BusSearchPage::viewWillAppear(animated);
  // Registered as the push page while visible and cleared again in viewWillDisappear.
  ExamplesOfobjects::isCanCommit()->setM_pPushpage(sharedAs<platform::ui::ViewController>());
}

void BLineViewController::viewWillDisappear(bool animated) {
  BusSearchPage::viewWillDisappear(animated);
  ExamplesOfobjects::isCanCommit()->setM_pPushpage(nullptr);
}

void BLineViewController::showHistory() {
  BusSearchPage::showHistory();
  // The no-line notice leaves along with the results when the history comes back.
  if (_noBusLineView) _noBusLineView->setHidden(true);
}

// ---- the search ----

void BLineViewController::searchAction() {
  const std::string text = searchText ? searchText->text() : "";
  // An empty name shows an alert and sends nothing.
  if (text.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please enter the name of the query line"));
    return;
  }
  // A search while one is pending only shows a toast; the first reply still decides what is shown.
  if (!reloadDone) {
    showTextOnly(*this, AlertText::key("Searching... Please wait..."));
    return;
  }
  reloadDone = false;
  send({{"BUS_LINE_NAME", text}}, appConfig().getBusLineQuery());
}

void BLineViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // Reset before anything else, so even a failed or refused reply lets the next search go.
  reloadDone = true;
  // A failure or a refusal is no empty result: the results shown stay as they
  // were, and the user hears why.
  const auto failed = ReplyShow::toast(AlertText::key("Search failed."));
  // A lapsed login gets the login prompt, which leaves the page, instead of the toast.
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<ViewController>(),
                 {.cancelled = failed,
                  .failed = failed,
                  .empty = failed,
                  .lapsed = ReplyShow::loginPromptLeaving(),
                  .refused = failed}))
    return;
  *found_ = bus::recordsIn(reply, "busLines");
  // A reply puts its lines, or the no-line notice, where the history was:
  // the history comes back with the next edit of the name.
  const bool found = !found_->empty();
  // Lines found: results shown and notice hidden; none found: the notice takes the table's place,
  // and the history table is hidden either way.
  if (resultTable) resultTable->setHidden(!found);
  if (m_pHistoryLineTable) m_pHistoryLineTable->setHidden(true);
  if (_noBusLineView) _noBusLineView->setHidden(found);
  if (resultTable) resultTable->reloadData();
}

// ---- the rows ----

std::shared_ptr<platform::ui::View> BLineViewController::historyHeader() const {
  return bus::historyHeader("历史线路选择", 298);
}

std::shared_ptr<platform::ui::TableViewCell> BLineViewController::row(bool inHistory, int row,
                                                                      const Record* entry) const {
  // History rows use the "BLineCell" kind, results the "MessageBox" kind, and only the first
  // history row is flagged; a null entry gives an empty name.
  auto cell = bus::searchRow(inHistory ? "BLineCell" : "MessageBox", entry ? bus::NamedLine::of(*entry).name : "",
                             inHistory && row == 0);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

std::shared_ptr<platform::ui::ViewController> BLineViewController::screenFor(const Record* entry) const {
  // A new screen each call; a null entry hands it an empty object rather than a name and id.
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setHidesBottomBarWhenPushed(true);
  Record input = Record::object();
  if (entry) {
    const auto line = bus::NamedLine::of(*entry);
    input = {{"busLineName", line.name}, {"busLineId", line.id}};
  }
  screen->setBusBaseMsgDic(input);
  return screen;
}

// ---- the history ----

void BLineViewController::writeHistoryData(const Record* entry) {
  // A null entry adds nothing to the history.
  if (entry) history_->add(*entry);
}

// Only history rows can be edited.
bool BLineViewController::canEditRowAtIndexPath(TableView& table, const IndexPath&) { return isHistory(table); }

void BLineViewController::commitEditingStyle(TableView& table, platform::ui::TableViewCellEditingStyle style,
                                             const IndexPath& path) {
  // Only a delete on the history table asks anything.
  if (!isHistory(table) || style != platform::ui::TableViewCellEditingStyle::Delete) return;
  const int row = path.row;
  std::weak_ptr<BLineViewController> weak = sharedAs<BLineViewController>();
  // The row is captured when the question is asked; only the second button, "OK" (index 1),
  // deletes it.
  showQuestion("Alert", AlertText::asIs("确定要删除这条线路吗？"), {"Cancel", "OK"}, kDeleteTag,
               [weak, row](int index) {
                 if (auto self = weak.lock(); self && index == 1) self->deleteHistoryRow(row);
               });
}

void BLineViewController::deleteHistoryRow(int row) {
  // The table row goes only when the store removed the entry, so table and store stay in step.
  if (history_->remove(row) && m_pHistoryLineTable)
    m_pHistoryLineTable->deleteRowsAtIndexPaths({IndexPath::forRow(row, 0)}, platform::ui::TableViewRowAnimation::Fade);
}
