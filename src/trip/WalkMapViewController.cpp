/*
 * Draws the walking parts of one trip leg on a map, taking the leg from setM_pSearchData.
 * showWalks runs on each appearance: it either searches a single walk or, when the leg has a
 * bicycle ride, steps m_iMarkBicycle through walk, ride and walk, and a route-success notification
 * reruns it for each next step. fitRoute gathers every drawn leg's lines and pins so the map fits
 * them all, and forgetLegs clears them when a walk begins. The locate button arms m_bOnlyLocate so
 * that the next usable fix centres the map.
 */
#include "src/trip/WalkMapViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/device/location.h"
#include "platform/map/user_location.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "src/trip/TripValues.h"

using platform::base::NotificationCenter;
using platform::base::Record;
using platform::map::Coordinate;

WalkMapViewController::WalkMapViewController() : searchData_(std::make_unique<Record>(Record::object())) {}

// Drops every observation this object holds, including any left when the screen is destroyed
// without disappearing.
WalkMapViewController::~WalkMapViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void WalkMapViewController::setM_pSearchData(const Record& search) {
  *searchData_ = search.is_object() ? search : Record::object();
}

// ---- loading and appearing ----

void WalkMapViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::rgba(228, 228, 228));
  // The map fills the whole view.
  setMapFrame(view()->bounds());
  initNav();
  addShowMyLocation();
  initUI(view());
  initWaitting();
}

void WalkMapViewController::initNav() { setTitle(platform::ui::localized("Details in Map")); }

void WalkMapViewController::initWaitting() {}

void WalkMapViewController::addShowMyLocation() {
  std::weak_ptr<WalkMapViewController> weak = sharedAs<WalkMapViewController>();
  addLocateButton([weak] {
    if (auto self = weak.lock()) self->startLocation();
  });
}

// The overlay stays up until didUpdateUserLocation gets a usable fix; m_bOnlyLocate makes that
// handler centre the map only once.
void WalkMapViewController::startLocation() {
  m_pProgressHUD->show(view());
  m_bOnlyLocate = true;
  if (GMapView) GMapView->setShowsUserLocation(true);
}

void WalkMapViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  // The user dot is hidden on each appearance; only the locate button turns it on again.
  if (GMapView) GMapView->setShowsUserLocation(false);
  showWalks();
}

void WalkMapViewController::viewWillDisappear(bool animated) {
  // A route drawn later by another screen must not reach a map that has gone.
  stopObservingRoutes();
  BaseMapViewController::viewWillDisappear(animated);
}

void WalkMapViewController::stopObservingRoutes() {
  NotificationCenter::defaultCenter().removeObserver(this, kNoticeRouteSuccess);
}

// ---- the legs ----

void WalkMapViewController::showWalks() {
  const auto search = trip::WalkSearch::fromRecord(*searchData_);
  // Without the leg's walking segment nothing is searched or drawn.
  if (!search.walk) return;
  if (!search.ride) {
    m_pProgressHUD->show(view());
    initUI(view());
    setStartCoordinate(search.walk->origin);
    setDestinationCoordinate(search.walk->destination);
    clearRoute();
    forgetLegs();
    searchTypeAction(kWalkDrawn);
    return;
  }
  const auto& ride = *search.ride;
  m_pProgressHUD->show(view());
  // 0 starts the chain, 1 means the first walk is drawn and the ride comes next, and anything
  // higher searches the last walk.
  switch (m_iMarkBicycle) {
    case 0: {
      std::weak_ptr<WalkMapViewController> weak = sharedAs<WalkMapViewController>();
      // An earlier observer is removed first, so one route success triggers a single showWalks.
      stopObservingRoutes();
      NotificationCenter::defaultCenter().addObserver(
          kNoticeRouteSuccess,
          [weak](const platform::base::Notification&) {
            if (auto self = weak.lock()) self->showWalks();
          },
          std::weak_ptr<const void>(weak));
      setStartCoordinate(ride.start);
      setDestinationCoordinate(ride.startBicycle);
      clearRoute();
      forgetLegs();
      // The step advances before the search, so the success notification finds the next step.
      m_iMarkBicycle = 1;
      searchTypeAction(kWalkDrawn);
      break;
    }
    case 1:
      // The first walk stays drawn under the ride.
      setStartCoordinate(ride.startBicycle);
      setDestinationCoordinate(ride.endBicycle);
      m_iMarkBicycle = 2;
      searchTypeAction(kWalkBikeDrawn);
      break;
    default:
      // Observing stops before the last search, so its success ends the chain.
      stopObservingRoutes();
      setStartCoordinate(ride.endBicycle);
      setDestinationCoordinate(ride.end);
      searchTypeAction(kWalkDrawn);
      break;
  }
}

void WalkMapViewController::forgetLegs() {
  legLines_.clear();
  legPins_.clear();
}

void WalkMapViewController::fitRoute(const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                                     const std::vector<std::shared_ptr<platform::map::Annotation>>& pins) {
  // Adds this leg's lines and pins to those gathered since forgetLegs, then fits the map to all of
  // them: after walk and ride both are in view.
  legLines_.insert(legLines_.end(), lines.begin(), lines.end());
  legPins_.insert(legPins_.end(), pins.begin(), pins.end());
  BaseMapViewController::fitRoute(legLines_, legPins_);
}

// ---- the user's position ----

void WalkMapViewController::didUpdateUserLocation(platform::map::MapView& mapView,
                                                  platform::map::UserLocation& location, bool updatingLocation) {
  BaseMapViewController::didUpdateUserLocation(mapView, location, updatingLocation);
  const auto& fix = location.location();
  // Fixes are ignored unless a locate is pending and the accuracy is zero or more.
  if (!fix || !m_bOnlyLocate || fix->horizontalAccuracy < 0) return;
  m_bOnlyLocate = false;
  m_pProgressHUD->hide();
  mapView.setCenterCoordinate(location.coordinate());
}

std::shared_ptr<platform::map::AnnotationView> WalkMapViewController::viewForAnnotation(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // Point annotations get the base class's view; any other annotation gets null.
  if (std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) return RestmapView(mapView, annotation);
  return nullptr;
}
