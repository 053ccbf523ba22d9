#include "src/bus/BStationViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/ui/application.h"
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
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BusListRows.h"
#include "src/bus/BusValues.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {
constexpr const char* kPageName = "站点查询";
}

BStationViewController::BStationViewController()
    : BasicViewController(kClassName),
      stationSuggestions(std::make_unique<Record>(Record::array())),
      history_(std::make_unique<history::Store>(history::busStops())),
      m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  outlets().bind("searchText", searchText);
  outlets().bind("m_pHistoryLineTable", m_pHistoryLineTable);
  outlets().bind("resultTable", resultTable);
  actions().add("searchAction", [this](platform::ui::Object&) { searchAction(); });
}

BStationViewController::~BStationViewController() {
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

const Record& BStationViewController::historyEntries() const { return history_->entries(); }

void BStationViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setTitle(localized("Bus"));
  std::weak_ptr<BStationViewController> weak = sharedAs<BStationViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  history_->read();
  auto self = sharedAs<BStationViewController>();
  for (auto& table : {m_pHistoryLineTable, resultTable}) {
    if (!table) continue;
    table->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  }
  if (searchText) searchText->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
}

void BStationViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  std::weak_ptr<BStationViewController> weak = sharedAs<BStationViewController>();
  platform::base::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kTextFieldTextDidChange,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->stationTextChanged();
      },
      weak);
  if (searchText) searchText->setText("");
  showResults(false);
  if (m_pHistoryLineTable) m_pHistoryLineTable->reloadData();
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void BStationViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void BStationViewController::touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  BasicViewController::touchesEnded(touches, event);
  if (searchText) searchText->resignFirstResponder();
}

void BStationViewController::showResults(bool shown) {
  if (resultTable) resultTable->setHidden(!shown);
  if (m_pHistoryLineTable) m_pHistoryLineTable->setHidden(shown);
}

void BStationViewController::searchAction() {
  const std::string text = searchText ? searchText->text() : "";
  if (text.empty()) {
    m_pProgressHUD->hide();
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please enter the site name"));
    return;
  }
  if (searchText) searchText->resignFirstResponder();
  m_pProgressHUD->show(view());
  std::weak_ptr<BStationViewController> weak = sharedAs<BStationViewController>();
  Account::postRequestInfo({{"STATION_NAME", text}}, appConfig().getBusStationQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void BStationViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  m_pProgressHUD->hide();
  // Any reply with something in it lists its stops.
  const auto failed = ReplyShow::alert(AlertText::key("Search failed."));
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyContent(failed))) return;
  *stationSuggestions = bus::recordsIn(reply, "stations");
  const bool found = !stationSuggestions->empty();
  showResults(found);
  if (!found) ExamplesOfobjects::showMessageAlert(AlertText::key("Bus Stop no site"));
  if (resultTable) resultTable->reloadData();
}

void BStationViewController::stationTextChanged() {
  showResults(false);
  if (resultTable) resultTable->reloadData();
}

bool BStationViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

const Record& BStationViewController::listOf(const TableView& table) const {
  return isHistory(table) ? history_->entries() : *stationSuggestions;
}

int BStationViewController::numberOfRowsInSection(TableView& table, int) { return int(listOf(table).size()); }

double BStationViewController::heightForHeaderInSection(TableView& table, int) { return isHistory(table) ? 35 : 0; }

std::shared_ptr<platform::ui::View> BStationViewController::viewForHeaderInSection(TableView& table, int) {
  return isHistory(table) ? bus::historyHeader("历史站点选择", platform::ui::Application::shared().screenSize().width)
                          : nullptr;
}

std::shared_ptr<platform::ui::TableViewCell> BStationViewController::cellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& path) {
  const Record& list = listOf(table);
  auto cell = bus::searchRow(
      "BLineCell22", path.row < int(list.size()) ? bus::NamedStop::of(list[size_t(path.row)]).name : "", path.row == 0);
  if (!isHistory(table)) cell->textLabel()->setTextColor(Color::black());
  return cell;
}

void BStationViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const Record& list = listOf(table);
  const std::optional<Record> entry =
      path.row < int(list.size()) ? std::optional<Record>(list[size_t(path.row)]) : std::nullopt;
  auto details = std::make_shared<BSDetailViewController>();
  details->setTitle(localized("Bus Stop Details"));
  details->setHidesBottomBarWhenPushed(true);
  details->setBusBaseMsgDic(entry ? Record{{"stationName", bus::NamedStop::of(*entry).name}} : Record::object());
  if (entry) history_->add(*entry);
  if (auto nav = navigationController()) nav->pushViewController(details, true);
}
