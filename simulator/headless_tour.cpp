#include "simulator/headless_tour.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/device/location.h"
#include "platform/device/text_messages.h"
#include "platform/map/map_view.h"
#include "platform/map/tile_source.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/text/dates.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "server/citysim.h"
#include "simulator/fault_sweep.h"
#include "simulator/sim_app.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CollectionRoadTarget.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"
#include "src/app/EditUserInforViewController.h"
#include "src/app/FavoriteViewController.h"
#include "src/app/LauncherViewController.h"
#include "src/app/MessageBoxViewController.h"
#include "src/bus/BLineViewController.h"
#include "src/bus/BSDetailViewController.h"
#include "src/bus/BStationViewController.h"
#include "src/bus/BTransferViewController.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusCollectionViewController.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusServiceViewController.h"
#include "src/bus/PopInstallRemindListViewController.h"
#include "src/bus/RealBusTimeViewController.h"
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
#include "src/driving/QueriesDetailsViewController.h"
#include "src/driving/TrafficAlertsViewController.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirportBusViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "src/intercity/TravelResultViewController.h"
#include "src/map/BusinMap.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/MapPointAnnotations.h"
#include "src/map/OfflineMapViewController.h"
#include "src/map/ServicePointMap.h"
#include "src/nearby/ConvenienceViewController.h"
#include "src/nearby/ExpressWebViewController.h"
#include "src/nearby/PublicBicycleViewController.h"
#include "src/nearby/SecretaryViewController.h"
#include "src/trip/ByCarDetailViewController.h"
#include "src/trip/DailyItineraryViewController.h"
#include "src/trip/DateSettingViewController.h"
#include "src/trip/LocationSetViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"
#include "src/trip/UsualAddressViewController.h"
#include "src/trip/WalkMapViewController.h"

namespace hesha::sim {

namespace fs = std::filesystem;
using platform::ui::localized;
using platform::ui::View;

namespace {

constexpr double kFrame = 1.0 / 30;
// What a sweep waits for what a step expects: seconds on the virtual clock
// (replies come in before it moves on), and at least this much real time for
// work off the main thread that the clock does not wait for.
constexpr double kSweepPatience = 6;
constexpr double kSweepRealPatience = 0.5;
// How often a sweep plays a stopped step again, each time with what failed answered well.
constexpr int kSweepReplays = 4;

// The step that logs the sample user in.
constexpr const char* kLoggedInShot = "211-logged-in";

// The sample account of the stand-in server (server/README.md).
constexpr const char* kSampleLogin = "hesha";
constexpr const char* kSamplePassword = "hesha2024";
constexpr const char* kSampleEmail = "citizen@hesha-city.cn";

// A message of the sample user that points at the message box itself.
constexpr const char* kMessageToRead = "您的反馈已处理";

// What the tour types into the registration form; it is never sent, so a
// kept sandbox runs the same tour again.
constexpr const char* kNewUserName = "xiaohe";
constexpr const char* kNewUserPassword = "xiaohe_2024";
constexpr const char* kNewUserPhone = "13800571003";
constexpr const char* kNewUserEmail = "xiaohe@hesha-city.cn";

bool shown(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

const platform::ui::TableViewCell* enclosingCell(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (auto* cell = dynamic_cast<const platform::ui::TableViewCell*>(v)) return cell;
  return nullptr;
}

// Whether a finger on the view's centre lands on it (or on the control around
// it): the view lies on screen and nothing covers it.
bool reachable(platform::ui::Window& window, const View& view) {
  auto centre = platform::ui::TouchDriver::centerOf(view);
  if (!window.bounds().contains(centre)) return false;
  auto hit = window.hitTest(centre);
  if (!hit) return false;
  if (hit.get() == &view || view.isDescendantOf(hit.get()) || hit->isDescendantOf(&view)) return true;
  // A row takes a tap anywhere on it that no control of its own takes (a badge over its title, say).
  auto* row = enclosingCell(view);
  return row && row == enclosingCell(*hit) && !dynamic_cast<platform::ui::Control*>(hit.get());
}

// Depth first, front to back: the last match in drawing order is the frontmost.
void collect(const std::shared_ptr<View>& view, const std::function<bool(const View&)>& pred,
             std::vector<std::shared_ptr<View>>& out) {
  if (!view || view->isHidden() || view->alpha() < 0.01) return;
  if (pred(*view)) out.push_back(view);
  for (const auto& sub : view->subviews()) collect(sub, pred, out);
}

bool isContainer(const platform::ui::ViewController& screen) {
  return dynamic_cast<const platform::ui::NavigationController*>(&screen) ||
         dynamic_cast<const platform::ui::SideMenuDeck*>(&screen);
}

template <class T>
std::shared_ptr<T> as(const std::shared_ptr<platform::ui::ViewController>& screen) {
  return std::dynamic_pointer_cast<T>(screen);
}

// The city whose offline package the tour updates.
constexpr const char* kOfflineCity = "禾沙市";

bool listsCity(const std::vector<platform::map::OfflinePackageRef>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&name](const auto& package) { return package->name() == name; });
}

// The six-digit code of the newest mail to the address, if one came after `after` mails.
std::optional<std::string> mailedCode(citysim::CitySim& server, const std::string& address, size_t after) {
  auto mails = server.mailbox().to(address);
  if (mails.size() <= after) return std::nullopt;
  // The first run of exactly six digits.
  const std::string& body = mails.back().body;
  for (size_t i = 0; i < body.size();) {
    size_t end = i;
    while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
    if (end - i == 6) return body.substr(i, 6);
    i = end == i ? i + 1 : end;
  }
  return std::nullopt;
}

// The bus home's line search, in front.
std::shared_ptr<BLineViewController> busLineSearch(const std::shared_ptr<platform::ui::ViewController>& front) {
  return as<BLineViewController>(front);
}

// The first two arrivals of the real-time screen's expanded stop rest on live buses.
bool twoBusesComing(const RealBusTimeViewController& line) {
  const auto& arrivals = line.arrivals();
  if (arrivals.size() < 2) return false;
  for (size_t i = 0; i < 2; ++i)
    if (!platform::base::isTrueFlag(arrivals[i], "isReal") || platform::base::textOf(arrivals[i], "dura") == "-1")
      return false;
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

// A sweep's maps draw no streets: it looks at what the app did with the
// server's replies, not at pictures, and drawing tiles under the sanitizers
// is much of a pass's time. Each tile shows the land colour.
class BlankTiles : public platform::map::TileSource {
 public:
  std::shared_ptr<platform::render::Image> drawTile(platform::map::TileKey, double) override { return nullptr; }
  std::shared_ptr<platform::render::Image> drawTileInto(platform::map::TileKey,
                                                        std::shared_ptr<platform::render::Image>) override {
    return nullptr;
  }
  void setTraffic(std::vector<platform::map::TrafficRoad>) override {}
  void reload() override {}
};

// ---- the service-point maps (stations, Around Me) ----

// Located, keys stored, and nothing waiting: a category can be tapped.
bool servicePointMapReady(ServicePointMapViewController& map) {
  if (map.centre().latitude == 0 || !appKeyValues().get("LBS_AK")) return false;
  return platform::ui::ProgressHUD::visibleHUDs(*map.view()).empty();
}

// A search's pins are on the map and its overlay has gone.
bool servicePointsShown(ServicePointMapViewController& map) {
  if (map.points().empty() || !platform::ui::ProgressHUD::visibleHUDs(*map.view()).empty()) return false;
  for (const auto& a : map.GMapView->annotations())
    if (std::dynamic_pointer_cast<BasicMapAnnotation>(a)) return true;
  return false;
}

bool selectFirstServicePoint(ServicePointMapViewController& map) {
  for (const auto& a : map.GMapView->annotations())
    if (auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(a); pin && pin->tag() == 0) {
      map.GMapView->selectAnnotation(pin, true);
      return map.callout() != nullptr;
    }
  return false;
}

// The trip the tour plans: the first hit of this keyword (a bank on 中山路)
// as the start, and one of hesha's road favourites among the common
// addresses as the end. Its quickest plan changes once, and its first walk
// is long enough for a bicycle, with stations near both ends.
constexpr const char* kTripStartKeyword = "银行";
constexpr const char* kTripEnd = "文三路";

// ---- public bicycles and the secretary (720–739) ----

// Stations drawn and nothing more on its way.
bool bicycleMapReady(const std::shared_ptr<platform::ui::ViewController>& front) {
  auto map = as<PublicBicycleViewController>(front);
  if (!map || map->isWaiting() || map->searchPending() || !map->GMapView) return false;
  for (const auto& annotation : map->GMapView->annotations())
    if (std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) return true;
  return false;
}

// The view of the nearest station's pin (tag 0).
std::shared_ptr<platform::ui::View> nearestBicyclePin(PublicBicycleViewController& map) {
  for (const auto& annotation : map.GMapView->annotations()) {
    auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(annotation);
    if (pin && pin->tag() == 0) return map.GMapView->viewForAnnotation(pin.get());
  }
  return nullptr;
}

bool tilesDrawn(const std::shared_ptr<platform::ui::ViewController>& front) {
  if (auto map = as<PublicBicycleViewController>(front)) map->GMapView->waitForTiles();
  return true;
}

// ---- parking and taxi points ----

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

// A step's name in messages: its picture's name, or its place in the tour (from 1).
std::string stepName(const TourStep& step, size_t number) {
  return step.shot.empty() ? "step " + std::to_string(number) : step.shot;
}

}  // namespace

// ---- the stops ----

const std::vector<TourStep>& HeadlessTour::steps() {
  using T = HeadlessTour;
  // The intercity results in front with one tab chosen (a finger on its
  // button) and that tab's rows in.
  static const auto intercityTabShown = [](T& t, int tab) {
    auto results = as<TravelResultViewController>(t.frontScreen());
    if (!results || !results->btnBgView) return false;
    if (results->m_iLineMark != tab &&
        !t.tap(results->btnBgView->viewWithTag(TravelResultViewController::kFirstTabTag + tab)))
      return false;
    return t.settleUntil([&results, tab] { return !results->isWaiting() && !results->records(tab).empty(); });
  };
  // A picture taken inside its step while the alert the step waited for is
  // still up (the tour answers alerts before the pictures it takes itself).
  static const auto shootWithAlert = [](T& t, const std::string& name) {
    t.settle(1);
    if (platform::ui::AlertView::visibleAlerts().empty()) {
      std::fprintf(stderr, "hesha-sim: no alert shows for %s\n", name.c_str());
      return false;
    }
    return t.shoot(name);
  };
  // The real-time screen in front, or null.
  static const auto frontLine = [](T& t) { return as<RealBusTimeViewController>(t.frontScreen()); };
  // Taps a stop with two buses on the way to it: first the stop after the
  // second marked one (so that the marks show above it), then from the line's end.
  static const auto expandStopWithTwoBuses = [](T& t, const std::shared_ptr<RealBusTimeViewController>& line) {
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
  };
  static const std::vector<TourStep> table = {
      // The frame.
      {"201-guide", false, [](T& t) { return t.shows("GuideViewController"); }},
      {"202-home", false, [](T& t) { return t.leaveGuide(); }},
      {"203-left-menu", true, [](T& t) { return t.openMenu(Side::Left); }},
      {"204-right-menu", true, [](T& t) { return t.openMenu(Side::Right); }},
      {"205-about", true,
       [](T& t) { return t.openFromMenu(Side::Right, localized("About Us"), "AboutViewController"); }},
      {"206-qr-code", true,
       [](T& t) { return t.openFromMenu(Side::Right, localized("QR Code"), "ErWeiMaViewController"); }},
      // Offline maps: the city look-up offers 禾沙市's update, which then installs.
      {"310-offline-maps", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Right, localized("Offline Maps"), OfflineMapViewController::kClassName))
           return false;
         auto page = as<OfflineMapViewController>(t.frontScreen());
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
         auto update = t.findText("更新");
         if (!update) update = t.findText(localized("Start downloading"));
         if (!t.tap(update)) return false;
         return t.settleUntil([&page] { return listsCity(page->installedList(), kOfflineCity); }, 60) &&
                t.findText(kOfflineCity) != nullptr;
       }},
      // The user center: while nobody is logged in the menu's first row opens the login page over the menu.
      {"207-login", true, [](T& t) { return t.openFromMenu(Side::Left, localized("Login"), "LoginViewController"); }},
      {"208-register", false, [](T& t) { return t.fillRegistration(); }},
      {"", false, [](T& t) { return t.goBack() && t.shows("LoginViewController"); }},
      {"209-lost-password-code", false, [](T& t) { return t.askForResetCode(); }},
      {"210-lost-password-new", false,
       [](T& t) {
         if (!t.tap(t.button("Next"))) return false;
         t.settle(0.6);
         // The same password again, so that the sample account keeps the one in server/README.md.
         return t.typeInto(t.field("New password"), kSamplePassword) &&
                t.typeInto(t.field("New password again"), kSamplePassword);
       }},
      // An accepted reset goes back to the login page.
      {"", false, [](T& t) { return t.tap(t.button("Submit")) && t.shows("LoginViewController"); }},
      {kLoggedInShot, false, [](T& t) { return t.logIn(); }},
      {"212-profile", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Left, ExamplesOfobjects::getUserLoginName().value_or(kSampleLogin),
                             "EditUserInforViewController"))
           return false;
         auto page = as<EditUserInforViewController>(t.frontScreen());
         return page && page->phoneField() && !page->phoneField()->text().empty();
       }},
      {"213-messages", true,
       [](T& t) {
         if (!t.openFromMenu(Side::Left, localized("My Messages"), "MessageBoxViewController")) return false;
         auto page = as<MessageBoxViewController>(t.frontScreen());
         if (!page || !t.settleUntil([&page] { return page->table()->visibleCells().size() > 3; })) return false;
         // Reading one (a message of the box itself: it stays) leaves read and unread rows side by side.
         return t.tapText(kMessageToRead) && t.shows("MessageBoxViewController");
       }},
      {"214-favourites-bus-stops", true,
       [](T& t) {
         return t.openFromMenu(Side::Left, localized("My Favourites"), "FavoriteViewController") &&
                t.openFavouritesTab(int(FavoriteViewController::Tab::BusStops), "公交站点", true);
       }},
      {"215-favourites-places", false,
       [](T& t) { return t.openFavouritesTab(int(FavoriteViewController::Tab::Places), "地点", false); }},
      {"216-favourites-roads", false,
       [](T& t) { return t.openFavouritesTab(int(FavoriteViewController::Tab::Roads), "路段", false); }},
      {"217-feedback", true, [](T& t) { return t.fillFeedback(); }},
      // Screens that nothing in the frame opens yet. The chooser covers the
      // whole window, as it does over the guide.
      {"218-home-style", true, [](T& t) { return t.openByClassName("SettingHomePageViewController", true); }},
      {"219-launcher-edit", true, [](T& t) { return t.editLauncher(); }},
      // The weather card's favourites strip, asked again as the home comes back: the
      // citizen's stations and stops with live figures; a press of a second puts up the close marks.
      {"220-home-strip", true,
       [](T& t) {
         return t.settleUntil([&t] {
           auto item = std::dynamic_pointer_cast<bus::BusCollectionItem>(
               t.find([](const View& v) { return v.className() == "BusCollectionItem"; }));
           auto line = item ? std::dynamic_pointer_cast<platform::ui::Label>(
                                  item->contentView()->viewWithTag(bus::kFirstLineTag))
                            : nullptr;
           return line && line->text().find("加载中") == std::string::npos;
         });
       }},
      {"221-home-strip-delete", false,
       [](T& t) {
         // The one-time help over the card goes at a touch.
         if (auto help = t.find([](const View& v) { return v.className() == "BusCollectionOption"; })) {
           t.tap(help);
           t.settle(0.3);
         }
         auto table = t.find([](const View& v) { return v.className() == "TouchTableView"; });
         auto strip = table ? std::dynamic_pointer_cast<BusCollectionViewController>(
                                  std::static_pointer_cast<platform::ui::TableView>(table)->dataSource())
                            : nullptr;
         if (!strip) return false;
         // The first item's close mark will sit after its title: the strip is pulled along to
         // bring it in first, since a touch in delete mode ends the mode.
         const auto box = table->convert(table->bounds(), nullptr);
         const platform::base::Point at{box.midX(), box.midY()};
         t.finger().slowDrag(at, {at.x - 70, at.y});
         t.settle(0.3);
         t.finger().longPress(at, BusCollectionViewController::kPressSeconds);
         t.settle(0.3);
         return strip->isDeleteMode() &&
                t.find([](const View& v) { return v.className() == "DeleteBusItem"; }) != nullptr;
       }},
      // A touch on the strip takes the marks down again.
      {"", false,
       [](T& t) {
         auto table = t.find([](const View& v) { return v.className() == "TouchTableView"; });
         if (!table) return false;
         // Below the marks.
         const auto box = table->convert(table->bounds(), nullptr);
         t.finger().tap({box.midX(), box.maxY() - 6});
         t.settle(0.3);
         auto strip = std::dynamic_pointer_cast<BusCollectionViewController>(
             std::static_pointer_cast<platform::ui::TableView>(table)->dataSource());
         return strip && !strip->isDeleteMode() && t.atHome();
       }},
      // The map framework.
      {"301-address-picker", true, [](T& t) { return t.addressPicker(); }},
      {"", false, [](T& t) { return t.goBack(); }},
      {"302-show-in-map", true, [](T& t) { return t.showInMap(); }},
      // The bus: the line search, its results, a line with the one-time hint.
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
         if (t.sweep_) return true;
         return t.settleUntil([] { return !platform::ui::AlertView::visibleAlerts().empty(); }, 3) &&
                shootWithAlert(t, "403-bus-line");
       }},
      {"404-bus-line-map", false,
       [](T& t) {
         // The hint answered, the line's map button opens Show in Map with the line drawn.
         t.answerAlerts();
         if (!t.tapText("线路地图")) return false;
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
                 if (platform::base::textOf(favourite, "strank") == strank) return true;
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
           return line->direction() == 2 && platform::base::textOf(line->line(), "flag") == "2" &&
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
                           shootWithAlert(t, "409-bus-remind-alarm");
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
                                   [&t](const ViewPtr& row) { return shown(*row) && reachable(*t.window_, *row); });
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
      // Service stations: the repair shops around the user, a callout card, the result list.
      {"620-stations", true, [](T& t) { return t.servicePointsOf(DriversTrainingViewController::kClassName, 100); }},
      {"621-stations-callout", false, [](T& t) { return t.firstServicePointCard(); }},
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
      // Around Me: the petrol stations, a card, and hospitals from the places around.
      {"701-around-me-petrol", true,
       [](T& t) { return t.servicePointsOf(ConvenienceViewController::kClassName, 102); }},
      {"702-around-me-card", false, [](T& t) { return t.firstServicePointCard(); }},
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
      // Traffic at the morning rush (the tour starts at 08:00 city time).
      {"640-congestion", true, [](T& t) { return t.congestionMap(); }},
      {"641-congestion-place", false, [](T& t) { return t.congestionPlace(); }},
      {"642-traffic-alerts", true, [](T& t) { return t.trafficAlerts(); }},
      {"643-traffic-alerts-more", false, [](T& t) { return t.trafficAlertsMore(); }},
      {"645-road-picker", true, [](T& t) { return t.roadPicker(); }},
      {"", false,
       [](T& t) {
         if (auto picker = as<CollectionRoadViewController>(t.roadPicker_)) picker->cancelCollection();
         t.roadPicker_.reset();
         return true;
       }},
      // Trip planning as a user goes: the start page from its tile, a keyword's
      // first hit as the start, the end's sources and its common addresses; the
      // search from there lists the plans, one opens with its walk, map and
      // line; then the same trip on the car tab, and back to the page that keeps
      // it in its history.
      {"501-trip-start", true,
       [](T& t) {
         if (!t.tapText(localized("Journey Plan")) || !t.shows(TravelPlanningRootViewController::kClassName))
           return false;
         auto page = as<TravelPlanningRootViewController>(t.frontScreen());
         // The first fix, looked up, names the start.
         return page && t.settleUntil([page] { return page->startField()->text() == localized("My location"); }) &&
                (t.settle(1.5), true);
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
      // Public bicycles: the stations around the first fix, the nearest one's card, a drag.
      {"720-bicycle-map", true,
       [](T& t) {
         if (!t.openByClassName(PublicBicycleViewController::kClassName)) return false;
         return t.settleUntil([&t] { return bicycleMapReady(t.frontScreen()); }) && tilesDrawn(t.frontScreen());
       }},
      {"721-bicycle-card", false,
       [](T& t) {
         auto map = as<PublicBicycleViewController>(t.frontScreen());
         if (!map) return false;
         t.window_->layoutIfNeeded();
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
      // The travel secretary, as the weather card's tile opens it.
      {"730-secretary", true,
       [](T& t) {
         if (!t.openByClassName(SecretaryViewController::kClassName)) return false;
         auto page = as<SecretaryViewController>(t.frontScreen());
         return page && t.settleUntil([&page] { return !page->weather().empty(); });
       }},
      // Every home tile once; a feature's own step takes its picture.
      {"", true,
       [](T& t) {
         t.tryTiles();
         return true;
       }},
      // Parking: the tile's map with live colours, a green car park's card, the legend, the list, the route,
      // and the map a car-park favourite opens.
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
      // Intercity: the flight home's three tabs, then the trains.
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
         if (!t.tapText(localized("Flight")) || !t.flightTab(1)) return false;
         if (!t.tapText(localized("Select City")) || !t.shows("CityListViewController")) return false;
         return t.tapText("禾沙") && t.shows("AirQueryViewController") && t.settleUntil([&t] {
           auto board = as<AirQueryViewController>(t.frontScreen());
           return board && !board->isWaiting() && !board->m_pInAndOutboundsAry.empty();
         });
       }},
      {"855-arrival-open", false,
       [](T& t) {
         auto board = as<AirQueryViewController>(t.frontScreen());
         if (!board || !board->m_pInAndOutboundsAry.is_array() || board->m_pInAndOutboundsAry.empty()) return false;
         return t.tapText(platform::base::textOf(board->m_pInAndOutboundsAry.front(), "fightId"));
       }},
      {"856-departures", false,
       [](T& t) {
         auto board = as<AirQueryViewController>(t.frontScreen());
         return board && t.tap(t.button("Departures")) && t.settleUntil([board] { return !board->isWaiting(); });
       }},
      {"857-coaches", false,
       [](T& t) {
         if (!t.flightTab(2)) return false;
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
      {"859-day-wheel", true,
       [](T& t) {
         if (!t.tapText(localized("Train")) || !t.shows("TrainEnquiryViewController")) return false;
         auto enquiry = as<TrainEnquiryViewController>(t.frontScreen());
         return enquiry && t.settleUntil([enquiry] { return !enquiry->isWaiting(); }) && t.tap(enquiry->m_pDateButton);
       }},
      {"860-trains", false,
       [](T& t) {
         // The wheel is in front until OK.
         if (!t.tap(t.button("OK")) || !t.shows("TrainEnquiryViewController")) return false;
         // Each pick pops the picker; the next tap waits for the slide to end.
         if (!t.tapText(localized("Select departure city")) || !t.shows("CityListViewController") ||
             !t.tapText("禾沙") || !t.shows("TrainEnquiryViewController"))
           return false;
         t.settle(1);
         if (!t.tapText(localized("Select destination city")) || !t.shows("CityListViewController") ||
             !t.tapText("上海") || !t.shows("TrainEnquiryViewController"))
           return false;
         t.settle(1);
         return t.tap(t.button("Search")) && t.shows("TrainSearhResultViewController");
       }},
      {"861-train-details", false,
       [](T& t) {
         auto list = as<TrainSearhResultViewController>(t.frontScreen());
         if (!list) return false;
         // A failed reply leaves no list, or (a spoiled one) something else under its key.
         const auto trains = list->m_pTrainListDataDic.find("dataList");
         if (trains == list->m_pTrainListDataDic.end() || !trains->is_array() || trains->empty()) return false;
         return t.tapText(platform::base::textOf(trains->front(), "trainNo")) && t.shows("TrainDetailViewController");
       }},
      {"862-city-search", true,
       [](T& t) {
         return t.tapText(localized("Train")) && t.shows("TrainEnquiryViewController") &&
                t.tapText(localized("Select departure city")) && t.shows("CityListViewController") &&
                t.typeInto(t.field("Enter city name or pinyin"), "sh");
       }},
      // The intercity results, as the trip start page opens them for a trip from 禾沙 to 上海: each tab once
      // its reply is in.
      {"863-intercity-trains", true,
       [](T& t) {
         auto screen = ScreenRegistry::shared().create(TravelResultTarget::kClassName);
         auto target = std::dynamic_pointer_cast<TravelResultTarget>(screen);
         auto nav = t.mainNav();
         if (!target || !nav) return false;
         target->setStartCity("禾沙市");
         target->setEndCity("上海市");
         t.act();
         nav->pushViewController(screen, true);
         return t.shows(TravelResultViewController::kClassName) &&
                intercityTabShown(t, TravelResultViewController::kTrains);
       }},
      {"864-intercity-flights", false,
       [](T& t) { return intercityTabShown(t, TravelResultViewController::kFlights); }},
      {"865-intercity-coaches", false,
       [](T& t) { return intercityTabShown(t, TravelResultViewController::kCoaches); }},
      // The car owner's pages: nothing in the app opens them but their class names.
      {"660-vehicles", true, [](T& t) { return t.addSampleVehicle(); }},
      {"661-violations", false, [](T& t) { return t.sampleViolations(); }},
      {"662-car-removal", true, [](T& t) { return t.carRemovalSheet(); }},
      {"663-lookup", true, [](T& t) { return t.lookupPage(); }},
      // The parcel page: the courier site's company choice and a result, the bar off.
      {"740-parcel-select", true, [](T& t) { return t.parcelPage("choose", "选择快递公司"); }},
      {"741-parcel-result", false,
       [](T& t) {
         return t.parcelPage("result.html?company=%E7%A6%BE%E9%A3%8E%E5%BF%AB%E9%80%92&no=HS1000000001", "查询结果");
       }},
  };
  return table;
}

std::vector<std::string> HeadlessTour::requiredShots() {
  std::vector<std::string> shots;
  for (const auto& step : steps())
    if (!step.shot.empty()) shots.push_back(step.shot);
  return shots;
}

HeadlessTour::HeadlessTour(fs::path outDir)
    : out_(std::move(outDir)), clock_(std::make_shared<platform::base::VirtualClock>()) {
  previousClock_ = platform::base::setClock(clock_);
}

HeadlessTour::~HeadlessTour() {
  finger_.reset();
  platform::base::setClock(previousClock_);
}

int HeadlessTour::run(SimApp& app) {
  std::error_code ec;
  fs::create_directories(out_, ec);
  app_ = &app;
  window_ = app.window();
  if (!window_) return 1;
  finger_ = std::make_unique<platform::ui::TouchDriver>(window_);
  if (sweep_) platform::map::MapView::setDefaultTileSource(std::make_shared<BlankTiles>());

  if (sweep_) sweep_->beginAttempt(*this, "launch");
  settle(1.5);
  if (sweep_) sweep_->endAttempt(*this);
  int failed = 0;
  int n = 0;
  // The sweep's replays start at the last step from the home screen (the steps before the first one play once).
  size_t first = 0;
  bool fromHomeYet = false;
  // Bad replies sent before the run (or its last replay) began.
  size_t metBefore = 0;
  std::vector<bool> reachedOnce(steps().size());
  for (const auto& step : steps()) {
    ++n;
    std::string what = stepName(step, size_t(n));
    if (sweep_) {
      if (step.fromHome || !fromHomeYet) {
        first = size_t(n) - 1;
        metBefore = sweep_->badRepliesSent();
      }
      fromHomeYet = fromHomeYet || step.fromHome;
      bool reached = sweepStep(step, what);
      // A failed reply may stop a step, or a step after it in the same run
      // (a list that came in spoiled but said success lacks the row the next
      // step taps): the steps from the home screen up to it are played again,
      // with every method that failed so far answered well, so that the tour
      // goes on to the methods behind it. A run that met no bad reply is not
      // played again: a good answer would not help it.
      for (int replay = 0; !reached && sweep_->badRepliesSent() > metBefore && replay < kSweepReplays; ++replay) {
        std::fprintf(stderr, "hesha-sim: sweep: %s not reached, playing it again\n", what.c_str());
        metBefore = sweep_->badRepliesSent();
        sweep_->answerWellWhatFailed();
        reached = true;
        for (size_t i = first; i < size_t(n) && reached; ++i) {
          // A step the tour went on without is left out again.
          if (i + 1 < size_t(n) && !reachedOnce[i]) continue;
          const auto& again = steps()[i];
          const std::string name = stepName(again, i + 1) + " again";
          reached = sweepStep(again, name);
          if (!reached && i + 1 < size_t(n)) std::fprintf(stderr, "hesha-sim: sweep: %s not reached\n", name.c_str());
        }
      }
      reachedOnce[size_t(n) - 1] = reached;
      if (!reached) std::fprintf(stderr, "hesha-sim: sweep: %s not reached; moving on\n", what.c_str());
      // Most of what follows needs the sample user: from here on a login
      // that a step missed or that lapsed is made up for before the next step.
      if (step.shot == kLoggedInShot) pastLogin_ = true;
      continue;
    }
    if (step.fromHome) toHome();
    bool reached = step.go(*this);
    if (reached) {
      settle(1);
      answerAlerts();
    }
    if (!reached) {
      std::fprintf(stderr, "hesha-sim: the tour did not reach %s\n", what.c_str());
      ++failed;
    } else if (!step.shot.empty() && !shoot(step.shot)) {
      ++failed;
    }
  }
  if (sweep_) {
    const int faults = sweep_->report(stdout);
    // The steps the sweep went on without, for gathering the passes: the methods behind them met no failure here.
    for (size_t i = 0; i < reachedOnce.size(); ++i)
      if (!reachedOnce[i]) std::printf("UNREACHED %s\n", stepName(steps()[i], i + 1).c_str());
    return faults == 0 ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}

bool HeadlessTour::sweepStep(const TourStep& step, const std::string& what) {
  if (pastLogin_ && !ExamplesOfobjects::getUserLogin()) logInAgain();
  if (step.fromHome) {
    // The home's cards ask for what they show as it comes back: they meet
    // their failures there, in an attempt of their own.
    sweep_->beginAttempt(*this, "home before " + what);
    toHome();
    settle(0.5);
    sweep_->endAttempt(*this);
  }
  sweep_->beginAttempt(*this, what);
  const bool reached = step.go(*this);
  settle(1);
  sweep_->endAttempt(*this);
  return reached;
}

void HeadlessTour::logInAgain() {
  sweep_->beginAttempt(*this, "login again");
  // The lapse's prompt takes the user to the login page; a login missed
  // without one goes by the left menu. A page that was in front before
  // comes back once the login page closes, so a run of steps goes on.
  answerAlerts();
  auto front = frontScreen();
  const bool onLoginPage = front && front->className() == "LoginViewController";
  if (!onLoginPage) toHome();
  if ((onLoginPage || openFromMenu(Side::Left, localized("Login"), "LoginViewController")) &&
      settleUntil([this] { return field("Login name") != nullptr; }))
    logIn();
  if (!ExamplesOfobjects::getUserLogin()) std::fprintf(stderr, "hesha-sim: sweep: the sample user is not logged in\n");
  settle(1);
  sweep_->endAttempt(*this);
}

// ---- time ----

void HeadlessTour::settle(double seconds, double frame) {
  auto& loop = platform::base::RunLoop::main();
  // Replies come back before time moves on, however busy the machine: a
  // reply that came a frame late would leave a spinner over the screen that
  // the next tap meets. A request that never ends stops the wait after a while.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto noneInFlight = [] { return platform::net::requestsInFlightEverywhere() == 0; };
  for (double passed = 0; passed < seconds; passed += frame) {
    loop.runUntil([] { return false; }, 0.002);
    while (!noneInFlight() && std::chrono::steady_clock::now() < patience) {
      loop.runUntil(noneInFlight, 0.02);
      loop.runUntilIdle();
    }
    clock_->advance(frame);
  }
  loop.runUntilIdle();
  if (sweep_) sweep_->noteFront(*this);
}

bool HeadlessTour::settleUntil(const std::function<bool()>& pred, double realSeconds) {
  // A sweep's failed replies leave many waits unmet: each gives up sooner, and the step is played again.
  if (sweep_) {
    const double until = clock_->now() + std::min(realSeconds, kSweepPatience);
    const auto realEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSweepRealPatience);
    while (!pred()) {
      if (clock_->now() > until && std::chrono::steady_clock::now() > realEnd) return false;
      settle(kFrame * 3);
    }
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    settle(kFrame * 3);
  }
  return true;
}

bool HeadlessTour::settleWhileTravelling(const std::function<bool()>& pred, double clockSeconds) {
  const double until = clock_->now() + clockSeconds;
  // A position a quarter of a second: the track moves by tens of metres a second.
  while (!pred()) {
    if (clock_->now() > until) return false;
    settle(0.5, 0.25);
  }
  return true;
}

// ---- the eye ----

HeadlessTour::ViewPtr HeadlessTour::find(const std::function<bool(const View&)>& pred, const ViewPtr& within) {
  std::vector<ViewPtr> found;
  collect(within ? within : window_, pred, found);
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (shown(**it) && reachable(*window_, **it)) return *it;
  return nullptr;
}

HeadlessTour::ViewPtr HeadlessTour::findText(const std::string& text, const ViewPtr& within) {
  return find(
      [&text](const View& v) {
        auto* label = dynamic_cast<const platform::ui::Label*>(&v);
        return label && label->text() == text;
      },
      within);
}

std::shared_ptr<platform::ui::TextField> HeadlessTour::field(const std::string& placeholderKey) {
  std::string placeholder = localized(placeholderKey);
  return std::dynamic_pointer_cast<platform::ui::TextField>(find([&placeholder](const View& v) {
    auto* f = dynamic_cast<const platform::ui::TextField*>(&v);
    return f && f->placeholder() == placeholder;
  }));
}

std::shared_ptr<platform::ui::Button> HeadlessTour::button(const std::string& titleKey) {
  std::string title = localized(titleKey);
  auto found = std::dynamic_pointer_cast<platform::ui::Button>(find([&title](const View& v) {
    auto* b = dynamic_cast<const platform::ui::Button*>(&v);
    return b && b->currentTitle() == title;
  }));
  if (!found) std::fprintf(stderr, "hesha-sim: no button \"%s\" shows\n", title.c_str());
  return found;
}

HeadlessTour::ScreenPtr HeadlessTour::frontScreen() {
  auto bounds = window_->bounds();
  window_->layoutIfNeeded();
  auto hit = window_->hitTest({bounds.midX(), bounds.midY()});
  for (auto v = hit; v; v = v->superview()) {
    auto screen = v->viewController();
    if (!screen || isContainer(*screen)) continue;
    // A page shown inside another screen counts as that screen.
    while (auto parent = screen->parentViewController()) {
      if (isContainer(*parent)) break;
      screen = parent;
    }
    // So does a screen laid on another's view (the weather card, the favourites strip).
    for (auto up = screen->isViewLoaded() ? screen->view()->superview() : nullptr; up; up = up->superview()) {
      auto owner = up->viewController();
      if (!owner) continue;
      if (isContainer(*owner)) break;
      screen = owner;
    }
    return screen;
  }
  return nullptr;
}

bool HeadlessTour::shows(const std::string& screenClass) {
  bool ok = settleUntil(
      [&] {
        auto screen = frontScreen();
        return screen && screen->className() == screenClass;
      },
      5);
  if (!ok) {
    auto screen = frontScreen();
    std::fprintf(stderr, "hesha-sim: %s does not show (in front: %s)\n", screenClass.c_str(),
                 screen ? screen->className().c_str() : "nothing");
  }
  return ok;
}

std::shared_ptr<platform::ui::NavigationController> HeadlessTour::mainNav() {
  auto delegate = app_ ? app_->delegate() : nullptr;
  return delegate ? delegate->getMianNav() : nullptr;
}

HeadlessTour::ScreenPtr HeadlessTour::homeScreen() {
  auto nav = mainNav();
  return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
}

bool HeadlessTour::atHome() {
  auto deck = app_->delegate()->getMainView();
  return platform::ui::AlertView::visibleAlerts().empty() && (!deck || !deck->isAnySideOpen()) && homeScreen() &&
         frontScreen() == homeScreen();
}

// ---- the finger ----

platform::ui::TouchDriver& HeadlessTour::finger() {
  act();
  return *finger_;
}

void HeadlessTour::act() {
  if (sweep_) sweep_->userAction();
}

bool HeadlessTour::tap(const ViewPtr& view) {
  if (!view) return false;
  finger().tap(platform::ui::TouchDriver::centerOf(*view));
  settle(0.1);
  return true;
}

bool HeadlessTour::tapText(const std::string& text) {
  auto view = findText(text);
  // A toast over the screen takes the touches until it goes.
  if (!view) settleUntil([&] { return (view = findText(text)) != nullptr; }, 3);
  if (!view) std::fprintf(stderr, "hesha-sim: nothing shows \"%s\"\n", text.c_str());
  return tap(view);
}

bool HeadlessTour::typeInto(const std::shared_ptr<platform::ui::TextField>& field, const std::string& text) {
  if (!field) {
    std::fprintf(stderr, "hesha-sim: no field to type \"%s\" into\n", text.c_str());
    return false;
  }
  if (!tap(field) || !field->isFirstResponder()) {
    std::fprintf(stderr, "hesha-sim: the field \"%s\" takes no keys\n", field->placeholder().c_str());
    return false;
  }
  // Whatever the page filled in goes first, as a user would delete it.
  for (int i = 0; i < 64 && !field->text().empty(); ++i) finger().backspace();
  // Key by key, each a user action of its own: a search sent as the text changes is sent once a key.
  for (size_t at = 0; at < text.size();) {
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    finger().type(std::string_view(text).substr(at, next - at));
    // A sweep lets each key's request reach the server before the next key.
    if (sweep_) settle(kFrame);
    at = next;
  }
  settle(0.1);
  if (field->text() == text) return true;
  std::fprintf(stderr, "hesha-sim: the field \"%s\" reads \"%s\"\n", field->placeholder().c_str(),
               field->text().c_str());
  return false;
}

bool HeadlessTour::goBack() {
  auto screen = frontScreen();
  if (!screen) return false;
  auto item = screen->navigationItem().leftBarButtonItem();
  if (!item || !item->customView() || !tap(item->customView())) return false;
  settle(0.8);
  return frontScreen() != screen;
}

bool HeadlessTour::openMenu(Side side) {
  auto home = homeScreen();
  if (!home) return false;
  auto item =
      side == Side::Left ? home->navigationItem().leftBarButtonItem() : home->navigationItem().rightBarButtonItem();
  if (!item || !tap(item->customView())) {
    std::fprintf(stderr, "hesha-sim: the home screen has no %s menu button\n", side == Side::Left ? "left" : "right");
    return false;
  }
  settle(0.6);
  auto deck = app_->delegate()->getMainView();
  return deck && deck->isSideOpen(side == Side::Left ? platform::ui::DeckSide::Left : platform::ui::DeckSide::Right);
}

void HeadlessTour::closeMenu() {
  auto home = homeScreen();
  if (!home) return;
  // The centre's visible edge closes an open side.
  auto centre = home->view();
  auto origin = centre->convert(platform::base::Point{0, 0}, nullptr);
  if (origin.x > 1)
    finger().tap({origin.x + 20, 40});
  else if (origin.x < -1)
    finger().tap({origin.x + centre->bounds().size.width - 20, 40});
  settle(0.6);
}

bool HeadlessTour::openFromMenu(Side side, const std::string& rowText, const std::string& screenClass) {
  return openMenu(side) && tapText(rowText) && shows(screenClass);
}

bool HeadlessTour::openByClassName(const std::string& screenClass, bool fullWindow) {
  auto nav = mainNav();
  auto screen = ScreenRegistry::shared().create(screenClass);
  if (!nav || !screen) {
    std::fprintf(stderr, "hesha-sim: no screen %s\n", screenClass.c_str());
    return false;
  }
  if (fullWindow)
    nav->presentViewController(screen, true);
  else
    nav->pushViewController(screen, true);
  settle(0.8);
  return shows(screenClass);
}

void HeadlessTour::answerAlerts() {
  for (int i = 0; i < 4; ++i) {
    auto alerts = platform::ui::AlertView::visibleAlerts();
    if (alerts.empty()) return;
    auto& alert = *alerts.back();
    std::fprintf(stderr, "hesha-sim: an alert says \"%s\" \"%s\"\n", alert.title().c_str(), alert.message().c_str());
    int index = alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex() : 0;
    window_->layoutIfNeeded();
    if (!tap(alert.buttonAtIndex(index))) return;
    settle(0.5);
  }
}

void HeadlessTour::toHome() {
  for (int i = 0; i < 10 && !atHome(); ++i) {
    answerAlerts();
    auto screen = frontScreen();
    if (screen && screen != homeScreen() && goBack()) continue;
    // A full-window screen without a back item.
    if (screen && screen->presentingViewController()) {
      screen->dismissViewController(true);
      settle(0.8);
      continue;
    }
    auto deck = app_->delegate()->getMainView();
    if (deck && deck->isAnySideOpen()) {
      closeMenu();
      continue;
    }
    // A pushed page without a back item of its own.
    auto nav = mainNav();
    if (!nav || nav->viewControllers().size() <= 1) break;
    nav->popViewControllerAnimated(true);
    settle(0.8);
  }
  if (!atHome()) std::fprintf(stderr, "hesha-sim: cannot get back to the home screen\n");
}

// ---- the stops that take more than a few taps ----

bool HeadlessTour::leaveGuide() {
  // The guide's pages end with the start button; swipe on until it shows.
  std::string start = localized("Start Loading");
  for (int page = 0; page < 8 && !mainNav(); ++page) {
    if (auto button = findText(start)) {
      tap(button);
      settle(1);
      break;
    }
    finger().drag({290, 300}, {30, 300}, 10, 0.2);
    settle(0.6);
  }
  if (!settleUntil([&] { return mainNav() != nullptr; })) return false;
  settle(1.5);
  return true;
}

bool HeadlessTour::fillRegistration() {
  if (!tap(button("Register")) || !shows("RegisterViewController")) return false;
  return typeInto(field("1 to 10 characters"), kNewUserName) &&
         typeInto(field("6 to 16 letters, digits or underscores"), kNewUserPassword) &&
         typeInto(field("The password again"), kNewUserPassword) &&
         typeInto(field("11-digit mobile number"), kNewUserPhone) &&
         typeInto(field("For recovering your password"), kNewUserEmail);
}

bool HeadlessTour::askForResetCode() {
  auto* server = app_->server();
  if (!server) return false;
  if (!tap(button("Forgot password?")) || !shows("LostPasswordViewController")) return false;
  if (!typeInto(field("Registered e-mail address"), kSampleEmail)) return false;
  size_t before = server->mailbox().to(kSampleEmail).size();
  if (!tap(button("获取验证码"))) return false;
  // The user reads the code in the mail the server sent.
  std::optional<std::string> code;
  if (!settleUntil([&] { return (code = mailedCode(*server, kSampleEmail, before)).has_value(); })) {
    std::fprintf(stderr, "hesha-sim: no code came in the mail\n");
    return false;
  }
  // The wait overlay goes once the page has the server's answer.
  settleUntil([&] { return field("Verification code") != nullptr; }, 5);
  return typeInto(field("Verification code"), *code);
}

bool HeadlessTour::logIn() {
  if (!typeInto(field("Login name"), kSampleLogin) || !typeInto(field("6 to 16 letters or digits"), kSamplePassword))
    return false;
  finger().returnKey();
  settle(0.1);
  if (!tap(button("Login"))) return false;
  if (!settleUntil([] { return ExamplesOfobjects::getUserLogin(); })) {
    std::fprintf(stderr, "hesha-sim: the sample account did not log in\n");
    return false;
  }
  // The login page closes onto the left menu, which now shows the user's name.
  settle(1);
  return findText(ExamplesOfobjects::getUserLoginName().value_or(kSampleLogin)) != nullptr;
}

bool HeadlessTour::openFavouritesTab(int tab, const std::string& tabTitleKey, bool unfoldFirstRow) {
  auto page = as<FavoriteViewController>(frontScreen());
  if (!page || !tapText(localized(tabTitleKey))) return false;
  auto wanted = FavoriteViewController::Tab(tab);
  // The tab's own rows, not the ones of the tab before.
  if (!settleUntil([&] {
        return page->shownTab() == wanted && !page->list(wanted).empty() && page->table()->visibleCells().size() > 1;
      }))
    return false;
  if (!unfoldFirstRow) return true;
  auto cells = page->table()->visibleCells();
  auto first = std::min_element(cells.begin(), cells.end(),
                                [](const auto& a, const auto& b) { return a->frame().origin.y < b->frame().origin.y; });
  return tap(*first) && settleUntil([&] { return page->unfoldedRow() == 0; }, 3);
}

bool HeadlessTour::fillFeedback() {
  if (!openFromMenu(Side::Right, localized("Tell Us"), "FeedbackViewController")) return false;
  auto comment = std::dynamic_pointer_cast<platform::ui::TextView>(
      find([](const View& v) { return dynamic_cast<const platform::ui::TextView*>(&v) != nullptr; }));
  if (!tap(comment)) return false;
  finger().type("K101路早高峰班次太少，希望加密。");
  if (!typeInto(field("Where we may answer you"), kSampleEmail)) return false;
  finger().returnKey();
  // The categories come from the server.
  if (!tapText(localized("Choose a category"))) return false;
  if (!settleUntil([&] { return findText("公交服务") != nullptr; })) return false;
  return tapText("公交服务") && findText("公交服务") != nullptr;
}

bool HeadlessTour::editLauncher() {
  // The grid shows the pages it stored itself; a device that never had them
  // gets the home tiles, as a user who had laid them out would.
  if (!LauncherViewController::hasSavedLauncherItems()) {
    platform::base::Record page = platform::base::Record::array();
    for (const auto& tile : AppDelegate::homeTiles()) {
      if (tile.className == std::string_view("WeatherSecretary")) continue;
      page.push_back({{"title", localized(tile.title)},
                      {"image", tile.className},
                      {"iPadImage", tile.className},
                      {"controller", tile.className},
                      {"controllerTitle", localized(tile.title)},
                      {"controllerTag", tile.tag},
                      {"controllerState", "A"},
                      {"deletable", "1"},
                      {LauncherView::kItemVersionKey, 2}});
    }
    LauncherViewController::saveToUserDefaults(platform::base::Record::array({page}), LauncherView::kPagesKey);
  }
  if (!openByClassName("LauncherViewController")) return false;
  auto page = as<LauncherViewController>(frontScreen());
  auto grid = page ? page->launcherView() : nullptr;
  if (!grid || grid->pages().empty() || grid->pages().front().empty()) return false;
  // Holding a tile puts the grid in edit mode.
  auto tile = grid->pages().front().back();
  finger().longPress(platform::ui::TouchDriver::centerOf(*tile), LauncherView::kHoldSeconds + 0.2);
  settle(0.5);
  return grid->editing();
}

bool HeadlessTour::flightTab(int index) {
  auto nav = mainNav();
  auto home = nav ? as<AirQueryRootViewController>(nav->topViewController()) : nullptr;
  if (!home || index >= int(home->tabBar()->buttons().size())) return false;
  if (!tap(home->tabBar()->buttons()[size_t(index)])) return false;
  settle(0.5);
  return home->selectedIndex() == index;
}

bool HeadlessTour::addressPicker() {
  // As the trip start page opens it for a map pick.
  auto nav = mainNav();
  auto screen = std::dynamic_pointer_cast<CommonMapViewController>(
      ScreenRegistry::shared().create(CommonMapViewController::kClassName));
  if (!nav || !screen) return false;
  screen->recordSettingLocation(CommonMapViewController::kPick);
  screen->isOtherPageSetting(5);
  nav->pushViewController(screen, true);
  settle(0.8);
  // The first fix is looked up; the bubble then names the place under the pin.
  if (!settleUntil([&] { return screen->sureButton() && !screen->sureButton()->isHidden(); }, 10)) return false;
  settle(0.5);
  screen->GMapView->waitForTiles();
  return shows(CommonMapViewController::kClassName);
}

bool HeadlessTour::showInMap() {
  // As the real-time arrivals screen opens it for a line.
  auto nav = mainNav();
  auto screen = std::dynamic_pointer_cast<BusinMap>(ScreenRegistry::shared().create(BusinMap::kClassName));
  if (!nav || !screen) return false;
  screen->setM_pMapSearchMsgDic({{"method", "route"}, {"keyWords", "12路"}, {"cityName", "禾沙市"}});
  nav->pushViewController(screen, true);
  settle(0.8);
  // The line comes from the geographic service; the map then fits it.
  if (!settleUntil([&] { return screen->GMapView && !screen->GMapView->overlays().empty(); }, 10)) return false;
  settle(0.5);
  screen->GMapView->waitForTiles();
  return shows(BusinMap::kClassName);
}

// ---- traffic ----

bool HeadlessTour::servicePointsOf(const std::string& screenClass, int categoryTag) {
  if (!openByClassName(screenClass)) return false;
  auto map = as<ServicePointMapViewController>(frontScreen());
  return map && settleUntil([&map] { return servicePointMapReady(*map); }) &&
         tap(map->optionStrip()->viewWithTag(categoryTag)) &&
         settleUntil([&map] { return servicePointsShown(*map); }) && (settle(0.5), map->GMapView->waitForTiles(), true);
}

bool HeadlessTour::firstServicePointCard() {
  auto map = as<ServicePointMapViewController>(frontScreen());
  act();
  if (!map || !selectFirstServicePoint(*map)) return false;
  settle(0.5);
  map->GMapView->waitForTiles();
  return true;
}

bool HeadlessTour::congestionMap() {
  if (!openByClassName(CongestionStateViewController::kClassName)) return false;
  auto map = as<CongestionStateViewController>(frontScreen());
  // The first fix is centred and its place marked; the live traffic then colours the tiles.
  if (!map || !settleUntil([&map] { return !map->GMapView->annotations().empty(); })) return false;
  settle(1.5);
  map->GMapView->waitForTiles();
  return true;
}

bool HeadlessTour::congestionPlace() {
  auto map = as<CongestionStateViewController>(frontScreen());
  if (!map || !typeInto(map->searchField(), "火车站")) return false;
  if (!settleUntil([&map] { return map->suggestionCount() > 0; })) return false;
  const auto before = map->GMapView->centerCoordinate();
  if (!tap(map->keyWordList()->table()->cellForRowAtIndexPath({0, 0}))) return false;
  if (!settleUntil([&] {
        const auto now = map->GMapView->centerCoordinate();
        return (now.latitude != before.latitude || now.longitude != before.longitude) &&
               !map->GMapView->annotations().empty();
      }))
    return false;
  settle(1.5);
  map->GMapView->waitForTiles();
  return true;
}

bool HeadlessTour::trafficAlerts() {
  if (!openByClassName(TrafficAlertsViewController::kClassName)) return false;
  auto list = as<TrafficAlertsViewController>(frontScreen());
  return list && settleUntil([&list] { return !list->isLoading() && !list->alerts().empty(); });
}

bool HeadlessTour::trafficAlertsMore() {
  auto list = as<TrafficAlertsViewController>(frontScreen());
  if (!list) return false;
  const size_t before = list->alerts().size();
  // To the last card, then a finger pulls past it.
  auto table = list->table();
  table->setContentOffset(table->maxContentOffset());
  settle(0.3);
  const auto frame = table->convert(table->bounds(), nullptr);
  finger().slowDrag({160, frame.maxY() - 20}, {160, frame.minY() + 20});
  if (!settleUntil([&] { return !list->isLoading() && list->alerts().size() > before; })) return false;
  settle(1);
  return true;
}

bool HeadlessTour::roadPicker() {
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
  screen->view()->setFrame(window_->bounds());
  window_->addSubview(screen->view());
  roadPicker_ = screen;
  if (!settleUntil([&screen] { return !screen->table()->isHidden() && !screen->roads().empty(); })) return false;
  // Two roads ticked, as a user would before saving.
  screen->toggleRow(0);
  if (screen->roads().size() > 2) screen->toggleRow(2);
  return true;
}

void HeadlessTour::tryTiles() {
  auto home = homeScreen();
  auto nav = mainNav();
  if (!home || !nav) return;
  std::vector<ViewPtr> tiles;
  collect(
      home->view(), [](const View& v) { return v.className() == "HomeGridCell"; }, tiles);
  int n = 0;
  for (const auto& tile : tiles) {
    ++n;
    if (!shown(*tile)) continue;
    size_t before = nav->viewControllers().size();
    tap(tile);
    settle(1);
    // A tile of a feature under maintenance says so.
    answerAlerts();
    if (nav->viewControllers().size() > before) {
      auto screen = nav->topViewController();
      std::printf("hesha-sim: home tile %d opens %s\n", n, screen ? screen->className().c_str() : "?");
      toHome();
    }
  }
}

bool HeadlessTour::shoot(const std::string& name) {
  if (sweep_) return true;  // a sweep looks at what the app did, not at pictures
  auto image = platform::ui::snapshot(*window_, 2);
  fs::path file = out_ / (name + ".png");
  if (!image || !image->writePng(file)) {
    std::fprintf(stderr, "hesha-sim: cannot write %s\n", file.c_str());
    return false;
  }
  written_.push_back(name);
  std::printf("hesha-sim: %s\n", file.c_str());
  return true;
}

// ---- the car owner's pages and the parcel page ----

bool HeadlessTour::addSampleVehicle() {
  if (!openByClassName(IllegalQueriesViewController::kClassName)) return false;
  auto list = as<IllegalQueriesViewController>(frontScreen());
  if (!list || !tap(list->addButton()) || !shows(AddVehicleViewController::kClassName)) return false;
  auto form = as<AddVehicleViewController>(frontScreen());
  if (!form || !tapText(localized("Please select vehicle type."))) return false;
  // The second type, "小型车辆", is the sample vehicle's.
  act();
  form->plateTypeSheet()->picker()->selectRow(1, 0, false);
  form->plateTypeSheet()->didSelectRow(*form->plateTypeSheet()->picker(), 1, 0);
  if (!tap(form->plateTypeSheet()->okButton())) return false;
  settle(0.6);
  if (!typeInto(form->plateField(), "12345") || !typeInto(form->chassisField(), "ABC123") ||
      !typeInto(form->identityField(), "330100199001011234"))
    return false;
  form->saveCarMsg();
  return shows(IllegalQueriesViewController::kClassName) && settleUntil([list] { return !list->vehicles().empty(); });
}

bool HeadlessTour::sampleViolations() {
  // The list of the vehicle just added, for the past year, as its query form opens it.
  auto vehicles = as<IllegalQueriesViewController>(frontScreen());
  auto nav = mainNav();
  if (!vehicles || vehicles->vehicles().empty() || !nav) return false;
  auto list = std::make_shared<QueriesDetailListViewController>();
  list->setM_pCarMsgDic(vehicles->vehicles()[0]);
  const auto now = platform::text::now();
  list->setStartDateStr(platform::text::isoDate(platform::text::addDays(now, -365)));
  list->setEndDateStr(platform::text::isoDate(now));
  nav->pushViewController(list, true);
  return shows(QueriesDetailListViewController::kClassName) &&
         settleUntil([list] { return !list->violations().empty(); });
}

bool HeadlessTour::carRemovalSheet() {
  if (!openByClassName(ParkingAssistanceViewController::kClassName)) return false;
  auto screen = as<ParkingAssistanceViewController>(frontScreen());
  if (!screen || !tapText(localized("Please select vehicle type.")) || !tapText(localized("Small Vehicle")) ||
      !typeInto(screen->plateField(), "a1234") || !tap(button("OK")))
    return false;
  return settleUntil([] { return platform::device::MessageComposer::presented().has_value(); });
}

bool HeadlessTour::lookupPage() {
  // The composer of the step before goes away as its Cancel would take it.
  if (platform::device::MessageComposer::presented()) {
    platform::device::MessageComposer::finish(platform::device::MessageComposeResult::Cancelled);
    settle(0.8);
    toHome();
  }
  auto nav = mainNav();
  auto page = std::dynamic_pointer_cast<DriverPeiViewController>(
      ScreenRegistry::shared().create(DriverPeiViewController::kClassName));
  if (!nav || !page) return false;
  page->getOpenPageTag(1);
  nav->pushViewController(page, true);
  return shows(DriverPeiViewController::kClassName) &&
         settleUntil([page] { return !page->webView()->isLoading() && !page->webView()->title().empty(); });
}

bool HeadlessTour::parcelPage(const std::string& page, const std::string& title) {
  if (!shows(ExpressWebViewController::kClassName) && !openByClassName(ExpressWebViewController::kClassName))
    return false;
  auto parcel = as<ExpressWebViewController>(frontScreen());
  if (!parcel) return false;
  auto web = parcel->webView();
  if (!settleUntil([web] { return !web->isLoading() && !web->title().empty(); })) return false;
  const std::string site = appConfig().getExpressSiteAddr().value_or("");
  web->loadRequest(site.substr(0, site.find_last_of('/') + 1) + page);
  return settleUntil([web, title] { return !web->isLoading() && web->title() == title; });
}

}  // namespace hesha::sim
