#include "simulator/tour/intercity_steps.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_driver.h"
#include "simulator/tour/trip_steps.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirportBusViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "src/intercity/TravelResultViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"

namespace hesha::sim::tour {

using platform::ui::localized;

namespace {

// The intercity results in front with one tab chosen (a finger on its
// button) and that tab's rows in.
bool intercityTabShown(TourDriver& t, int tab) {
  auto results = as<TravelResultViewController>(t.frontScreen());
  if (!results || !results->btnBgView) return false;
  if (results->m_iLineMark != tab &&
      !t.tap(results->btnBgView->viewWithTag(TravelResultViewController::kFirstTabTag + tab)))
    return false;
  return t.settleUntil([&results, tab] { return !results->isWaiting() && !results->records(tab).empty(); });
}

// The end of the trip the tour plans to another city, and the city it lies in.
constexpr std::string_view kOtherCityPlace = "沙洲火车站";
constexpr const char* kOtherCity = "沙洲市";
// The place's last key, typed again when its hits are to be asked for anew.
constexpr std::string_view kLastKey = "站";
static_assert(kOtherCityPlace.ends_with(kLastKey));

// From the home screen: the trip start page with the first fix as the start,
// a place in another city picked from the end field's hits, and a transit
// search; true once the intercity results are in front.
bool tripToAnotherCity(TourDriver& t) {
  if (!openTripStart(t)) return false;
  auto page = as<TravelPlanningRootViewController>(t.frontScreen());
  if (!page || !t.typeInto(page->endField(), std::string(kOtherCityPlace))) return false;
  // A hit row reads "name -address".
  auto hit = [&t, page] {
    return t.find(
        [](const platform::ui::View& v) {
          auto label = dynamic_cast<const platform::ui::Label*>(&v);
          return label && label->text().starts_with(std::string(kOtherCityPlace) + " -");
        },
        page->table());
  };
  // The answers to the shorter words typed on the way may come in last and
  // leave their hits listed: the last key is typed again, as a user would,
  // until the place is listed and picked.
  for (int tries = 0; tries < 3 && page->endPlace().city != kOtherCity; ++tries) {
    if (tries > 0) {
      t.act();
      t.finger().backspace();
      t.finger().type(kLastKey);
    }
    if (!t.settleUntil([&] { return !page->showsHistory() && hit(); })) continue;
    t.settle(0.5);
    if (auto row = hit()) t.tap(row);
    t.settle(0.3);
  }
  if (page->endPlace().city != kOtherCity) return false;
  return t.tap(page->tabs()->buttons().at(0)) && t.tap(t.button("Search")) &&
         t.shows(TravelResultViewController::kClassName);
}

// Taps a tab of the flight home in front; true once it is selected.
bool flightTab(TourDriver& t, int index) {
  auto nav = t.mainNav();
  auto home = nav ? as<AirQueryRootViewController>(nav->topViewController()) : nullptr;
  if (!home || index >= int(home->tabBar()->buttons().size())) return false;
  if (!t.tap(home->tabBar()->buttons()[size_t(index)])) return false;
  t.settle(0.5);
  return home->selectedIndex() == index;
}

}  // namespace

bool pickTrainCities(TourDriver& t) {
  // Each pick pops the picker; the next tap waits for the slide to end.
  if (!t.tapText(localized("Select departure city")) || !t.shows("CityListViewController") ||
      !t.tapText("禾沙") || !t.shows("TrainEnquiryViewController"))
    return false;
  t.settle(1);
  return t.tapText(localized("Select destination city")) && t.shows("CityListViewController") &&
         t.tapText("上海") && t.shows("TrainEnquiryViewController");
}

// Intercity: the flight home's three tabs, then the trains.
std::vector<TourStep> intercity() {
  using T = TourDriver;
  return {
      {"850-flight-form", true,
       [](T& t) { return t.tapText(localized("Flight")) && t.shows("FlightDynamicsViewController"); }},
      {"851-city-picker", false,
       [](T& t) { return t.tapText(localized("Select destination city")) && t.shows("CityListViewController"); }},
      {"852-flights", false,
       [](T& t) {
         return t.tapText("北京") && t.shows("FlightDynamicsViewController") && t.tap(t.button("Search")) &&
                t.shows("AirSearcListViewController");
       }},
      {"853-flights-next-day", false,
       [](T& t) {
         return t.tapText(std::to_string(CustommSelectDate::calculateDay(dayOffsetDate(1)))) &&
                t.shows("AirSearcListViewController");
       }},
      {"854-arrivals", true,
       [](T& t) {
         if (!t.tapText(localized("Flight")) || !flightTab(t, 1)) return false;
         if (!t.tapText(localized("Select City")) || !t.shows("CityListViewController")) return false;
         return t.tapText("禾沙") && t.shows("AirQueryViewController") && t.settleUntil([&t] {
           auto board = as<AirQueryViewController>(t.frontScreen());
           return board && !board->isWaiting() && !board->m_pInAndOutboundsAry.empty();
         });
       }},
      {"855-arrival-open", false,
       [](T& t) {
         auto board = as<AirQueryViewController>(t.frontScreen());
         if (!board || board->m_pInAndOutboundsAry.empty()) return false;
         return t.tapText(board->m_pInAndOutboundsAry.front().number);
       }},
      {"856-departures", false,
       [](T& t) {
         auto board = as<AirQueryViewController>(t.frontScreen());
         return board && t.tap(t.button("Departures")) && t.settleUntil([board] { return !board->isWaiting(); });
       }},
      {"857-coaches", false,
       [](T& t) {
         if (!flightTab(t, 2)) return false;
         return t.settleUntil([&t] {
           auto coaches = as<AirportBusViewController>(t.frontScreen());
           return coaches && !coaches->isWaiting() && !coaches->n_pCoachArray.empty();
         });
       }},
      {"858-coach-details", false,
       [](T& t) {
         auto coaches = as<AirportBusViewController>(t.frontScreen());
         if (!coaches || !coaches->n_pCoachArray.is_array() || coaches->n_pCoachArray.empty()) return false;
         return t.tapText(platform::base::textOf(coaches->n_pCoachArray.front(), "lineName")) &&
                t.shows("BusDetailsViewController");
       }},
      // The form with the day the server gave: the tour's day, whose weekday is the longest.
      {"866-train-form", true,
       [](T& t) {
         if (!t.tapText(localized("Train")) || !t.shows("TrainEnquiryViewController")) return false;
         auto enquiry = as<TrainEnquiryViewController>(t.frontScreen());
         return enquiry && t.settleUntil([enquiry] { return !enquiry->isWaiting(); });
       }},
      {"859-day-wheel", false,
       [](T& t) {
         auto enquiry = as<TrainEnquiryViewController>(t.frontScreen());
         return enquiry && t.tap(enquiry->m_pDateButton);
       }},
      {"860-trains", false,
       [](T& t) {
         // The wheel is in front until OK.
         if (!t.tap(t.button("OK")) || !t.shows("TrainEnquiryViewController")) return false;
         if (!pickTrainCities(t)) return false;
         t.settle(1);
         return t.tap(t.button("Search")) && t.shows("TrainSearhResultViewController");
       }},
      {"861-train-details", false,
       [](T& t) {
         auto list = as<TrainSearhResultViewController>(t.frontScreen());
         if (!list) return false;
         // A failed reply, or a spoiled one, leaves no trains.
         if (list->trains_.empty()) return false;
         return t.tapText(list->trainAt(0).number) && t.shows("TrainDetailViewController");
       }},
      {"862-city-search", true,
       [](T& t) {
         return t.tapText(localized("Train")) && t.shows("TrainEnquiryViewController") &&
                t.tapText(localized("Select departure city")) && t.shows("CityListViewController") &&
                t.typeInto(t.field("Enter city name or pinyin"), "sh");
       }},
      // The intercity results, as the trip start page opens them: from "My location" in 禾沙 to 沙洲's railway
      // station on the transit tab; each tab once its reply is in.
      {"863-intercity-trains", true, [](T& t) { return tripToAnotherCity(t) && intercityTabShown(t, TravelResultViewController::kTrains); }},
      {"864-intercity-flights", false, [](T& t) { return intercityTabShown(t, TravelResultViewController::kFlights); }},
      {"865-intercity-coaches", false, [](T& t) { return intercityTabShown(t, TravelResultViewController::kCoaches); }},
  };
}

}  // namespace hesha::sim::tour
