/*
 * Turns the parameters in m_pKeyWordsDic into requests on GSearch and handles each answer in the
 * SearchDelegate callbacks, either posting a notification or drawing on PathGMapView. viewDidLoad
 * has to run before any search, since initSearch creates the client, and the screen receives
 * answers only between viewWillAppear and viewWillDisappear. Each route search gets a tag one
 * above routeTag_, and its type is stored in routeTypeInFlight_. onRouteSearchDone and
 * searchRequestDidFail compare against that tag, drop superseded answers, and pick a handler by
 * the stored type. Drawn routes pass through handleDrawnRoute, presentCurrentCourse and
 * addDefaultAnnotations, which place pins and NaviRoute overlays and end in fitRoute.
 */
#include "src/map/PathPlanningOfMap.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/map/map_view.h"
#include "platform/text/dates.h"
#include "platform/ui/localization.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/map/CommonUtility.h"
#include "src/map/NaviRoute.h"
#include "src/map/POIAnnotation.h"
#include "src/map/PlanRecords.h"

using platform::base::NotificationCenter;
using platform::base::Record;
using platform::map::Coordinate;

namespace {

// The city's time of day now, "HH:MM" (GMT+8 all year): transit plans are
// asked for it, so that the answer's own time tells whether they are later.
std::string cityTimeNow() {
  using namespace std::chrono;
  // Shifts the platform clock by eight hours and drops seconds. For example, a clock reading of
  // 23:30 becomes 07:30 of the next day.
  const auto local = floor<minutes>(platform::text::now() + hours(8));
  // Subtracting the start of that day leaves the time of day, so hours always fall in 0–23 and the
  // 07:30 above formats as "07:30".
  const hh_mm_ss time{local - floor<days>(local)};
  return fmt::format("{:02}:{:02}", time.hours().count(), time.minutes().count());
}

}  // namespace

// The parameter record starts as an empty object, so keyWord can be called before
// setM_pKeyWordsDic.
PathPlanningOfMap::PathPlanningOfMap(std::string interfaceFile)
    : BasicViewController(std::move(interfaceFile)),
      m_pProgressHUD(std::make_unique<WaitOverlay>()),
      m_pKeyWordsDic(std::make_unique<Record>(Record::object())) {}

// An array, null or number is replaced by an empty object, so the record keyWord indexes by key is
// always an object.
void PathPlanningOfMap::setM_pKeyWordsDic(const Record& parameters) {
  *m_pKeyWordsDic = parameters.is_object() ? parameters : Record::object();
}

PathPlanningOfMap::~PathPlanningOfMap() = default;

// ---- loading and appearing ----

void PathPlanningOfMap::viewDidLoad() {
  BasicViewController::viewDidLoad();
  // Each load starts at the first course and the default city. initSearch then creates a new
  // client, replacing any earlier one.
  currentCourse = 0;
  m_pCityNameStr = kDefaultCity;
  initSearch();
}

void PathPlanningOfMap::initSearch() { GSearch = std::make_unique<platform::map::SearchClient>(); }

void PathPlanningOfMap::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // Registration repeats on every appearance because viewWillDisappear removes it. sharedAs
  // requires the screen to be owned by a shared_ptr.
  if (GSearch) GSearch->setDelegate(std::static_pointer_cast<SearchDelegate>(sharedAs<PathPlanningOfMap>()));
}

void PathPlanningOfMap::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  clearSearch();
}

void PathPlanningOfMap::clearSearch() {
  // With the delegate cleared, answers that arrive while the screen is hidden reach none of the
  // callbacks below.
  if (GSearch) GSearch->setDelegate({});
}

void PathPlanningOfMap::showTextOnly(const AlertText& text) { ::showTextOnly(*this, text); }

void PathPlanningOfMap::hideProgress() { m_pProgressHUD->hide(); }

std::string PathPlanningOfMap::keyWord(const std::string& key) const {
  // Checking for the key first means an absent parameter yields "" instead of being read.
  if (platform::base::isMissing(*m_pKeyWordsDic, key)) return "";
  return platform::base::valueText((*m_pKeyWordsDic)[key]);
}

std::string PathPlanningOfMap::searchCity() const {
  std::string city = keyWord("cityName");
  // Example: with cityName absent, keyWord returns "" and the search falls back to kDefaultCity.
  return platform::base::isMissingText(city) ? kDefaultCity : city;
}

// ---- searches ----

void PathPlanningOfMap::searchPoiWithType(int type) {
  // Runs before the client and type checks, so the map is cleared even when nothing is asked.
  if (PathGMapView) PathGMapView->removeAllAnnotations();
  if (!GSearch) return;
  if (type == 1) {
    // Without words the service would only refuse.
    if (keyWord("keyWords").empty()) return;
    platform::map::PoiKeywordsRequest request;
    request.keywords = keyWord("keyWords");
    request.city = searchCity();
    request.requireExtension = true;
    GSearch->search(request);
  } else if (type == 2) {
    platform::map::PoiAroundRequest request;
    // strtod reads missing text as 0, so an absent latitude or longitude becomes 0 and an absent
    // radius becomes 0 metres.
    request.location = {std::strtod(keyWord("locationLat").c_str(), nullptr),
                        std::strtod(keyWord("locationLong").c_str(), nullptr)};
    request.keywords = keyWord("keyWords");
    request.radius = int(std::strtol(keyWord("radius").c_str(), nullptr, 10));
    request.sortRule = 1;
    request.requireExtension = true;
    GSearch->search(request);
  }
}

void PathPlanningOfMap::searchReGeocodeWithCoordinate(Coordinate coordinate) {
  if (!GSearch) return;
  platform::map::ReGeocodeRequest request;
  request.location = coordinate;
  request.requireExtension = true;
  GSearch->search(request);
}

void PathPlanningOfMap::searchLineByKey() {
  if (!GSearch || keyWord("keyWords").empty() || platform::base::isMissingText(keyWord("keyWords"))) return;
  platform::map::BusLineRequest request;
  request.keywords = keyWord("keyWords");
  request.city = searchCity();
  request.requireExtension = true;
  GSearch->search(request);
}

void PathPlanningOfMap::searchTypeAction(int type) {
  // Stores the type before sending. Later drawing reads routePlanningType, so a direct call to
  // SearchNaviWithType leaves the previous type in place.
  routePlanningType = type;
  SearchNaviWithType(type);
}

void PathPlanningOfMap::SearchNaviWithType(int type) {
  if (!GSearch) return;
  // A missing or non-numeric strategy reads as 0.
  const int strategy = int(std::strtol(keyWord("strategy").c_str(), nullptr, 10));
  // The new tag is committed only after a request is really sent. An unknown type therefore leaves
  // the search in flight as the latest one.
  const long tag = routeTag_ + 1;
  auto ends = [&](platform::map::RouteRequest& request) {
    request.origin = startCoordinate;
    request.destination = destinationCoordinate;
    request.tag = tag;
  };
  // Types 0 and 3 send the same driving request. The answer of 3 becomes plan records, and the
  // answer of 0 is drawn.
  if (type == kDriveDrawn || type == kDrivingPlans) {
    platform::map::DrivingRouteRequest request;
    ends(request);
    request.requireExtension = true;
    request.strategy = strategy;
    GSearch->search(request);
  } else if (type == kWalkDrawn || type == kWalkBikeDrawn) {
    platform::map::WalkingRouteRequest request;
    ends(request);
    request.multipath = true;
    GSearch->search(request);
  } else if (type == kTransitPlans) {
    platform::map::TransitRouteRequest request;
    ends(request);
    request.requireExtension = true;
    request.city = searchCity();
    request.strategy = strategy;
    request.time = cityTimeNow();
    GSearch->search(request);
  } else {
    return;
  }
  // From now on an earlier route search's answer is stale.
  routeTag_ = tag;
  routeTypeInFlight_ = type;
}

void PathPlanningOfMap::observeSearchWords(std::function<void(PathPlanningOfMap&, const SearchHits*)> receive) {
  auto& center = NotificationCenter::defaultCenter();
  center.removeObserver(this, kNoticeSearchWord);
  std::weak_ptr<PathPlanningOfMap> weak = sharedAs<PathPlanningOfMap>();
  center.addObserver(
      kNoticeSearchWord,
      [weak, receive = std::move(receive)](const platform::base::Notification& n) {
        if (auto self = weak.lock()) receive(*self, std::any_cast<SearchHits>(&n.object));
      },
      std::shared_ptr<const void>(weak.lock(), this));
}

// ---- answers ----

void PathPlanningOfMap::onPOISearchDone(const platform::map::SearchRequest&,
                                        const platform::map::PoiSearchResponse& response) {
  // The overlay is hidden on every answer, including an empty one, which is posted without an
  // object so observers receive null.
  hideProgress();
  if (response.pois.empty()) {
    NotificationCenter::defaultCenter().post(kNoticeSearchWord);
    return;
  }
  std::vector<std::shared_ptr<POIAnnotation>> found;
  found.reserve(response.pois.size());
  // Null entries are skipped, so fewer hits than response.pois can be posted. If every entry is
  // null, an empty vector is posted instead of no object.
  for (const auto& poi : response.pois)
    if (poi) found.push_back(std::make_shared<POIAnnotation>(*poi));
  NotificationCenter::defaultCenter().post(kNoticeSearchWord, found);
}

void PathPlanningOfMap::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                                              const platform::map::ReGeocodeResponse& response) {
  hideProgress();
  // With no result, no pin is added and m_pCityNameStr keeps its previous value.
  if (!response.regeocode) return;
  if (PathGMapView)
    PathGMapView->addAnnotation(std::make_shared<ReGeocodeAnnotation>(request.location, response.regeocode));
  const std::string& city = response.regeocode->addressComponent.city;
  m_pCityNameStr = platform::base::isMissingText(city) ? kDefaultCity : city;
}

void PathPlanningOfMap::onBusLineSearchDone(const platform::map::BusLineRequest&,
                                            const platform::map::BusLineResponse& response) {
  if (!response.buslines.empty()) {
    presentCurrentBusLine(response.buslines);
    return;
  }
  // Uses cityName as given rather than searchCity, so an absent city leaves that part of the text
  // empty.
  showTextOnly(AlertText::asIs(fmt::format("在{}内未搜索到{}线路", keyWord("cityName"), keyWord("keyWords"))));
}

void PathPlanningOfMap::onRouteSearchDone(const platform::map::RouteRequest& request,
                                          const platform::map::RouteResponse& response) {
  // The tag is checked before hideProgress, so a stale answer leaves the overlay up for the search
  // that is still running.
  if (request.tag != routeTag_) return;  // a later search has replaced this one
  hideProgress();
  switch (routeTypeInFlight_) {
    case kTransitPlans: {
      // The asked time is recovered from the request itself, since the transit record needs it;
      // any other request gives "".
      const auto* transit = dynamic_cast<const platform::map::TransitRouteRequest*>(&request);
      handleTransitPlans(response.route.get(), transit ? transit->time : "");
      break;
    }
    case kDrivingPlans:
      handleDrivingPlans(response.route.get());
      break;
    default:
      handleDrawnRoute(response.route);
      break;
  }
}

void PathPlanningOfMap::handleTransitPlans(const platform::map::Route* result, const std::string& askedTime) {
  const platform::map::Route none;
  // A null route is read as an empty Route, so a plan record is still built and posted.
  const platform::map::Route& answer = result ? *result : none;
  if (answer.transits.empty()) {
    // Kept as observers have always had it: first no object, then the empty record.
    NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList);
    ExamplesOfobjects::showMessageAlert(AlertText::key(kNotFoundText));
  }
  // The asked time goes into the record, so the plans can be compared with it.
  NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList, PlanRecords::transitPlanRecord(answer, askedTime));
}

void PathPlanningOfMap::handleDrivingPlans(const platform::map::Route* result) {
  const platform::map::Route none;
  const platform::map::Route& answer = result ? *result : none;
  if (answer.paths.empty()) {
    NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList);
    ExamplesOfobjects::showMessageAlert(AlertText::key(kNotFoundText));
  }
  NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList, PlanRecords::drivingPlanRecords(answer));
}

void PathPlanningOfMap::handleDrawnRoute(std::shared_ptr<const platform::map::Route> result) {
  if (result) {
    // The new route replaces the old one only if it draws. Example: with currentCourse 2 and one
    // path, presentCurrentCourse returns false, the previous route is restored and the failure
    // alert appears.
    auto previous = route;
    route = result;
    if (presentCurrentCourse()) {
      NotificationCenter::defaultCenter().post(kNoticeRouteSuccess);
      return;
    }
    route = previous;
  }
  ExamplesOfobjects::showMessageAlert(AlertText::key(kRouteFailedText));
}

void PathPlanningOfMap::searchRequestDidFail(const platform::map::SearchRequest& request,
                                             const platform::net::Error& error) {
  platform::base::logWarning("{}: searchRequest = {}, errInfo= {}", __func__,
                             platform::map::searchKindName(request.kind()), error.message);
  // Only route requests carry a meaningful tag, so other failed searches are always shown.
  const bool isRoute = dynamic_cast<const platform::map::RouteRequest*>(&request) != nullptr;
  if (isRoute && request.tag != routeTag_) return;  // superseded: its successor answers
  hideProgress();
  showTextOnly(AlertText::key(Account::kNetworkFailureText));
  // The failure post has no object, so plan-list screens waiting on NoticeRoloadPlanList stop
  // waiting.
  if (isRoute && (routeTypeInFlight_ == kTransitPlans || routeTypeInFlight_ == kDrivingPlans))
    NotificationCenter::defaultCenter().post(kNoticeRoloadPlanList);
}

// ---- drawing ----

std::vector<std::shared_ptr<platform::map::Annotation>> PathPlanningOfMap::addDefaultAnnotations() {
  // Pin type 3 applies only to the walk-and-bike route; every other type uses 0.
  const int type = routePlanningType == kWalkBikeDrawn ? 3 : 0;
  auto start = std::make_shared<OriginAnnotation>(startCoordinate, platform::ui::localized("Start"));
  auto end = std::make_shared<OriginAnnotation>(destinationCoordinate, platform::ui::localized("End"));
  start->type = end->type = type;
  // Without a map the pins are returned but added to nothing.
  if (!PathGMapView) return {start, end};
  // A leg drawn on from where a route on the map ends (walk, ride, walk)
  // continues it: the joint is neither the trip's start nor its end, so it
  // keeps one pin, the walk-and-bike one where a leg is a ride, and no flag.
  bool startShown = true;
  // Iterates over a copy because removeAnnotation changes the map's list during the loop.
  for (const auto& pin : std::vector(PathGMapView->annotations())) {
    auto earlier = std::dynamic_pointer_cast<OriginAnnotation>(pin);
    // Only an earlier End pin located exactly at the new start counts as a joint.
    if (!earlier || earlier->title() != end->title() || earlier->coordinate() != startCoordinate) continue;
    // Example: a walk ends at P with a type-0 End pin and a ride then starts at P, so the old pin
    // goes and the ride's type-3 start is shown. A walk that starts at a type-3 End keeps that pin
    // and adds only its own End.
    if (earlier->type == 3) {
      startShown = false;
    } else {
      PathGMapView->removeAnnotation(earlier);
      startShown = type == 3;
    }
  }
  if (!startShown) {
    PathGMapView->addAnnotation(end);
    return {end};
  }
  PathGMapView->addAnnotations({start, end});
  return {start, end};
}

bool PathPlanningOfMap::presentCurrentCourse() {
  // Negative courses are rejected before the cast, because a cast of -1 to size_t would become a
  // huge index.
  if (!route || currentCourse < 0) return false;
  const size_t index = size_t(currentCourse);
  std::vector<std::shared_ptr<platform::map::Annotation>> pins;
  if (routePlanningType == kTransitPlans) {
    if (index >= route->transits.size()) return false;
    // Pins are added only after the index check, so a missing course leaves the map untouched.
    pins = addDefaultAnnotations();
    naviRoute = NaviRoute::naviRouteForTransit(route->transits[index].get());
  } else {
    if (index >= route->paths.size()) return false;
    // Maps route types 0–4 to the step type NaviRoute expects: 1 yields 1, 4 yields 3, and any
    // other value yields 0.
    static constexpr int kStepTypeOfRoute[] = {0, 1, 0, 0, 3};
    const int type = routePlanningType >= 0 && routePlanningType <= 4 ? kStepTypeOfRoute[routePlanningType] : 0;
    pins = addDefaultAnnotations();
    naviRoute = NaviRoute::naviRouteForPath(route->paths[index].get(), type);
  }
  // Without a map, naviRoute is still built and the call counts as success.
  if (!PathGMapView) return true;
  naviRoute->addToMapView(PathGMapView);
  // Both the default pins and the route's own pins are passed to fitRoute, so the fitted view
  // contains all of them.
  pins.insert(pins.end(), naviRoute->naviAnnotations.begin(), naviRoute->naviAnnotations.end());
  fitRoute({naviRoute->routePolylines.begin(), naviRoute->routePolylines.end()}, pins);
  return true;
}

void PathPlanningOfMap::clearRoute() {
  route = nullptr;
  // Removes the route's overlays; naviRoute itself stays assigned.
  if (naviRoute) naviRoute->removeFromMapView();
  if (!PathGMapView) return;
  const std::string start = platform::ui::localized("Start"), end = platform::ui::localized("End");
  std::vector<std::shared_ptr<platform::map::Annotation>> pins;
  for (const auto& annotation : PathGMapView->annotations()) {
    // Only point annotations titled with the current localized Start or End are removed; place,
    // reverse-geocode and stop pins stay.
    if (!std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) continue;
    const std::string title = annotation->title();
    if (!platform::base::isMissingText(title) && (title == start || title == end)) pins.push_back(annotation);
  }
  PathGMapView->removeAnnotations(pins);
}

void PathPlanningOfMap::presentCurrentBusLine(const platform::map::BusLines& lines) {
  // Only the first line is drawn.
  if (lines.empty() || !lines.front() || !PathGMapView) return;
  const auto& line = *lines.front();
  std::vector<std::shared_ptr<platform::map::Annotation>> stops;
  for (const auto& stop : line.busStops)
    if (stop) stops.push_back(std::make_shared<BusStopAnnotation>(stop));
  PathGMapView->addAnnotations(stops);
  auto polyline = CommonUtility::polylineForBusLine(&line);
  // Without a polyline, the stops stay on the map but no fit happens.
  if (!polyline) return;
  PathGMapView->addOverlay(polyline);
  fitRoute({polyline}, {stops.begin(), stops.end()});
}
