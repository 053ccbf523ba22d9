/*
 * Builds the tour's map-framework and offline-map steps, and helpers that other tour files use to
 * drive service-point maps. Screens are either made through the ScreenRegistry and pushed on the
 * main navigation, or opened by class name. The TourDriver then waits on each screen's own state
 * (a shown sure button, an overlay, no visible HUD, pins present) and finally on map tiles, so
 * each step ends on a fully drawn map. The card and route helpers act on whatever service-point
 * map is in front, which is the state servicePointsOf leaves behind. The offline steps depend on
 * each other: 310 leaves 禾沙市 in the download list, and 311 installs it from there.
 */
#include "simulator/tour/map_steps.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/map/map_view.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/BusinMap.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/CustommMapCell.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/OfflineMapViewController.h"
#include "src/map/ServicePointMap.h"

namespace hesha::sim::tour {

using platform::ui::localized;
using Side = TourDriver::Side;

namespace {

// The city whose offline package the tour updates.
constexpr const char* kOfflineCity = "禾沙市";

// True if any package in the list has exactly this name; an empty list gives false.
bool listsCity(const std::vector<platform::map::OfflinePackageRef>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&name](const auto& package) { return package->name() == name; });
}

// Located, keys stored, and nothing waiting: a category can be tapped.
bool servicePointMapReady(ServicePointMapViewController& map) {
  // A latitude of zero is read as no fix yet. Until that fix and the stored key are both present,
  // the category strip is not tapped.
  if (map.centre().latitude == 0 || !appKeyValues().get("LBS_AK")) return false;
  return platform::ui::ProgressHUD::visibleHUDs(*map.view()).empty();
}

bool selectFirstServicePoint(ServicePointMapViewController& map) {
  // Only the pin tagged 0 is selected. If selecting it raises no callout, the result is false at
  // once and no other pin is tried; a map with no such pin also gives false.
  for (const auto& a : map.GMapView->annotations())
    if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a); pin && pin->tag() == 0) {
      map.GMapView->selectAnnotation(pin, true);
      return map.callout() != nullptr;
    }
  return false;
}

}  // namespace

std::shared_ptr<CommonMapViewController> addressPickerScreen() {
  auto screen = std::dynamic_pointer_cast<CommonMapViewController>(
      ScreenRegistry::shared().create(CommonMapViewController::kClassName));
  // The registry may return nothing, or a screen of another class; both make the cast fail and
  // yield null.
  if (!screen) return nullptr;
  screen->recordSettingLocation(CommonMapViewController::kPick);
  screen->isOtherPageSetting(5);
  return screen;
}

std::shared_ptr<BusinMap> lineInMapScreen() {
  auto screen = std::dynamic_pointer_cast<BusinMap>(ScreenRegistry::shared().create(BusinMap::kClassName));
  if (!screen) return nullptr;
  // The search dictionary is set while the screen is still unshown. showInMap then waits for the
  // overlay that this line search draws.
  screen->setM_pMapSearchMsgDic({{"method", "route"}, {"keyWords", "12路"}, {"cityName", "禾沙市"}});
  return screen;
}

namespace {

// The address picker as a map pick opens it, the place under its pin named.
bool addressPicker(TourDriver& t) {
  auto nav = t.mainNav();
  auto screen = addressPickerScreen();
  if (!nav || !screen) return false;
  nav->pushViewController(screen, true);
  t.settle(0.8);
  // The first fix is looked up; the bubble then names the place under the pin.
  if (!t.settleUntil([&] { return screen->sureButton() && !screen->sureButton()->isHidden(); }, 10)) return false;
  t.settle(0.5);
  // Tiles are awaited only after the pin's bubble has appeared and settled, so the capture shows
  // both.
  screen->GMapView->waitForTiles();
  return t.shows(CommonMapViewController::kClassName);
}

// The picker moved to a place in 沙洲, whose map the phone does not hold: the place is named and the map says why
// it is empty.
bool addressPickerInAnotherCity(TourDriver& t) {
  auto screen = as<CommonMapViewController>(t.frontScreen());
  if (!screen || !screen->GMapView) return false;
  t.act();
  // The centre jumps with no animation. The settle below waits for the picker to name the new
  // place and to show its no-map note.
  screen->GMapView->setCenterCoordinate({30.085, 120.425}, false);
  if (!t.settleUntil([&] { return !screen->sureButton()->isHidden() && !screen->noMapNote()->isHidden(); }, 10))
    return false;
  t.settle(0.5);
  screen->GMapView->waitForTiles();
  return true;
}

// Show in Map with a bus line drawn.
bool showInMap(TourDriver& t) {
  auto nav = t.mainNav();
  auto screen = lineInMapScreen();
  if (!nav || !screen) return false;
  nav->pushViewController(screen, true);
  t.settle(0.8);
  // The line comes from the geographic service; the map then fits it.
  if (!t.settleUntil([&] { return screen->GMapView && !screen->GMapView->overlays().empty(); }, 10)) return false;
  t.settle(0.5);
  screen->GMapView->waitForTiles();
  return t.shows(BusinMap::kClassName);
}

}  // namespace

bool servicePointsShown(ServicePointMapViewController& map) {
  // A search still showing a HUD counts as not shown, even when points are already listed. The
  // first BasicMapAnnotation found is enough to pass.
  if (map.points().empty() || !platform::ui::ProgressHUD::visibleHUDs(*map.view()).empty()) return false;
  for (const auto& a : map.GMapView->annotations())
    if (std::dynamic_pointer_cast<BasicMapAnnotation>(a)) return true;
  return false;
}

bool servicePointsOf(TourDriver& t, const std::string& screenClass, int categoryTag) {
  if (!t.openByClassName(screenClass)) return false;
  auto map = as<ServicePointMapViewController>(t.frontScreen());
  // The chain stops at the first failure. The trailing comma expression settles and waits for
  // tiles, then yields true, so tiles are only awaited once the pins are up.
  return map && t.settleUntil([&map] { return servicePointMapReady(*map); }) &&
         t.tap(map->optionStrip()->viewWithTag(categoryTag)) &&
         t.settleUntil([&map] { return servicePointsShown(*map); }) &&
         (t.settle(0.5), map->GMapView->waitForTiles(), true);
}

bool servicePointCard(TourDriver& t, const std::string& name) {
  auto map = as<ServicePointMapViewController>(t.frontScreen());
  if (!map) return false;
  for (const auto& a : map->GMapView->annotations()) {
    auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a);
    // The pin's tag is an index into points(); negative or out-of-range tags are skipped. For
    // example, tag 2 with three points compares points()[2]'s "_name".
    if (!pin || pin->tag() < 0 || std::size_t(pin->tag()) >= map->points().size() ||
        platform::base::textOf(map->points()[std::size_t(pin->tag())], "_name") != name)
      continue;
    t.act();
    map->GMapView->selectAnnotation(pin, true);
    // The first pin whose name matches decides the result. If no callout opens, later pins with
    // the same name are not tried.
    if (!map->callout()) return false;
    t.settle(0.5);
    map->GMapView->waitForTiles();
    return true;
  }
  return false;
}

bool firstServicePointCard(TourDriver& t) {
  auto map = as<ServicePointMapViewController>(t.frontScreen());
  t.act();
  if (!map || !selectFirstServicePoint(*map)) return false;
  t.settle(0.5);
  map->GMapView->waitForTiles();
  return true;
}

bool servicePointRoute(TourDriver& t) {
  auto map = as<ServicePointMapViewController>(t.frontScreen());
  // An already open callout is kept, which lets servicePointCard choose the point; otherwise the
  // first point's card is opened here.
  if (!map || (!map->callout() && !selectFirstServicePoint(*map))) return false;
  t.settle(0.5);
  auto bubble =
      std::dynamic_pointer_cast<CallOutAnnotationVifew>(map->GMapView->viewForAnnotation(map->callout().get()));
  if (!bubble || !bubble->contentView() || bubble->contentView()->subviews().empty()) return false;
  // The card is taken as the first subview of the bubble's content view. If it is not a
  // CustommMapCell, the step fails.
  auto card = std::dynamic_pointer_cast<CustommMapCell>(bubble->contentView()->subviews().front());
  t.act();
  if (!card || !t.tap(card->routeButton())) return false;
  // Any overlay at all is taken to mean the route has been drawn.
  if (!t.settleUntil([&map] { return !map->GMapView->overlays().empty(); })) return false;
  t.settle(0.5);
  map->GMapView->waitForTiles();
  return true;
}

// Offline maps: the city look-up offers 禾沙市's update, which then installs.
std::vector<TourStep> offlineMaps() {
  using T = TourDriver;
  return {
      {"310-offline-maps", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Right, localized("Offline Maps"), OfflineMapViewController::kClassName))
           return false;
         auto page = as<OfflineMapViewController>(t.frontScreen());
         // The list is read only once the next-fix lookup and the spinner have both stopped.
         if (!page || !t.settleUntil([&page] { return !page->looksUpNextFix() && !page->indicator()->isAnimating(); }))
           return false;
         // A kept sandbox has the update installed already: deleting it offers the city again.
         if (listsCity(page->installedList(), kOfflineCity) && !t.tapText(localized("Delete"))) return false;
         return t.settleUntil([&page] { return listsCity(page->downloadList(), kOfflineCity); }) &&
                t.findText(kOfflineCity) != nullptr;
       }},
      {"311-offline-maps-installed", false,
       [](T& t) {
         auto page = as<OfflineMapViewController>(t.frontScreen());
         if (!page) return false;
         // The update label is tried first; the download button is the fallback for a city offered
         // without an update.
         auto update = t.findText("更新");
         if (!update) update = t.findText(localized("Start downloading"));
         if (!t.tap(update)) return false;
         // A longer wait, of 60, is given because installing the package takes longer than the
         // other waits.
         return t.settleUntil([&page] { return listsCity(page->installedList(), kOfflineCity); }, 60) &&
                t.findText(kOfflineCity) != nullptr;
       }},
  };
}

// The map framework.
std::vector<TourStep> mapFramework() {
  using T = TourDriver;
  return {
      {"301-address-picker", true, [](T& t) { return addressPicker(t); }},
      {"303-address-picker-other-city", false, [](T& t) { return addressPickerInAnotherCity(t); }},
      {"", false, [](T& t) { return t.goBack(); }},
      {"302-show-in-map", true, [](T& t) { return showInMap(t); }},
  };
}

}  // namespace hesha::sim::tour
