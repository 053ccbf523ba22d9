#include "src/bus/BLineViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusListRows.h"
#include "src/bus/BusValues.h"
#include "src/bus/RealBusTimeViewController.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {

constexpr const char* kPageName = "线路查询";
constexpr int kDeleteTag = 4105;

}  // namespace

BLineViewController::BLineViewController()
    : BasicViewController(kClassName),
      lineSuggestions(std::make_unique<Record>(Record::array())),
      history_(std::make_unique<history::Store>(history::busLines())),
      m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  outlets().bind("searchText", searchText);
  outlets().bind("_noBusLineView", _noBusLineView);
  outlets().bind("m_pHistoryLineTable", m_pHistoryLineTable);
  outlets().bind("resultTable", resultTable);
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
}

BLineViewController::~BLineViewController() {
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

void BLineViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setTitle(localized("Bus"));
  std::weak_ptr<BLineViewController> weak = sharedAs<BLineViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  readHistoryData();
  auto self = sharedAs<BLineViewController>();
  for (auto& table : {m_pHistoryLineTable, resultTable}) {
    if (!table) continue;
    table->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
  if (searchText) searchText->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
  reloadDone = true;
}

void BLineViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  std::weak_ptr<BLineViewController> weak = sharedAs<BLineViewController>();
  platform::base::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kTextFieldTextDidChange,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->lineTextChanged();
      },
      weak);
  if (searchText) searchText->setText("");
  showResults(false);
  if (_noBusLineView) _noBusLineView->setHidden(true);
  if (m_pHistoryLineTable) m_pHistoryLineTable->reloadData();
  ExamplesOfobjects::isCanCommit()->setM_pPushpage(sharedAs<platform::ui::ViewController>());
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void BLineViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  ExamplesOfobjects::isCanCommit()->setM_pPushpage(nullptr);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void BLineViewController::showResults(bool shown) {
  if (resultTable) resultTable->setHidden(!shown);
  if (m_pHistoryLineTable) m_pHistoryLineTable->setHidden(shown);
}

// ---- the search ----

void BLineViewController::searchAction() {
  const std::string text = searchText ? searchText->text() : "";
  if (text.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please enter the name of the query line"));
    return;
  }
  if (!reloadDone) {
    showTextOnly(*this, AlertText::key("Searching... Please wait..."));
    return;
  }
  reloadDone = false;
  if (searchText) searchText->resignFirstResponder();
  m_pProgressHUD->show(view());
  std::weak_ptr<BLineViewController> weak = sharedAs<BLineViewController>();
  Account::postRequestInfo({{"BUS_LINE_NAME", text}}, appConfig().getBusLineQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void BLineViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  m_pProgressHUD->hide();
  reloadDone = true;
  // A failure or a refusal is no empty result: the results shown stay as they
  // were, and the user hears why.
  const auto failed = ReplyShow::toast(AlertText::key("Search failed."));
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<ViewController>(),
                 {.cancelled = failed,
                  .failed = failed,
                  .empty = failed,
                  .lapsed = ReplyShow::loginPromptLeaving(),
                  .refused = failed}))
    return;
  *lineSuggestions = bus::recordsIn(reply, "busLines");
  // A reply puts its lines, or the no-line notice, where the history was:
  // the history comes back with the next edit of the name.
  const bool found = !lineSuggestions->empty();
  if (resultTable) resultTable->setHidden(!found);
  if (m_pHistoryLineTable) m_pHistoryLineTable->setHidden(true);
  if (_noBusLineView) _noBusLineView->setHidden(found);
  if (resultTable) resultTable->reloadData();
}

void BLineViewController::lineTextChanged() {
  showResults(false);
  if (_noBusLineView) _noBusLineView->setHidden(true);
  if (resultTable) resultTable->reloadData();
}

bool BLineViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// ---- the history ----

const Record& BLineViewController::historyEntries() const { return history_->entries(); }

void BLineViewController::readHistoryData() { history_->read(); }

void BLineViewController::writeHistoryData(const Record* entry) {
  if (entry) history_->add(*entry);
}

void BLineViewController::deleteHistoryRow(int row) {
  if (history_->remove(row) && m_pHistoryLineTable)
    m_pHistoryLineTable->deleteRowsAtIndexPaths({IndexPath::forRow(row, 0)}, platform::ui::TableViewRowAnimation::Fade);
}

// ---- the two tables ----

const Record& BLineViewController::listOf(const TableView& table) const {
  return isHistory(table) ? history_->entries() : *lineSuggestions;
}

int BLineViewController::numberOfRowsInSection(TableView& table, int) { return int(listOf(table).size()); }

double BLineViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

double BLineViewController::heightForHeaderInSection(TableView& table, int) { return isHistory(table) ? 35 : 0; }

std::shared_ptr<platform::ui::View> BLineViewController::viewForHeaderInSection(TableView& table, int) {
  return isHistory(table) ? bus::historyHeader("历史线路选择", 298) : nullptr;
}

std::shared_ptr<platform::ui::TableViewCell> BLineViewController::cellForRowAtIndexPath(TableView& table,
                                                                                        const IndexPath& path) {
  const bool history = isHistory(table);
  const Record& list = listOf(table);
  auto cell = bus::searchRow(history ? "BLineCell" : "MessageBox",
                             path.row < int(list.size()) ? bus::NamedLine::of(list[size_t(path.row)]).name : "",
                             history && path.row == 0);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  return cell;
}

void BLineViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const Record& list = listOf(table);
  const Record* entry = path.row < int(list.size()) ? &list[size_t(path.row)] : nullptr;
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setHidesBottomBarWhenPushed(true);
  Record input = Record::object();
  if (entry) {
    const auto line = bus::NamedLine::of(*entry);
    input = {{"busLineName", line.name}, {"busLineId", line.id}};
  }
  screen->setBusBaseMsgDic(input);
  // Copied first: the history may be the list the entry lives in.
  const std::optional<Record> opened = entry ? std::optional<Record>(*entry) : std::nullopt;
  writeHistoryData(opened ? &*opened : nullptr);
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

bool BLineViewController::canEditRowAtIndexPath(TableView& table, const IndexPath&) { return isHistory(table); }

void BLineViewController::commitEditingStyle(TableView& table, platform::ui::TableViewCellEditingStyle style,
                                             const IndexPath& path) {
  if (!isHistory(table) || style != platform::ui::TableViewCellEditingStyle::Delete) return;
  const int row = path.row;
  std::weak_ptr<BLineViewController> weak = sharedAs<BLineViewController>();
  showQuestion("Alert", AlertText::asIs("确定要删除这条线路吗？"), {"Cancel", "OK"}, kDeleteTag,
               [weak, row](int index) {
                 if (auto self = weak.lock(); self && index == 1) self->deleteHistoryRow(row);
               });
}
