#include "simulator/tour/nearby_steps.h"

#include <nlohmann/json.hpp>

#include "platform/map/map_view.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "simulator/tour/map_steps.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/ServicePointMap.h"
#include "src/nearby/ConvenienceViewController.h"
#include "src/nearby/ExpressWebViewController.h"
#include "src/nearby/PublicBicycleViewController.h"
#include "src/nearby/SecretaryViewController.h"

namespace hesha::sim::tour {

namespace {

// Stations drawn and nothing more on its way.
bool bicycleMapReady(const std::shared_ptr<platform::ui::ViewController>& front) {
  auto map = as<PublicBicycleViewController>(front);
  if (!map || map->isWaiting() || map->searchPending() || !map->GMapView) return false;
  for (const auto& annotation : map->GMapView->annotations())
    if (std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) return true;
  return false;
}

// The nearest station's pin (tag 0).
std::shared_ptr<BasicMapAnnotation> nearestStation(PublicBicycleViewController& map) {
  for (const auto& annotation : map.GMapView->annotations()) {
    auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation);
    if (pin && pin->tag() == 0) return pin;
  }
  return nullptr;
}

// Its view.
std::shared_ptr<platform::ui::View> nearestBicyclePin(PublicBicycleViewController& map) {
  auto pin = nearestStation(map);
  return pin ? map.GMapView->viewForAnnotation(pin.get()) : nullptr;
}

bool tilesDrawn(const std::shared_ptr<platform::ui::ViewController>& front) {
  if (auto map = as<PublicBicycleViewController>(front)) map->GMapView->waitForTiles();
  return true;
}

// A page of the courier site (relative to its folder), once its title shows.
bool parcelPage(TourDriver& t, const std::string& page, const std::string& title) {
  // The second page is asked of the site already open; the first opens it.
  if (!as<ExpressWebViewController>(t.frontScreen()) && !t.openByClassName(ExpressWebViewController::kClassName))
    return false;
  auto parcel = as<ExpressWebViewController>(t.frontScreen());
  if (!parcel) return false;
  auto web = parcel->webView();
  if (!t.settleUntil([web] { return !web->isLoading() && !web->title().empty(); })) return false;
  const std::string site = appConfig().getExpressSiteAddr().value_or("");
  web->loadRequest(site.substr(0, site.find_last_of('/') + 1) + page);
  return t.settleUntil([web, title] { return !web->isLoading() && web->title() == title; });
}

}  // namespace

// Around Me: the petrol stations, a card, hospitals from the places around and the walk to one; a petrol
// station's walk.
std::vector<TourStep> aroundMe() {
  using T = TourDriver;
  return {
      {"701-around-me-petrol", true,
       [](T& t) { return servicePointsOf(t, ConvenienceViewController::kClassName, 102); }},
      {"702-around-me-card", false, [](T& t) { return firstServicePointCard(t); }},
      {"703-around-me-fallback", false,
       [](T& t) {
         auto map = as<ServicePointMapViewController>(t.frontScreen());
         if (!map || !t.typeInto(map->searchField(), "医院")) return false;
         map->historyPageDis();
         map->keyWordsSearch();
         t.settle(0.5);
         if (!t.settleUntil([&map] { return servicePointsShown(*map); })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return platform::base::textOf(map->points().front(), "_name").find("医院") != std::string::npos;
       }},
      {"704-around-me-route", false, [](T& t) { return servicePointRoute(t); }},
      // Afresh: a petrol station's card and the walk to it.
      {"705-around-me-petrol-route", true,
       [](T& t) {
         return servicePointsOf(t, ConvenienceViewController::kClassName, 102) && servicePointCard(t, "中山路加油站") &&
                servicePointRoute(t);
       }},
  };
}

// Public bicycles: the stations around the first fix, the nearest one's card, a drag.
std::vector<TourStep> bicyclesAndSecretary() {
  using T = TourDriver;
  return {
      {"720-bicycle-map", true,
       [](T& t) {
         if (!t.openByClassName(PublicBicycleViewController::kClassName)) return false;
         return t.settleUntil([&t] { return bicycleMapReady(t.frontScreen()); }) && tilesDrawn(t.frontScreen());
       }},
      {"721-bicycle-card", false,
       [](T& t) {
         auto map = as<PublicBicycleViewController>(t.frontScreen());
         if (!map) return false;
         t.window()->layoutIfNeeded();
         if (!t.tap(nearestBicyclePin(*map))) return false;
         return t.settleUntil([&map] { return map->openCard() && !map->openCard()->isWaiting(); }) && tilesDrawn(map);
       }},
      {"722-bicycle-moved", false,
       [](T& t) {
         auto map = as<PublicBicycleViewController>(t.frontScreen());
         if (!map) return false;
         const auto from = map->GMapView->convertCoordinate(map->GMapView->centerCoordinate(), nullptr);
         t.finger().slowDrag({from.x, from.y + 60}, {from.x, from.y - 60});
         t.settle(PublicBicycleViewController::kSearchDelay + 0.2);
         return t.settleUntil([&t] { return bicycleMapReady(t.frontScreen()); }) && tilesDrawn(map);
       }},
      // The nearest station's card again, and the walk to it.
      {"723-bicycle-route", false,
       [](T& t) {
         auto map = as<PublicBicycleViewController>(t.frontScreen());
         auto pin = map ? nearestStation(*map) : nullptr;
         if (!pin) return false;
         // Selected as a finger's tap selects it: the pin blinks, and a tap while it has faded goes to the map.
         t.act();
         map->GMapView->selectAnnotation(pin, true);
         if (!t.settleUntil([&map] { return map->openCard() && !map->openCard()->isWaiting(); })) return false;
         t.act();
         if (!t.tap(map->openCard()->routeButton())) return false;
         return t.settleUntil([&map] { return !map->GMapView->overlays().empty(); }) && (t.settle(0.5), true) &&
                tilesDrawn(map);
       }},
      // The travel secretary, as the weather card's tile opens it.
      {"730-secretary", true,
       [](T& t) {
         if (!t.openByClassName(SecretaryViewController::kClassName)) return false;
         auto page = as<SecretaryViewController>(t.frontScreen());
         return page && t.settleUntil([&page] { return page->weather().has_value(); });
       }},
  };
}

// The parcel page: the courier site's company choice and a result, the bar off; its outlets.
std::vector<TourStep> parcel() {
  using T = TourDriver;
  return {
      {"740-parcel-select", true, [](T& t) { return parcelPage(t, "choose", "选择快递公司"); }},
      {"741-parcel-result", false,
       [](T& t) {
         return parcelPage(t, "result.html?company=%E7%A6%BE%E9%A3%8E%E5%BF%AB%E9%80%92&no=HS1000000001", "查询结果");
       }},
      // Back to the index by the site's own hop, which brings the bar back; then its outlets.
      {"742-parcel-outlets", false,
       [](T& t) { return parcelPage(t, "home", "快递查询") && parcelPage(t, "outlets.html", "网点查询"); }},
  };
}

}  // namespace hesha::sim::tour
