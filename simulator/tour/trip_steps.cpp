#include "simulator/tour/trip_steps.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/clock.h"
#include "platform/map/map_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/bus/RealBusTimeViewController.h"
#include "src/map/BusinMap.h"
#include "src/trip/ByCarDetailViewController.h"
#include "src/trip/DailyItineraryViewController.h"
#include "src/trip/DateSettingViewController.h"
#include "src/trip/LocationSetViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"
#include "src/trip/UsualAddressViewController.h"
#include "src/trip/WalkMapViewController.h"

namespace hesha::sim::tour {

using platform::ui::localized;
using Side = TourDriver::Side;

namespace {

// The trip the tour plans: the first hit of this keyword (a bank on 中山路)
// as the start, and one of hesha's road favourites among the common
// addresses as the end. Its quickest plan changes once, and its first walk
// is long enough for a bicycle, with stations near both ends.
constexpr const char* kTripStartKeyword = "银行";
constexpr const char* kTripEnd = "文三路";

// The night step plays at 03:00 in the city (GMT+8) of the tour's day; the
// step after it puts the clock back where it was, plus what passed, so the
// steps after them play at the time they always did.
struct NightClock {
  std::chrono::system_clock::time_point day, night;
};
std::optional<NightClock>& heldDay() {
  static std::optional<NightClock> held;
  return held;
}

bool toNight() {
  using namespace std::chrono;
  auto* clock = dynamic_cast<platform::base::VirtualClock*>(&platform::base::clock());
  if (!clock) return false;
  const auto now = clock->wallNow();
  const auto cityDay = floor<days>(now + hours(8));
  const auto night = time_point_cast<system_clock::duration>(cityDay + hours(3) - hours(8));
  heldDay() = NightClock{now, night};
  clock->setWall(night);
  return true;
}

void backToDay() {
  auto* clock = dynamic_cast<platform::base::VirtualClock*>(&platform::base::clock());
  auto& held = heldDay();
  if (!clock || !held) return;
  clock->setWall(held->day + (clock->wallNow() - held->night));
  held.reset();
}

}  // namespace

bool openTripStart(TourDriver& t) {
  if (!t.tapText(localized("Journey Plan")) || !t.shows(TravelPlanningRootViewController::kClassName)) return false;
  auto page = as<TravelPlanningRootViewController>(t.frontScreen());
  return page && t.settleUntil([page] { return page->startField()->text() == localized("My location"); });
}

// Trip planning as a user goes: the start page from its tile, a keyword's
// first hit as the start, the end's sources and its common addresses; the
// search from there lists the plans, one opens with its walk, map and
// line; then the same trip on the car tab, and back to the page that keeps
// it in its history.
std::vector<TourStep> trip() {
  using T = TourDriver;
  return {
      // The note that the position is found, as the page opens, then the page once it has gone.
      {"501-trip-start", true,
       [](T& t) {
         return t.tapText(localized("Journey Plan")) && t.shootWithNote("518-trip-start-note") &&
                t.shows(TravelPlanningRootViewController::kClassName) && t.settleUntil([&t] {
                  auto page = as<TravelPlanningRootViewController>(t.frontScreen());
                  return page && page->startField()->text() == localized("My location");
                }) && (t.settle(1.5), true);
       }},
      {"502-trip-hits", false,
       [](T& t) {
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         if (!page || !t.typeInto(page->startField(), kTripStartKeyword)) return false;
         if (!t.settleUntil([page] { return !page->showsHistory(); })) return false;
         // The answers to the shorter words typed on the way may still come in and refill the list.
         for (int tries = 0; tries < 3 && page->startPlace().city.empty(); ++tries) {
           t.settle(1);
           if (auto first = page->table()->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(0, 0))) t.tap(first);
           t.settle(0.3);
         }
         return !page->startPlace().city.empty();
       }},
      {"503-trip-sources", false,
       [](T& t) {
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         if (!page) return false;
         // A short notice over the page goes first; a busy machine may want a second tap.
         for (int tries = 0; tries < 3 && !t.findText(localized("Common address")); ++tries) {
           t.settle(1.5);
           t.tap(page->view()->viewWithTag(TravelPlanningRootViewController::kEndSource));
           t.settleUntil([&t] { return t.findText(localized("Common address")) != nullptr; }, 5);
         }
         return t.findText(localized("Common address")) != nullptr;
       }},
      {"504-trip-common", false,
       [](T& t) {
         if (!t.tapText(localized("Common address")) || !t.shows(UsualAddressViewController::kClassName)) return false;
         auto list = as<UsualAddressViewController>(t.frontScreen());
         return list && t.settleUntil([list] { return !list->isWaiting() && !list->hotSpots().empty(); });
       }},
      // A common address as the end, back on the page.
      {"", false,
       [](T& t) {
         if (!as<UsualAddressViewController>(t.frontScreen()) || !t.tapText(kTripEnd)) return false;
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         return page && t.shows(TravelPlanningRootViewController::kClassName) && !page->endField()->text().empty();
       }},
      {"510-plan-list", false,
       [](T& t) {
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         if (!page || !t.tap(page->tabs()->buttons().at(0)) || !t.tap(t.button("Search"))) return false;
         auto list = [&t] { return as<PlaningListViewController>(t.frontScreen()); };
         return t.settleUntil([&list] { return list() && list()->table()->numberOfSections() > 0; });
       }},
      {"", false,
       [](T& t) {
         auto list = as<PlaningListViewController>(t.frontScreen());
         return list && t.tapText(localized("Less Walk")) &&
                t.settleUntil([&list] { return list->planStore().contains("walk"); });
       }},
      {"511-plan-details", false,
       [](T& t) {
         // Quickest's first plan, its bicycle answers in, its first bus leg open.
         auto list = as<PlaningListViewController>(t.frontScreen());
         if (!list || !t.tapText(localized("Quickest"))) return false;
         if (!t.settleUntil([&list] { return list->m_iLineMark == 0 && list->table()->numberOfSections() > 0; }))
           return false;
         t.act();
         list->didSelectRowAtIndexPath(*list->table(), platform::ui::IndexPath{0, 0});
         auto details = [&t] { return as<PlanDetailsViewController>(t.frontScreen()); };
         if (!t.settleUntil([&details] { return details() && details()->bicycleOf("0"); })) return false;
         t.act();
         details()->didSelectRowAtIndexPath(*details()->table(), platform::ui::IndexPath{1, 2});
         t.settle(0.5);
         details()->table()->setContentOffset({0, 0});  // the summary and the leg's start in the picture
         t.settle(0.5);
         return details()->selectIndex.has_value();
       }},
      {"512-walk-map", false,
       [](T& t) {
         auto details = as<PlanDetailsViewController>(t.frontScreen());
         if (!details) return false;
         t.act();
         details->didSelectRowAtIndexPath(*details->table(), platform::ui::IndexPath{1, 1});
         auto map = [&t] { return as<WalkMapViewController>(t.frontScreen()); };
         // Walk, ride, walk: three legs drawn one after the other.
         if (!t.settleUntil(
                 [&map] { return map() && map()->m_iMarkBicycle == 2 && map()->GMapView->overlays().size() >= 3; }))
           return false;
         t.settle(1);
         map()->GMapView->waitForTiles();
         return true;
       }},
      {"513-plan-map", false,
       [](T& t) {
         if (!t.goBack() || !t.shows("PlanDetailsViewController") || !t.tapText(localized("Map"))) return false;
         auto map = [&t] { return as<BusinMap>(t.frontScreen()); };
         if (!t.settleUntil([&map] { return map() && !map()->GMapView->overlays().empty(); })) return false;
         t.settle(0.5);
         map()->GMapView->waitForTiles();
         return true;
       }},
      {"514-plan-line", false,
       [](T& t) {
         if (!t.goBack() || !t.shows("PlanDetailsViewController")) return false;
         auto details = as<PlanDetailsViewController>(t.frontScreen());
         details->table()->setContentOffset({0, 0});
         t.settle(0.5);
         auto button = details->table()->viewWithTag(PlanDetailsViewController::kLineButtonBase + 2);
         if (!button || !t.tap(button)) return false;
         auto line = [&t] { return as<RealBusTimeViewController>(t.frontScreen()); };
         return t.settleUntil([&line] { return line() && line()->table()->numberOfRowsInSection(0) > 0; });
       }},
      {"515-drive-details", false,
       [](T& t) {
         // Back from the line to the page, the same trip on the car tab. The
         // top screen is the navigation's: a notice over the line's middle
         // may cover what a hit test in the middle finds.
         auto nav = t.mainNav();
         if (!nav) return false;
         std::shared_ptr<TravelPlanningRootViewController> page;
         for (const auto& screen : nav->viewControllers())
           if (auto found = as<TravelPlanningRootViewController>(screen)) page = found;
         for (int i = 0; i < 4 && page && nav->topViewController() != page; ++i) {
           auto item = nav->topViewController()->navigationItem().leftBarButtonItem();
           if (!item || !item->customView() || !t.tap(item->customView())) return false;
           t.settle(0.8);
         }
         if (!page || nav->topViewController() != page || !t.tap(page->tabs()->buttons().at(1)) ||
             !t.tap(t.button("Search")))
           return false;
         auto screen = [&t] { return as<ByCarDetailViewController>(t.frontScreen()); };
         if (!t.settleUntil([&screen] { return screen() && screen()->table()->numberOfSections() > 0; })) return false;
         t.act();
         screen()->didSelectRowAtIndexPath(*screen()->table(), platform::ui::IndexPath{0, 0});
         return true;
       }},
      {"516-trip-history", false,
       [](T& t) {
         if (!t.goBack() || !t.shows(TravelPlanningRootViewController::kClassName)) return false;
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         return t.settleUntil([page] { return page->showsHistory() && page->table()->numberOfRowsInSection(0) > 0; });
       }},
      // The same trip by bus at 03:00: only the lines that run all night are ridden.
      {"517-plan-list-night", false,
       [](T& t) {
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         if (!page || !toNight()) return false;
         if (!t.tap(page->tabs()->buttons().at(0)) || !t.tap(t.button("Search"))) return false;
         auto list = [&t] { return as<PlaningListViewController>(t.frontScreen()); };
         return t.settleUntil([&list] { return list() && list()->table()->numberOfSections() > 0; });
       }},
      {"", false,
       [](T& t) {
         backToDay();
         return t.goBack() && t.shows(TravelPlanningRootViewController::kClassName);
       }},
      // The daily commute, as hesha: the schedule with "Go to work" unfolded, its
      // set-up with the roads on the way, the workdays, then Submit.
      {"530-daily", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Left, localized("Daily schedule"), DailyItineraryViewController::kClassName))
           return false;
         auto page = as<DailyItineraryViewController>(t.frontScreen());
         if (!page || !t.settleUntil([&page] { return !page->isWaiting() && page->places().size() == 2; }))
           return false;
         return t.tapText(localized("Go to work")) &&
                t.settleUntil([&page] { return !page->isWaiting() && page->trips().contains("A"); });
       }},
      {"531-commute-setup", false,
       [](T& t) {
         if (!t.tapText(localized("Settings")) || !t.shows(LocationSetViewController::kClassName)) return false;
         auto setup = as<LocationSetViewController>(t.frontScreen());
         if (!setup || !t.tapText("途径路段")) return false;
         // The roads along the trip's first plan join the two kept ones.
         return t.settleUntil([&setup] { return !setup->isWaiting() && setup->isRoadListUnfolded(); }, 30) &&
                setup->roads().size() >= 2;
       }},
      {"532-weekdays", false,
       [](T& t) { return t.tapText("工作日") && t.shows(DateSettingViewController::kClassName); }},
      {"", false,
       [](T& t) {
         if (!t.goBack() || !t.shows(LocationSetViewController::kClassName) || !t.tapText(localized("Submit")))
           return false;
         const bool saved = t.settleUntil([] {
           auto alerts = platform::ui::AlertView::visibleAlerts();
           return !alerts.empty() && alerts.back()->message() == localized("Set up successfully!");
         });
         t.answerAlerts();
         return saved;
       }},
  };
}

}  // namespace hesha::sim::tour
