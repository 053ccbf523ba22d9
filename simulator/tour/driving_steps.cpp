#include "simulator/tour/driving_steps.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/device/location.h"
#include "platform/device/text_messages.h"
#include "platform/map/map_view.h"
#include "platform/text/dates.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "simulator/tour/map_steps.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/AddVehicleViewController.h"
#include "src/driving/BestTrickCarViewController.h"
#include "src/driving/CollectionRoadViewController.h"
#include "src/driving/CongestionStateViewController.h"
#include "src/driving/DriverPeiViewController.h"
#include "src/driving/DriversTrainingViewController.h"
#include "src/driving/IllegalQueriesViewController.h"
#include "src/driving/ParkingAssistanceViewController.h"
#include "src/driving/ParkingViewController.h"
#include "src/driving/QueriesDetailListViewController.h"
#include "src/driving/TrafficAlertsViewController.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/ServicePointMap.h"
#include "src/roles/CollectionRoadTarget.h"

namespace hesha::sim::tour {

using platform::ui::localized;

namespace {

// The car-park pin of the map-cloud row with that id, or none.
std::shared_ptr<BasicMapAnnotation> carParkPin(const ParkingViewController& map, const std::string& parkId) {
  for (const auto& pin : map.carParkPins()) {
    const auto& parks = map.carParks();
    if (pin->tag() >= 0 && std::size_t(pin->tag()) < parks.size() &&
        platform::base::textOf(parks[std::size_t(pin->tag())], "park_id") == parkId)
      return pin;
  }
  return nullptr;
}

// The parking map once its car parks show with their live colours.
bool parkingShown(const std::shared_ptr<ParkingViewController>& map) {
  return map && !map->carParkPins().empty() && !map->carParks().empty() && map->carParks()[0].contains("avainum");
}

// Selects the green car park in the middle of the map, as a finger on its pin would.
bool selectGreenCarPark(const std::shared_ptr<ParkingViewController>& map) {
  auto pin = map ? carParkPin(*map, "007") : nullptr;
  if (!pin) return false;
  map->GMapView->setCenterCoordinate(pin->coordinate(), false);
  map->GMapView->selectAnnotation(pin, false);
  return !map->card()->isHidden();
}

size_t taxiPins(const BestTrickCarViewController& map) {
  size_t n = 0;
  for (const auto& a : map.GMapView->annotations())
    n += map.kindOf(*a) == BestTrickCarViewController::PinKind::TaxiPoint;
  return n;
}

// Traffic: the congestion map (its first fix marked, its tiles drawn), a
// typed place picked there, the alerts list and its next page pulled up,
// and the road picker over the window with a route's points.
bool congestionMap(TourDriver& t) {
  if (!t.openByClassName(CongestionStateViewController::kClassName)) return false;
  auto map = as<CongestionStateViewController>(t.frontScreen());
  // The first fix is centred and its place marked; the live traffic then colours the tiles.
  if (!map || !t.settleUntil([&map] { return !map->GMapView->annotations().empty(); })) return false;
  t.settle(1.5);
  map->GMapView->waitForTiles();
  return true;
}

bool congestionPlace(TourDriver& t) {
  auto map = as<CongestionStateViewController>(t.frontScreen());
  if (!map || !t.typeInto(map->searchField(), "火车站")) return false;
  if (!t.settleUntil([&map] { return map->suggestionCount() > 0; })) return false;
  const auto before = map->GMapView->centerCoordinate();
  if (!t.tap(map->keyWordList()->table()->cellForRowAtIndexPath({0, 0}))) return false;
  if (!t.settleUntil([&] {
        const auto now = map->GMapView->centerCoordinate();
        return (now.latitude != before.latitude || now.longitude != before.longitude) &&
               !map->GMapView->annotations().empty();
      }))
    return false;
  t.settle(1.5);
  map->GMapView->waitForTiles();
  return true;
}

// The place suggestions of a second search, open over the map down to its foot.
bool congestionHits(TourDriver& t) {
  auto map = as<CongestionStateViewController>(t.frontScreen());
  if (!map) return false;
  map->searchField()->setText("");
  if (!t.typeInto(map->searchField(), "中山路")) return false;
  if (!t.settleUntil([&map] { return map->suggestionCount() > 0 && map->keyWordList()->window(); })) return false;
  t.settle(0.5);
  return true;
}

bool trafficAlerts(TourDriver& t) {
  if (!t.openByClassName(TrafficAlertsViewController::kClassName)) return false;
  auto list = as<TrafficAlertsViewController>(t.frontScreen());
  return list && t.settleUntil([&list] { return !list->isLoading() && !list->alerts().empty(); });
}

bool trafficAlertsMore(TourDriver& t) {
  auto list = as<TrafficAlertsViewController>(t.frontScreen());
  if (!list) return false;
  const size_t before = list->alerts().size();
  // To the last card, then a finger pulls past it.
  auto table = list->table();
  table->setContentOffset(table->maxContentOffset());
  t.settle(0.3);
  const auto frame = table->convert(table->bounds(), nullptr);
  t.finger().slowDrag({160, frame.maxY() - 20}, {160, frame.minY() + 20});
  if (!t.settleUntil([&] { return !list->isLoading() && list->alerts().size() > before; })) return false;
  t.settle(1);
  return true;
}

bool roadPicker(TourDriver& t) {
  // The trip screens hand it a route's points; here a route across the centre, west to east.
  auto picker = std::dynamic_pointer_cast<CollectionRoadTarget>(
      ScreenRegistry::shared().create(CollectionRoadTarget::kClassName));
  auto screen = std::dynamic_pointer_cast<CollectionRoadViewController>(picker);
  if (!picker || !screen) return false;
  platform::base::Record points = platform::base::Record::object();
  for (int i = 0; i < 6; ++i)
    points[std::to_string(i)] = {
        {"latitude", std::to_string(std::lround(
                         (platform::device::LocationSimulator::kCityCentreLatitude - 0.006 + 0.003 * i) * 1e6))},
        {"longitude",
         std::to_string(std::lround(
             (platform::device::LocationSimulator::kCityCentreLongitude - 0.006 + 0.003 * (i % 3)) * 1e6))}};
  picker->getRoadLonLat(points, CollectionRoadTarget::kSaveFavourites);
  screen->view()->setFrame(t.window()->bounds());
  t.window()->addSubview(screen->view());
  t.holdOverWindow(screen);
  if (!t.settleUntil([&screen] { return !screen->table()->isHidden() && !screen->roads().empty(); })) return false;
  // Two roads ticked, as a user would before saving.
  screen->toggleRow(0);
  if (screen->roads().size() > 2) screen->toggleRow(2);
  return true;
}

// The car owner's pages, opened by class name.
bool addSampleVehicle(TourDriver& t) {
  if (!t.openByClassName(IllegalQueriesViewController::kClassName)) return false;
  auto list = as<IllegalQueriesViewController>(t.frontScreen());
  if (!list || !t.tap(list->addButton()) || !t.shows(AddVehicleViewController::kClassName)) return false;
  auto form = as<AddVehicleViewController>(t.frontScreen());
  if (!form || !t.tapText(localized("Please select vehicle type."))) return false;
  // The second type, "小型车辆", is the sample vehicle's.
  t.act();
  form->plateTypeSheet()->picker()->selectRow(1, 0, false);
  form->plateTypeSheet()->didSelectRow(*form->plateTypeSheet()->picker(), 1, 0);
  if (!t.tap(form->plateTypeSheet()->okButton())) return false;
  t.settle(0.6);
  if (!t.typeInto(form->plateField(), "12345") || !t.typeInto(form->chassisField(), "ABC123") ||
      !t.typeInto(form->identityField(), "330100199001011234"))
    return false;
  form->saveCarMsg();
  return t.shows(IllegalQueriesViewController::kClassName) &&
         t.settleUntil([list] { return !list->vehicles().empty(); });
}

bool sampleViolations(TourDriver& t) {
  // The list of the vehicle just added, for the past year, as its query form opens it.
  auto vehicles = as<IllegalQueriesViewController>(t.frontScreen());
  auto nav = t.mainNav();
  if (!vehicles || vehicles->vehicles().empty() || !nav) return false;
  auto list = std::make_shared<QueriesDetailListViewController>();
  list->setM_pCarMsgDic(vehicles->vehicles()[0]);
  const auto now = platform::text::now();
  list->setStartDateStr(platform::text::isoDate(platform::text::addDays(now, -365)));
  list->setEndDateStr(platform::text::isoDate(now));
  nav->pushViewController(list, true);
  return t.shows(QueriesDetailListViewController::kClassName) &&
         t.settleUntil([list] { return !list->violations().empty(); });
}

bool carRemovalSheet(TourDriver& t) {
  if (!t.openByClassName(ParkingAssistanceViewController::kClassName)) return false;
  auto screen = as<ParkingAssistanceViewController>(t.frontScreen());
  if (!screen || !t.tapText(localized("Please select vehicle type.")) || !t.tapText(localized("Small Vehicle")) ||
      !t.typeInto(screen->plateField(), "a1234") || !t.tap(t.button("OK")))
    return false;
  return t.settleUntil([] { return platform::device::MessageComposer::presented().has_value(); });
}

bool lookupPage(TourDriver& t) {
  // The composer of the step before goes away as its Cancel would take it.
  if (platform::device::MessageComposer::presented()) {
    platform::device::MessageComposer::finish(platform::device::MessageComposeResult::Cancelled);
    t.settle(0.8);
    t.toHome();
  }
  auto nav = t.mainNav();
  auto page = std::dynamic_pointer_cast<DriverPeiViewController>(
      ScreenRegistry::shared().create(DriverPeiViewController::kClassName));
  if (!nav || !page) return false;
  page->getOpenPageTag(1);
  nav->pushViewController(page, true);
  return t.shows(DriverPeiViewController::kClassName) &&
         t.settleUntil([page] { return !page->webView()->isLoading() && !page->webView()->title().empty(); });
}

}  // namespace

// Service stations: the repair shops around the user, a callout card, the result list.
std::vector<TourStep> serviceStations() {
  using T = TourDriver;
  return {
      {"620-stations", true, [](T& t) { return servicePointsOf(t, DriversTrainingViewController::kClassName, 100); }},
      {"621-stations-callout", false, [](T& t) { return firstServicePointCard(t); }},
      {"622-stations-list", false,
       [](T& t) {
         auto map = as<ServicePointMapViewController>(t.frontScreen());
         if (!map) return false;
         map->pushToPopListPage();
         t.settle(0.6);
         return map->listPage() && map->listPage()->view()->window() != nullptr;
       }},
      // The list goes with its first row, which leaves that one pin.
      {"", false,
       [](T& t) {
         // The list lies over the window: the map is the navigation's top screen.
         auto nav = t.mainNav();
         auto map = nav ? as<ServicePointMapViewController>(nav->topViewController()) : nullptr;
         if (!map || !map->listPage()) return false;
         auto list = map->listPage();
         t.act();
         list->didSelectRowAtIndexPath(*list->m_pOptionalTable(), platform::ui::IndexPath::forRow(0, 0));
         t.settle(0.5);
         return list->view()->window() == nullptr;
       }},
      // The one point left, its card, and the walk to it under the card.
      {"623-stations-route", false, [](T& t) { return servicePointRoute(t); }},
  };
}

// Traffic at the morning rush (the tour starts at 08:00 city time).
std::vector<TourStep> traffic() {
  using T = TourDriver;
  return {
      {"640-congestion", true, [](T& t) { return congestionMap(t); }},
      {"641-congestion-place", false, [](T& t) { return congestionPlace(t); }},
      {"647-congestion-hits", false, [](T& t) { return congestionHits(t); }},
      {"642-traffic-alerts", true, [](T& t) { return trafficAlerts(t); }},
      {"643-traffic-alerts-more", false, [](T& t) { return trafficAlertsMore(t); }},
      {"645-road-picker", true, [](T& t) { return roadPicker(t); }},
      {"", false,
       [](T& t) {
         if (auto picker = as<CollectionRoadViewController>(t.takeOverWindow())) picker->cancelCollection();
         return true;
       }},
  };
}

// Parking: the tile's map with live colours, a green car park's card, the legend, the list, the route,
// and the map a car-park favourite opens.
std::vector<TourStep> parkingAndTaxi() {
  using T = TourDriver;
  return {
      {"601-parking", true,
       [](T& t) {
         if (!t.tapText(localized("Parking")) || !t.shows(ParkingViewController::kClassName)) return false;
         auto map = as<ParkingViewController>(t.frontScreen());
         if (!t.settleUntil([&map] { return parkingShown(map); })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      {"602-parking-card", false,
       [](T& t) {
         auto map = as<ParkingViewController>(t.frontScreen());
         t.act();
         if (!selectGreenCarPark(map)) return false;
         map->GMapView->waitForTiles();
         return true;
       }},
      {"603-parking-legend", false, [](T& t) { return t.tapText(localized("Notes")) && t.shows("ParkingNotes"); }},
      {"604-parking-list", false,
       [](T& t) {
         if (!t.goBack() || !t.shows(ParkingViewController::kClassName)) return false;
         auto map = as<ParkingViewController>(t.frontScreen());
         return t.settleUntil([&map] { return parkingShown(map); }) && t.tapText(localized("List")) &&
                t.shows("PopListViewController");
       }},
      {"605-parking-route", false,
       [](T& t) {
         // The list's first car park alone on the map, then the way there.
         auto list = as<PopListViewController>(t.frontScreen());
         if (!list) return false;
         t.act();
         list->didSelectRowAtIndexPath(*list->m_pOptionalTable(), platform::ui::IndexPath::forRow(0, 0));
         t.settle(1);
         auto map = as<ParkingViewController>(t.frontScreen());
         if (!map || map->carParkPins().empty()) return false;
         t.act();
         map->GMapView->selectAnnotation(map->carParkPins().front(), false);
         if (!t.tapText(localized("Route Here"))) return false;
         if (!t.settleUntil([&map] { return !map->GMapView->overlays().empty(); })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      {"606-parking-from-favourite", true,
       [](T& t) {
         // What the favourites screen hands over for the sample user's car park at 武林广场.
         auto screen = ScreenRegistry::shared().create(ParkingViewController::kClassName);
         auto target = std::dynamic_pointer_cast<FavoritePlaceTarget>(screen);
         auto nav = t.mainNav();
         if (!target || !nav) return false;
         target->setM_pRecodeStr("fromParkingFav,30.279000,120.162500,武林广场地下停车场,");
         nav->pushViewController(screen, true);
         auto map = as<ParkingViewController>(screen);
         if (!t.settleUntil([&map] { return parkingShown(map); })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      // A finger on the bare map near its right side: the pick's bubble shows whole.
      {"607-parking-pick", false,
       [](T& t) {
         auto map = as<ParkingViewController>(t.frontScreen());
         if (!map) return false;
         const auto b = map->GMapView->bounds();
         t.act();
         t.finger().tap(map->GMapView->convert(platform::base::Point{b.maxX() - 14, b.midY() + 60}, nullptr));
         t.settle(1);
         map->GMapView->waitForTiles();
         return map->pickPin() && map->pickMode();
       }},
      // Then a finger on a car park's pin uses the pick: the car parks around the picked point.
      {"608-parking-pick-used", false,
       [](T& t) {
         auto map = as<ParkingViewController>(t.frontScreen());
         if (!map) return false;
         std::shared_ptr<platform::map::AnnotationView> pinView;
         for (const auto& pin : map->carParkPins())
           if (auto view = map->GMapView->viewForAnnotation(pin.get()); !pinView && view && view->window())
             pinView = view;
         if (!t.tap(pinView)) return false;
         if (!t.settleUntil([&map] { return !map->pickMode() && parkingShown(map); })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      // Taxi points: after the load alert and the first fix, then at a tapped and confirmed point.
      {"610-taxi", true,
       [](T& t) {
         // The load alert stands over the map until it is answered.
         if (!t.tapText(localized("Taxi"))) return false;
         t.settle(1);
         t.answerAlerts();
         if (!t.shows(BestTrickCarViewController::kClassName)) return false;
         auto map = as<BestTrickCarViewController>(t.frontScreen());
         if (!map || !t.settleUntil([&map] { return taxiPins(*map) > 0; })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      {"611-taxi-picked", false,
       [](T& t) {
         auto map = as<BestTrickCarViewController>(t.frontScreen());
         if (!map) return false;
         // A point up and to the right of the user, inside the map as shown.
         t.act();
         map->tapAt(map->GMapView->convertPoint({230, 150}, map->GMapView.get()));
         t.settle(0.5);
         if (!map->confirmPin()) return false;
         t.act();
         map->GMapView->selectAnnotation(map->confirmPin(), false);
         if (!t.settleUntil([&map] { return taxiPins(*map) > 0; })) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return true;
       }},
      {"612-taxi-callout", false,
       [](T& t) {
         // The point furthest to the right, its callout whole on the map.
         auto map = as<BestTrickCarViewController>(t.frontScreen());
         if (!map) return false;
         std::shared_ptr<platform::map::AnnotationView> rightmost;
         for (const auto& a : map->GMapView->annotations()) {
           auto view = map->GMapView->viewForAnnotation(a.get());
           if (map->kindOf(*a) != BestTrickCarViewController::PinKind::TaxiPoint || !view || !view->window()) continue;
           if (!rightmost || view->frame().maxX() > rightmost->frame().maxX()) rightmost = view;
         }
         if (!t.tap(rightmost)) return false;
         t.settle(0.5);
         map->GMapView->waitForTiles();
         return rightmost->calloutView() != nullptr;
       }},
  };
}

// The car owner's pages: nothing in the app opens them but their class names.
std::vector<TourStep> carOwner() {
  using T = TourDriver;
  return {
      {"660-vehicles", true, [](T& t) { return addSampleVehicle(t); }},
      {"661-violations", false, [](T& t) { return sampleViolations(t); }},
      {"662-car-removal", true, [](T& t) { return carRemovalSheet(t); }},
      {"663-lookup", true, [](T& t) { return lookupPage(t); }},
  };
}

}  // namespace hesha::sim::tour
