#pragma once
// The root of every map screen, and of the list screens that only search
// routes. It owns the screen's geographic search client and offers place
// search (by keyword or around a point), reverse geocoding, bus-line search
// and route search, handling the answers in the client's callbacks:
//  - places are posted as NoticeSearchWord (an array of POIAnnotation in the
//    answer's order, or no object when nothing was found);
//  - a reverse-geocoded point becomes a pin and the current city name;
//  - a bus line is drawn with its stops;
//  - a transit or driving route becomes the plan records (PlanRecords.h),
//    posted as NoticeRoloadPlanList; a walking or driving route to draw is
//    drawn and announced with NoticeRouteSuccess.
//
// The screen is the client's delegate only while it shows (viewWillAppear to
// viewWillDisappear): answers that arrive while another screen is in front
// are dropped, and the client holds the screen weakly, so a screen that has
// gone gets nothing. Only the latest route search is answered; the answer of
// a superseded one is dropped, and each is handled with the type it was sent with.
//
// A failed search hides the screen's "Please wait..." overlay
// (m_pProgressHUD, the one every screen uses) and shows "Network failure. Please try later." briefly; a failed transit
// or driving search also posts NoticeRoloadPlanList with no object, so that a waiting screen recovers.
//
// Notifications are posted synchronously on the main thread; their objects:
// NoticeSearchWord std::vector<std::shared_ptr<POIAnnotation>>,
// NoticeRoloadPlanList platform::base::Record (a transit plan record, or an
// array of driving plan records). Subclasses that override viewDidLoad,
// viewWillAppear or viewWillDisappear call this class's first.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/map/search_client.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/roles/Notices.h"

namespace platform::map {
class Annotation;
class MapView;
class Overlay;
}  // namespace platform::map
class NaviRoute;
class POIAnnotation;

class PathPlanningOfMap : public BasicViewController, public platform::map::SearchDelegate {
 public:
  // The city every search falls back to.
  static constexpr const char* kDefaultCity = "禾沙市";
  static constexpr const char* kNotFoundText = "没有找到检索结果";
  static constexpr const char* kRouteFailedText = "路径规划失败";

  // Route types of searchTypeAction.
  enum RouteType { kDriveDrawn = 0, kWalkDrawn = 1, kTransitPlans = 2, kDrivingPlans = 3, kWalkBikeDrawn = 4 };

  explicit PathPlanningOfMap(std::string interfaceFile = "");
  ~PathPlanningOfMap() override;
  std::string className() const override { return "PathPlanningOfMap"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initUI(std::shared_ptr<platform::ui::View> view) { m_pFatherView = std::move(view); }
  // A short text over the screen that goes by itself.
  virtual void showTextOnly(const AlertText& text);

  // ---- searches (answers arrive in the callbacks below) ----

  // Removes the map's annotations, then 1: places by keyword (keyWords,
  // cityName); 2: places around locationLat, locationLong within radius
  // (keyWords). Any other type asks nothing.
  void searchPoiWithType(int type);
  void searchReGeocodeWithCoordinate(platform::map::Coordinate coordinate);
  // The line named keyWords in cityName; nothing without keyWords.
  void searchLineByKey();
  // Route type 0–4 between startCoordinate and destinationCoordinate (cityName and strategy read).
  void searchTypeAction(int type);
  void SearchNaviWithType(int type);

  // ---- drawing ----

  // Draws transit or path currentCourse of route with Start and End pins and
  // fits the map to it; false (and nothing drawn) when route has no such element.
  bool presentCurrentCourse();
  // The Start and End pins, as added: a leg drawn on from the end of a route
  // on the map shows one pin at the joint (see the .cpp), not two flags.
  std::vector<std::shared_ptr<platform::map::Annotation>> addDefaultAnnotations();
  // Forgets the route and takes its overlays and its Start and End pins off the map.
  void clearRoute();
  // Moves the map, animated, to show whole what a drawing has just put on it:
  // the lines and the pins. A screen without a map shows nothing; the map
  // screen base fits them into the part of its map that nothing covers.
  virtual void fitRoute(const std::vector<std::shared_ptr<platform::map::Overlay>>& /*lines*/,
                        const std::vector<std::shared_ptr<platform::map::Annotation>>& /*pins*/) {}
  // Draws the first line with its stops; earlier pins and overlays stay.
  void presentCurrentBusLine(const platform::map::BusLines& lines);

  // ---- the search client's callbacks ----

  void onPOISearchDone(const platform::map::SearchRequest& request,
                       const platform::map::PoiSearchResponse& response) override;
  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                             const platform::map::ReGeocodeResponse& response) override;
  void onBusLineSearchDone(const platform::map::BusLineRequest& request,
                           const platform::map::BusLineResponse& response) override;
  void onRouteSearchDone(const platform::map::RouteRequest& request,
                         const platform::map::RouteResponse& response) override;
  void searchRequestDidFail(const platform::map::SearchRequest& request, const platform::net::Error& error) override;

  // ---- accessors ----

  // The parameters of the next search (keyWords, cityName, locationLat, ...).
  void setM_pKeyWordsDic(const platform::base::Record& parameters);
  const platform::base::Record& keyWordsDic() const { return *m_pKeyWordsDic; }
  void setM_pCityNameStr(std::string city) { m_pCityNameStr = std::move(city); }
  void setStartCoordinate(platform::map::Coordinate c) { startCoordinate = c; }
  void setDestinationCoordinate(platform::map::Coordinate c) { destinationCoordinate = c; }
  // The text of a search parameter, whether it came as text or as a number; "" when absent.
  std::string keyWord(const std::string& key) const;
  // cityName, or the default city when it is missing.
  std::string searchCity() const;

  std::shared_ptr<platform::ui::View> m_pFatherView;
  std::unique_ptr<platform::map::SearchClient> GSearch;
  std::string m_pCityNameStr = kDefaultCity;
  std::shared_ptr<platform::map::MapView> PathGMapView;
  // "Please wait..." over the screen's view while a request or search runs.
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  std::shared_ptr<const platform::map::Route> route;
  int currentCourse = 0;
  int routePlanningType = 0;
  std::shared_ptr<NaviRoute> naviRoute;
  std::unique_ptr<platform::base::Record> m_pKeyWordsDic;
  int poiSearchType = 0;
  platform::map::Coordinate startCoordinate;
  platform::map::Coordinate destinationCoordinate;

 protected:
  void initSearch();
  void clearSearch();
  void hideProgress();

  using SearchHits = std::vector<std::shared_ptr<POIAnnotation>>;
  // Hands the hits of every place search to `receive` while this screen
  // lives (none when a search found nothing); a second call replaces the first.
  void observeSearchWords(std::function<void(PathPlanningOfMap&, const SearchHits*)> receive);
  // The same for a screen whose receiveNoticeKeyWord takes them.
  template <class Screen>
  void observeSearchWords() {
    observeSearchWords(
        [](PathPlanningOfMap& self, const SearchHits* hits) { static_cast<Screen&>(self).receiveNoticeKeyWord(hits); });
  }

 private:
  void handleTransitPlans(const platform::map::Route* result, const std::string& askedTime);
  void handleDrivingPlans(const platform::map::Route* result);
  void handleDrawnRoute(std::shared_ptr<const platform::map::Route> result);
  // The latest route search: its tag and its type.
  long routeTag_ = 0;
  int routeTypeInFlight_ = 0;
};
