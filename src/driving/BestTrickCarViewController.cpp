/*
 * Taxi map screen. The locate button restarts location tracking, and the first fix runs askBestCar
 * at that point. A map tap places a confirm pin, and tapping that pin runs the query for the
 * tapped point. askBestCar posts the point, and handleReply acts only for the newest query: it
 * marks the point and adds one pin for each taxi point. Each pin is a TaxiPin carrying its kind,
 * which viewForAnnotation uses to pick its look. The flags confirmNotAdded, clearing_ and
 * whichImage keep map delegate callbacks from acting on pins the code itself is removing or has
 * not yet drawn.
 */
#include "src/driving/BestTrickCarViewController.h"

#include <fmt/format.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/device/usage_report.h"
#include "platform/map/map_view.h"
#include "platform/map/user_location.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/driving/DrivingValues.h"
#include "src/map/MapPointAnnotations.h"

using platform::base::Record;
using platform::map::Coordinate;
using platform::ui::localized;

namespace {

// The reuse identifier shared by every pin view made here.
constexpr const char* kCarParkPinIdentifier = "parkings";

// A pin that remembers the kind it was added with, so its view never depends on what was added after it.
class TaxiPin : public BasicMapAnnotation {
 public:
  TaxiPin(double latitude, double longitude, BestTrickCarViewController::PinKind kind)
      : BasicMapAnnotation(latitude, longitude), kind(kind) {}
  BestTrickCarViewController::PinKind kind;
};

}  // namespace

BestTrickCarViewController::BestTrickCarViewController(std::string interfaceFile)
    : BaseMapViewController(std::move(interfaceFile)) {}

// ---- loading ----

void BestTrickCarViewController::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::white());
  setTitle(localized("Taxi"));
  const double height = platform::ui::Application::shared().screenSize().height;
  auto locate = CustommButton::create();
  locate->setFrame({8, height - 124, 45, 45});
  locate->setBackgroundImage(platform::render::imageNamed("showme"));
  std::weak_ptr<BestTrickCarViewController> weak = sharedAs<BestTrickCarViewController>();
  locate->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->startLocation();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(locate);
  // A tap on the map passes its coordinate to tapAt; the weak capture keeps the recognizer from
  // holding the controller.
  mapTap_ = addMapTap(GMapView, [weak](Coordinate point) {
    if (auto self = weak.lock()) self->tapAt(point);
  });
  setMapFrame(view()->frame());
  showQuestion("With data in Pardun only", AlertText::key("Tap to select location"), {"OK"});
}

// ---- appearing and leaving ----

void BestTrickCarViewController::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  platform::device::UsageReport::beginLogPageView(kReportPage);
}

void BestTrickCarViewController::viewWillDisappear(bool animated) {
  BaseMapViewController::viewWillDisappear(animated);
  // Drops outstanding queries so a reply that arrives after leaving fails handleReply's isLatest
  // check and changes nothing.
  query_.dropAll();
  hideProgress();
  platform::device::UsageReport::endLogPageView(kReportPage);
}

// ---- position ----

void BestTrickCarViewController::didUpdateUserLocation(platform::map::MapView&,
                                                       platform::map::UserLocation& userLocation, bool) {
  // Only the first fix after startLocation queries; later updates are ignored until startLocation
  // clears the flag again.
  if (gotFirstGPS) return;
  // With no location, the flag stays false, so the next update tries again after the alert.
  if (!userLocation.location()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Failed to find your location."));
    return;
  }
  myGPS = userLocation.coordinate();
  if (GMapView) GMapView->setCenterCoordinate(myGPS, false);
  askBestCar();
  // Set after the query starts, so one fix starts exactly one query.
  gotFirstGPS = true;
}

void BestTrickCarViewController::startLocation() {
  m_pProgressHUD->show(view());
  gotFirstGPS = false;
  if (GMapView) {
    // Turned on afresh, so that a device standing still reports its position again.
    GMapView->setShowsUserLocation(false);
    GMapView->setShowsUserLocation(true);
  }
}

// ---- picking a point ----

void BestTrickCarViewController::tapAt(Coordinate point) {
  // The tapped point becomes myGPS, so confirming the pin later queries this point.
  myGPS = point;
  // A query still out was asked somewhere else: its points no longer belong here.
  query_.dropAll();
  hideProgress();
  // Stays true until viewForAnnotation builds the view of this confirm pin, so a selection that
  // comes earlier does not start a query.
  confirmNotAdded = true;
  removeAllPins();
  toConfirm.reset();
  addPin(point.latitude, point.longitude, localized("Click to use this location"), "", PinKind::ToConfirm);
  // Its bubble stands above the point and reaches past it on both sides: a
  // point picked near an edge of the map brings the map along to show it whole.
  if (GMapView && toConfirm)
    if (auto pinView = GMapView->viewForAnnotation(toConfirm.get())) revealAnnotationView(*pinView);
}

void BestTrickCarViewController::addPin(double latitude, double longitude, const std::string& title,
                                        const std::string& subtitle, PinKind kind) {
  auto pin = std::make_shared<TaxiPin>(latitude, longitude, kind);
  pin->setTitle(title);
  pin->setSubtitle(subtitle);
  // Records the kind of the newest pin; didDeselectAnnotationView acts only while that is the
  // confirm pin, not after results were added.
  whichImage = kind;
  if (kind == PinKind::ToConfirm) toConfirm = pin;
  if (GMapView) GMapView->addAnnotation(pin);
}

void BestTrickCarViewController::removeAllPins() {
  // Set around the removal so that deselect callbacks fired by clearing the map do not clear it
  // again.
  clearing_ = true;
  clearMapAnnotations();
  clearing_ = false;
}

std::optional<BestTrickCarViewController::PinKind> BestTrickCarViewController::kindOf(
    const platform::map::Annotation& annotation) const {
  if (auto* pin = dynamic_cast<const TaxiPin*>(&annotation)) return pin->kind;
  return std::nullopt;
}

std::shared_ptr<platform::map::AnnotationView> BestTrickCarViewController::viewForAnnotation(
    platform::map::MapView&, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // Annotations that are not TaxiPin, or a null one, get no view from here.
  const auto kind = annotation ? kindOf(*annotation) : std::nullopt;
  if (!kind) return nullptr;
  auto pinView = std::make_shared<platform::map::AnnotationView>(annotation, kCarParkPinIdentifier);
  pinView->setCanShowCallout(true);
  switch (*kind) {
    case PinKind::Me:
    case PinKind::TaxiPoint:
      pinView->setImage(platform::render::imageNamed(*kind == PinKind::Me ? "pin_red" : "taxipoint"));
      pinView->setCenterOffset({0, 20});
      break;
    case PinKind::ToConfirm:
      dressPickPin(*pinView);
      // Usable only while it is the confirm pin now on the map.
      if (annotation == toConfirm) confirmNotAdded = false;
      break;
  }
  return pinView;
}

void BestTrickCarViewController::didSelectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) {
  // Only the confirm pin starts a query, once; any other pin just shows its callout, whole.
  if (confirmNotAdded || !toConfirm || view.annotation() != toConfirm) {
    revealCallout(view);
    return;
  }
  // The confirm pin is removed under clearing_, so the deselect this may fire leaves the map
  // alone.
  clearing_ = true;
  if (GMapView) GMapView->removeAnnotation(toConfirm);
  clearing_ = false;
  toConfirm.reset();
  m_pProgressHUD->show(this->view());
  askBestCar();
  // Set after askBestCar, so a second tap does nothing until a new confirm pin has been drawn.
  confirmNotAdded = true;
}

void BestTrickCarViewController::didDeselectAnnotationView(platform::map::MapView&, platform::map::AnnotationView&) {
  // Tapping away from a confirm pin that was the newest pin clears the map; during removals, or
  // once results are shown, deselecting does nothing.
  if (clearing_ || whichImage != PinKind::ToConfirm) return;
  removeAllPins();
  toConfirm.reset();
}

// ---- the query ----

void BestTrickCarViewController::askBestCar() {
  removeAllPins();
  // "{:f}" writes six decimals, so 31.2304 becomes "31.230400".
  const Record parameters = {{"geoLat", fmt::format("{:f}", myGPS.latitude)},
                             {"geoLon", fmt::format("{:f}", myGPS.longitude)}};
  m_pProgressHUD->show(view());
  // The number ties the reply to this query. asked is a copy, so a tap that changes myGPS before
  // the reply does not move where the point's pin goes.
  const long number = query_.next();
  const Coordinate asked = myGPS;
  std::weak_ptr<BestTrickCarViewController> weak = sharedAs<BestTrickCarViewController>();
  Account::postRequestInfo(parameters, appConfig().getBestCarQuery(),
                           [weak, number, asked](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(number, asked, reply, error);
                           });
}

void BestTrickCarViewController::handleReply(long number, Coordinate asked, const Record& reply,
                                             const platform::net::Error& error) {
  // Replies to older or dropped queries are ignored entirely, the progress indicator included.
  if (!query_.isLatest(number)) return;
  hideProgress();
  const auto outcome = ReplyOutcome::of(reply, error);
  // A cancelled request and a network failure show the same text.
  const auto failed = ReplyShow::run([this] { showTextOnly(AlertText::key(Account::kNetworkFailureText)); });
  // A place without taxi figures: the point asked about stays marked, and
  // the server's reason stays until the user has read it.
  const auto refused = ReplyShow::run([this, asked, &outcome] {
    addPin(asked.latitude, asked.longitude, localized("Selected Position"), "", PinKind::Me);
    ExamplesOfobjects::showMessageAlert(AlertText::fromServer(outcome.message));
  });
  // The point and the taxi pins go on the map only when showReply returns true.
  if (!showReply(outcome, nullptr, {.cancelled = failed, .failed = failed, .lapsed = refused, .refused = refused}))
    return;
  addPin(asked.latitude, asked.longitude, localized("Selected Position"), "", PinKind::Me);
  // Each taxi point's score and distance texts are appended to localized captions in its pin's
  // title and subtitle.
  for (const auto& point : driving::taxiPointsOf(reply))
    addPin(point.latitude, point.longitude, localized("Taxi availability index") + point.score,
           localized("Walking distance ") + point.distance + localized("meters"), PinKind::TaxiPoint);
}
