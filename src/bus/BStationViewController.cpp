/*
 * A stop search built on BusSearchPage, which supplies the field, the result table, the wait
 * overlay, the history store and the send call. searchAction checks the typed name and sends it.
 * handleReply stores the stops found and switches between the results and the history. row and
 * screenFor supply the list's cells and the details screen for a tapped entry.
 */
#include "src/bus/BStationViewController.h"

#include <nlohmann/json.hpp>

#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BusListRows.h"
#include "src/bus/BusValues.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::localized;

namespace {
constexpr const char* kStationPageName = "站点查询";
}

// The base gets the class name, the usage-report page name and the store of the stop history.
BStationViewController::BStationViewController() : BusSearchPage(kClassName, kStationPageName, history::busStops()) {}

void BStationViewController::touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) {
  BusSearchPage::touchesEnded(touches, event);
  // A touch outside the field closes the keyboard.
  if (searchText) searchText->resignFirstResponder();
}

void BStationViewController::searchAction() {
  const std::string text = searchText ? searchText->text() : "";
  // An empty name raises an alert and sends nothing; the overlay is hidden in case it was showing.
  if (text.empty()) {
    m_pProgressHUD->hide();
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please enter the site name"));
    return;
  }
  send({{"STATION_NAME", text}}, appConfig().getBusStationQuery());
}

void BStationViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // Any reply with something in it lists its stops.
  const auto failed = ReplyShow::alert(AlertText::key("Search failed."));
  // No screen is passed to showReply, and only a reply with no content at all gets the failed
  // alert.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyContent(failed))) return;
  *found_ = bus::recordsIn(reply, "stations");
  const bool found = !found_->empty();
  showResults(found);
  // When no stops are found, the history shows again and an alert says so.
  if (!found) ExamplesOfobjects::showMessageAlert(AlertText::key("Bus Stop no site"));
  if (resultTable) resultTable->reloadData();
}

std::shared_ptr<platform::ui::View> BStationViewController::historyHeader() const {
  return bus::historyHeader("历史站点选择", platform::ui::Application::shared().screenSize().width);
}

std::shared_ptr<platform::ui::TableViewCell> BStationViewController::row(bool inHistory, int row,
                                                                         const Record* entry) const {
  // A missing entry gives an empty row, and the first row is flagged to searchRow.
  auto cell = bus::searchRow("BLineCell22", entry ? bus::NamedStop::of(*entry).name : "", row == 0);
  if (!inHistory) cell->textLabel()->setTextColor(Color::black());
  return cell;
}

std::shared_ptr<platform::ui::ViewController> BStationViewController::screenFor(const Record* entry) const {
  auto details = std::make_shared<BSDetailViewController>();
  details->setTitle(localized("Bus Stop Details"));
  details->setHidesBottomBarWhenPushed(true);
  // Without an entry, the details screen gets an empty record.
  details->setBusBaseMsgDic(entry ? Record{{"stationName", bus::NamedStop::of(*entry).name}} : Record::object());
  return details;
}
