/*
 * Runs the "Show in Map" screen. The request given to setM_pMapSearchMsgDic is kept in request_
 * and read again by showUpUp each time viewWillAppear runs. viewDidLoad sets up the page, the
 * title and "Home" button, and a locate button, and starts with the user's location hidden.
 * showUpUp either passes the request to the base's line search or reads the plan record from it
 * and asks the base to present the chosen course. Bus stop pins get the "bus" image, and their
 * reach comes from that image until the map has made their views.
 */
#include "src/map/BusinMap.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/map/search_records.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/POIAnnotation.h"

using platform::base::Record;

// Starts as an empty object, so request_ always points at a record before any request is set.
BusinMap::BusinMap() : request_(std::make_unique<Record>(Record::object())) {}

BusinMap::~BusinMap() = default;

// A request that is not an object is stored as an empty object, so later key lookups always read
// an object.
void BusinMap::setM_pMapSearchMsgDic(const Record& request) {
  *request_ = request.is_object() ? request : Record::object();
}

// ---- loading ----

void BusinMap::viewDidLoad() {
  BaseMapViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setMapFrame(view()->bounds());
  initNav();
  initWaitting();
  addShowMyLocation();
  // The location starts hidden; the locate button's showMeMe is what turns it on.
  if (GMapView) GMapView->setShowsUserLocation(false);
}

void BusinMap::initNav() {
  setTitle(platform::ui::localized("Show in Map"));
  // A weak pointer, so the button's closure does not keep the screen alive after it leaves the
  // stack.
  std::weak_ptr<BusinMap> weak = sharedAs<BusinMap>();
  navigationItem().setRightBarButtonItem(CustomView::rightBarButton(weak, platform::ui::localized("Home"),
                                                                    platform::base::Color::white(), nullptr, [weak] {
                                                                      if (auto self = weak.lock()) self->backMainhome();
                                                                    }));
}

void BusinMap::backMainhome() {
  // The whole way back to the home grid in one step.
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void BusinMap::initWaitting() {}

void BusinMap::addShowMyLocation() {
  std::weak_ptr<BusinMap> weak = sharedAs<BusinMap>();
  addLocateButton([weak] {
    if (auto self = weak.lock()) self->showMeMe();
  });
}

void BusinMap::showMeMe() {
  if (GMapView) GMapView->setShowsUserLocation(true);
}

// ---- appearing ----

void BusinMap::viewWillAppear(bool animated) {
  BaseMapViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  showUpUp();
}

void BusinMap::showUpUp() {
  const std::string method = platform::base::textOf(*request_, "method");
  // initUI runs on every appearance, before the method is checked, including for methods that draw
  // nothing.
  initUI(view());
  if (method == "route") {
    setM_pKeyWordsDic(*request_);
    searchLineByKey();
    return;
  }
  // Any method other than the three leaves the screen with only what initUI set up.
  if (method != "searchbus" && method != "searchdrive") return;
  m_pProgressHUD->show(view());
  startCoordinate = m_pStartPoi.location;
  destinationCoordinate = m_pEndPoi.location;
  // "selectoption" is read in base 10 with "0" when absent: "2" gives course 2, and text with no
  // leading digits gives 0.
  currentCourse = int(std::strtol(platform::base::textOf(*request_, "selectoption", "0").c_str(), nullptr, 10));
  // The previous appearance's route is cleared before the new one is read, so it does not stay
  // drawn under the new one.
  clearRoute();
  // A request without "MapPlanResult" leaves route null.
  route = request_->contains("MapPlanResult") ? platform::map::routeOfRecord((*request_)["MapPlanResult"]) : nullptr;
  routePlanningType = method == "searchbus" ? kTransitPlans : kDriveDrawn;
  // When the course cannot be presented the alert shows, and nothing is drawn for it.
  if (!presentCurrentCourse()) ExamplesOfobjects::showMessageAlert(AlertText::key(kRouteFailedText));
  // Reached on both outcomes of presentCurrentCourse, so the HUD shown above is always hidden
  // again.
  m_pProgressHUD->hide();
}

namespace {
constexpr const char* kStopImage = "bus";
}  // namespace

std::optional<platform::base::EdgeInsets> BusinMap::pinReach(const platform::map::Annotation& annotation) {
  const bool stop = dynamic_cast<const BusStopAnnotation*>(&annotation) != nullptr;
  // Annotations that are not bus stops, and stops whose view the map has already made, use the
  // base's reach.
  if (!stop || (GMapView && GMapView->viewForAnnotation(&annotation)))
    return BaseMapViewController::pinReach(annotation);
  auto image = platform::render::imageNamed(kStopImage);
  // Without the stop image there is no reach to give.
  if (!image) return std::nullopt;
  // Its view stands centred on the stop.
  const double x = image->size().width / 2, y = image->size().height / 2;
  // A 24 × 30 image gives insets of 15 at top and bottom and 12 at left and right.
  return platform::base::EdgeInsets{y, x, y, x};
}

std::shared_ptr<platform::map::AnnotationView> BusinMap::viewForAnnotation(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  // Point annotations take the base's view; anything that is neither a point nor a bus stop gets
  // no view.
  if (std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) return RestmapView(mapView, annotation);
  if (!std::dynamic_pointer_cast<BusStopAnnotation>(annotation)) return nullptr;
  auto view = routePinView(mapView, annotation);
  view->setImage(platform::render::imageNamed(kStopImage));
  view->setCanShowCallout(true);
  return view;
}
