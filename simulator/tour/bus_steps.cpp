#include "simulator/tour/bus_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/device/location.h"
#include "platform/map/map_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/bus/BLineViewController.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BStationViewController.h"
#include "src/bus/BTransferViewController.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusServiceViewController.h"
#include "src/bus/PopInstallRemindListViewController.h"
#include "src/bus/RealBusTimeViewController.h"
#include "src/map/BusinMap.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"

namespace hesha::sim::tour {

using platform::ui::localized;
using platform::ui::View;
using ViewPtr = TourDriver::ViewPtr;

namespace {

// The bus home's line search, in front.
std::shared_ptr<BLineViewController> busLineSearch(const std::shared_ptr<platform::ui::ViewController>& front) {
  return as<BLineViewController>(front);
}

// The first two arrivals of the real-time screen's expanded stop rest on live buses.
bool twoBusesComing(const RealBusTimeViewController& line) {
  const auto& arrivals = line.arrivals();
  if (arrivals.size() < 2) return false;
  for (size_t i = 0; i < 2; ++i)
    if (arrivals[i].live != true || arrivals[i].seconds == "-1") return false;
  return true;
}

// The row's cell, scrolled into view.
std::shared_ptr<platform::ui::TableViewCell> shownRow(platform::ui::TableView& table, int row) {
  const auto path = platform::ui::IndexPath::forRow(row, 0);
  table.scrollToRowAtIndexPath(path, platform::ui::TableViewScrollPosition::None, false);
  table.layoutIfNeeded();
  return table.cellForRowAtIndexPath(path);
}

// A track that walks north to a point from 1.8 km south of it in two minutes.
std::vector<platform::device::TrackPoint> trackTo(double latitude, double longitude) {
  std::vector<platform::device::TrackPoint> track;
  for (int i = 0; i <= 12; ++i) {
    const double metresSouth = 1800.0 - 150.0 * i;
    track.push_back(
        {10.0 * i, latitude - metresSouth / platform::device::kEarthRadiusMeters * 180.0 / M_PI, longitude});
  }
  return track;
}

// The real-time screen in front, or null.
std::shared_ptr<RealBusTimeViewController> frontLine(TourDriver& t) {
  return as<RealBusTimeViewController>(t.frontScreen());
}

// Taps a stop with two buses on the way to it: first the stop after the
// second marked one (so that the marks show above it), then from the line's end.
bool expandStopWithTwoBuses(TourDriver& t, const std::shared_ptr<RealBusTimeViewController>& line) {
  auto table = line->table();
  const int rows = table->numberOfRowsInSection(0);
  std::vector<int> marked;
  for (const auto& stop : line->vehicleStops()) marked.push_back(std::atoi(stop.c_str()));
  std::sort(marked.begin(), marked.end());
  marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
  std::vector<int> candidates;
  for (size_t i = 1; i < marked.size(); ++i)
    if (marked[i] + 1 < rows) candidates.push_back(marked[i] + 1);
  for (int row = rows - 1; row >= 1; --row) candidates.push_back(row);
  for (int row : candidates) {
    auto cell = shownRow(*table, row);
    if (!cell || !t.tap(cell)) continue;
    if (!t.settleUntil([&line, row] { return line->expandedRow() == row && !line->arrivals().empty(); })) continue;
    if (twoBusesComing(*line)) return true;
  }
  std::fprintf(stderr, "hesha-sim: no stop of the line shows two buses coming\n");
  return false;
}

// Types a place's name into a field of the transfer form and taps its own
// suggestion (the row "name -address"), not a place whose name only begins so.
bool pickSuggestion(TourDriver& t, const std::shared_ptr<BTransferViewController>& form,
                    const std::shared_ptr<platform::ui::TextField>& field, const std::string& name) {
  if (!t.typeInto(field, name)) return false;
  const std::string withAddress = name + " -";
  auto suggestion = [&t, &form, &name, &withAddress]() -> ViewPtr {
    if (form->showsHistory()) return nullptr;
    return t.find(
        [&](const View& v) {
          auto* label = dynamic_cast<const platform::ui::Label*>(&v);
          return label && (label->text() == name || label->text().rfind(withAddress, 0) == 0);
        },
        form->table());
  };
  // The answers to the shorter words typed on the way may still come in and refill the list.
  if (!t.settleUntil([&suggestion] { return suggestion() != nullptr; })) return false;
  t.settle(1);
  auto found = suggestion();
  return found && t.tap(found) && t.settleUntil([&form] { return form->showsHistory(); });
}

}  // namespace

// The bus: the line search, its results, a line with the one-time hint.
std::vector<TourStep> bus() {
  using T = TourDriver;
  return {
      {"401-bus-lines", true,
       [](T& t) {
         // The home holds its tabs: the line search is the screen in front.
         t.openByClassName("BusRootViewController");
         return t.shows("BLineViewController");
       }},
      {"402-bus-line-results", false,
       [](T& t) {
         auto search = busLineSearch(t.frontScreen());
         if (!search || !t.typeInto(search->field(), "1")) return false;
         t.act();
         search->searchAction();
         return t.settleUntil(
             [&search] { return !search->results()->isHidden() && search->results()->numberOfRowsInSection(0) > 0; });
       }},
      // The line's picture keeps its one-time hint.
      {"", false,
       [](T& t) {
         auto search = busLineSearch(t.frontScreen());
         if (!search) return false;
         t.act();
         search->didSelectRowAtIndexPath(*search->results(), platform::ui::IndexPath::forRow(0, 0));
         auto line = [search] {
           auto nav = search->navigationController();
           return nav ? as<RealBusTimeViewController>(nav->topViewController()) : nullptr;
         };
         if (!t.settleUntil([&line] { return line() && line()->table()->numberOfRowsInSection(0) > 0; })) return false;
         // The hint shows once: a sweep that plays the step again finds the line without it.
         if (t.sweeping()) return true;
         return t.settleUntil([] { return !platform::ui::AlertView::visibleAlerts().empty(); }, 3) &&
                t.shootWithAlert("403-bus-line");
       }},
      {"404-bus-line-map", false,
       [](T& t) {
         // The hint answered, the line's map button opens Show in Map with the line drawn.
         t.answerAlerts();
         if (!t.tapText(localized("Route Map"))) return false;
         auto map = [&t] { return as<BusinMap>(t.frontScreen()); };
         if (!t.settleUntil([&map] { return map() && map()->GMapView && !map()->GMapView->overlays().empty(); }, 10))
           return false;
         t.settle(0.5);
         map()->GMapView->waitForTiles();
         return true;
       }},
      // Back on the line: the vehicle marks and a stop with its next two buses.
      {"405-bus-line-stop", false,
       [](T& t) {
         // A busy machine may take longer than the back item waits: the line shows in the end.
         t.goBack();
         if (!t.shows(RealBusTimeViewController::kClassName)) return false;
         auto line = frontLine(t);
         if (!line || !t.settleUntil([&line] { return line->showsVehicles(); }, 20)) {
           std::fprintf(stderr, "hesha-sim: the line shows no vehicles\n");
           return false;
         }
         return expandStopWithTwoBuses(t, line);
       }},
      // The stop saved as a favourite of the logged-in user.
      {"406-bus-line-favourite", false,
       [](T& t) {
         auto line = frontLine(t);
         if (!line || !line->expandedRow()) return false;
         const int row = *line->expandedRow();
         auto cell = std::dynamic_pointer_cast<BusRealSecondCell>(shownRow(*line->table(), row));
         // A kept sandbox holds the favourite already.
         if (!cell || (!cell->favbtn->m_pMark && !t.tap(cell->favbtn))) return false;
         const std::string strank = std::to_string(row);
         if (!t.settleUntil([&line, &strank] {
               for (const auto& favourite : line->favourites())
                 if (favourite.stopNumber == strank) return true;
               return false;
             }))
           return false;
         line->table()->reloadData();
         cell = std::dynamic_pointer_cast<BusRealSecondCell>(shownRow(*line->table(), row));
         return cell && cell->favbtn->m_pMark;
       }},
      // "返程": the other direction.
      {"407-bus-line-return", false,
       [](T& t) {
         auto line = frontLine(t);
         auto item = line ? line->navigationItem().rightBarButtonItem() : nullptr;
         if (!item || !t.tap(item->customView())) return false;
         return t.settleUntil([&line] {
           return line->direction() == 2 && line->line() && line->line()->direction == "2" &&
                  line->table()->numberOfRowsInSection(0) > 3 && !line->expandedRow();
         });
       }},
      // The get-off reminder on the fourth stop: its number gives way to the mark.
      {"408-bus-remind-set", false,
       [](T& t) {
         auto line = frontLine(t);
         if (!line) return false;
         auto cell = std::dynamic_pointer_cast<BusRealCell>(shownRow(*line->table(), 3));
         if (!cell || !t.tap(cell->figureBtn) || !t.settleUntil([&line] { return line->hasReminder(); }, 5))
           return false;
         t.answerAlerts();
         cell = std::dynamic_pointer_cast<BusRealCell>(shownRow(*line->table(), 3));
         return cell && cell->figureBtn->m_pMark;
       }},
      // The device travels to the watched stop: within 300 m the alarm goes off and the mark goes.
      {"", false,
       [](T& t) {
         auto line = frontLine(t);
         auto latitude = appKeyValues().get("BUSREMIND_OFF_Lat");
         auto longitude = appKeyValues().get("BUSREMIND_OFF_Long");
         if (!line || !latitude || !longitude) return false;
         platform::device::LocationSimulator::useTrack(
             trackTo(std::strtod(latitude->c_str(), nullptr), std::strtod(longitude->c_str(), nullptr)));
         const bool rang = t.settleWhileTravelling(
             [&line] { return !appKeyValues().get("BUSREMIND_OFF_Lat") && !line->hasReminder(); }, 150);
         const bool shot = rang && t.settleUntil([] { return !platform::ui::AlertView::visibleAlerts().empty(); }, 5) &&
                           t.shootWithAlert("409-bus-remind-alarm");
         platform::device::LocationSimulator::useFixedPosition();
         return shot;
       }},
      {"410-bus-remind-settings", false,
       [](T& t) {
         auto line = frontLine(t);
         if (!line) return false;
         line->table()->setContentOffset({0, 0}, false);
         return t.tapText(localized("Reminder Settings")) && t.shows(BusRemindInstallViewController::kClassName);
       }},
      {"411-bus-remind-popup", false,
       [](T& t) {
         return t.tapText(localized(PopInstallRemindListViewController::kTypeTitle)) &&
                t.shows(PopInstallRemindListViewController::kClassName);
       }},
      // Vibration chosen, then back to the line.
      {"", false,
       [](T& t) {
         if (!t.tapText(localized("震动提醒")) || !t.shows(BusRemindInstallViewController::kClassName)) return false;
         auto settings = as<BusRemindInstallViewController>(t.frontScreen());
         if (!settings) return false;
         return settings->shownValue(BusRemindInstallViewController::Type) == "震动提醒" && t.goBack() &&
                t.shows(RealBusTimeViewController::kClassName);
       }},
      {"412-bus-service", false,
       [](T& t) {
         if (!t.tapText(localized("Rate the Service")) || !t.shows(BusServiceViewController::kClassName)) return false;
         auto page = as<BusServiceViewController>(t.frontScreen());
         return page && t.settleUntil([page] {
           return page->webView() && !page->webView()->isLoading() && !page->webView()->title().empty();
         });
       }},
      // The stop search of the bus home.
      {"413-bus-stops", true,
       [](T& t) {
         t.openByClassName("BusRootViewController");
         if (!t.shows(BLineViewController::kClassName)) return false;
         const std::string tabTitle = localized("Bus Stops");
         auto tab = t.find([&tabTitle](const View& v) {
           auto* button = dynamic_cast<const platform::ui::TabBarButton*>(&v);
           return button && button->item() && button->item()->title() == tabTitle;
         });
         if (!t.tap(tab) || !t.shows(BStationViewController::kClassName)) return false;
         auto search = as<BStationViewController>(t.frontScreen());
         if (!search || !t.typeInto(search->field(), "市民中心") || !t.tap(t.button("Search"))) return false;
         return t.settleUntil(
             [&search] { return !search->results()->isHidden() && search->results()->numberOfRowsInSection(0) > 0; });
       }},
      {"414-bus-stop-details", false,
       [](T& t) {
         auto search = as<BStationViewController>(t.frontScreen());
         if (!search) return false;
         auto first = search->results()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0));
         if (!t.tap(first) || !t.shows(BSDetailViewController::kClassName)) return false;
         auto details = as<BSDetailViewController>(t.frontScreen());
         return details && t.settleUntil([&details] { return !details->passing().empty(); });
       }},
      // A line of the stop, opened at the stop with its next buses.
      {"415-bus-stop-line", false,
       [](T& t) {
         auto details = as<BSDetailViewController>(t.frontScreen());
         if (!details) return false;
         // The first card's first direction, the one at the top.
         std::vector<ViewPtr> rows;
         collect(
             details->cards(), [](const View& v) { return dynamic_cast<const CustommButton*>(&v) != nullptr; }, rows);
         auto first = std::find_if(rows.begin(), rows.end(),
                                   [&t](const ViewPtr& row) { return shown(*row) && reachable(*t.window(), *row); });
         if (first == rows.end() || !t.tap(*first) || !t.shows(RealBusTimeViewController::kClassName)) return false;
         auto line = frontLine(t);
         if (!line || !t.settleUntil([&line] {
               return line->table()->numberOfRowsInSection(0) > 0 && line->expandedRow() && !line->arrivals().empty();
             }))
           return false;
         // The first vehicles' toast goes.
         t.settle(1.5);
         return true;
       }},
      // The bus home's transfer form: the start named by the first fix, then
      // suggestions for a typed end, then the trip's plans.
      {"420-bus-transfer", true,
       [](T& t) {
         t.openByClassName("BusRootViewController");
         auto nav = t.mainNav();
         auto home = nav ? as<BusRootViewController>(nav->topViewController()) : nullptr;
         if (!home || !home->tabBar() || home->tabBar()->tabBar()->buttons().size() < 3) return false;
         if (!t.tap(home->tabBar()->tabBar()->buttons()[2])) return false;
         auto form = [&t] { return as<BTransferViewController>(t.frontScreen()); };
         return t.settleUntil([&form] { return form() && form()->startField()->text() == localized("My location"); }) &&
                (t.settle(1.5), true);
       }},
      {"421-bus-transfer-suggestions", false,
       [](T& t) {
         auto form = as<BTransferViewController>(t.frontScreen());
         if (!form || !t.typeInto(form->endField(), "火车站")) return false;
         // The answers to the shorter words typed on the way may still come in and refill the list.
         return t.settleUntil([form] { return !form->showsHistory() && form->endPlace().location.latitude != 0; }) &&
                (t.settle(1), !form->showsHistory());
       }},
      {"422-bus-transfer-plans", false,
       [](T& t) {
         auto form = as<BTransferViewController>(t.frontScreen());
         if (!form || !t.tapText(localized("Search"))) return false;
         auto list = [&t] { return as<PlaningListViewController>(t.frontScreen()); };
         return t.settleUntil([&list] { return list() && list()->table()->numberOfSections() > 0; }, 20);
       }},
      // 禾沙火车站 to the card service point at 武林广场: 4路 then 1路, changing at one stop (秋涛路解放路口).
      {"423-bus-transfer-change", false,
       [](T& t) {
         if (!t.goBack()) return false;
         auto form = as<BTransferViewController>(t.frontScreen());
         if (!form || !pickSuggestion(t, form, form->startField(), "禾沙火车站") ||
             !pickSuggestion(t, form, form->endField(), "一卡通服务网点(武林广场)") || !t.tapText(localized("Search")))
           return false;
         auto list = [&t] { return as<PlaningListViewController>(t.frontScreen()); };
         if (!t.settleUntil([&list] { return list() && list()->table()->numberOfSections() > 0; }, 20)) return false;
         const auto& plans = list()->planStore()["time"]["root"];
         int plan = -1;
         for (auto it = plans.begin(); it != plans.end() && plan < 0; ++it)
           if (it->value("title", "") == "4路 → 1路") plan = std::atoi(it.key().c_str());
         if (plan < 0) {
           std::fprintf(stderr, "hesha-sim: no plan of 4路 → 1路\n");
           return false;
         }
         t.act();
         list()->didSelectRowAtIndexPath(*list()->table(), platform::ui::IndexPath{plan, 0});
         return t.settleUntil([&t] { return as<PlanDetailsViewController>(t.frontScreen()) != nullptr; });
       }},
  };
}

}  // namespace hesha::sim::tour
