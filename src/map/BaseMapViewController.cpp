#include "src/map/BaseMapViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/map/MapValues.h"
#include "src/map/NaviRoute.h"

using platform::base::Rect;

BaseMapViewController::BaseMapViewController(std::string interfaceFile) : PathPlanningOfMap(std::move(interfaceFile)) {}

// Our map views keep no tiles for their last rect, so nothing is reset on the way out.
BaseMapViewController::~BaseMapViewController() = default;

// ---- loading ----

void BaseMapViewController::viewDidLoad() {
  PathPlanningOfMap::viewDidLoad();
  zoomLevel = kInitialZoomLevel;
  isFirstAppear = true;
  initBaseNavigationBar();
  initMapView();
}

void BaseMapViewController::initBaseNavigationBar() {
  std::weak_ptr<BaseMapViewController> weak = sharedAs<BaseMapViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->returnAction();
  }));
}

void BaseMapViewController::returnAction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void BaseMapViewController::initMapView() {
  GMapView = std::make_shared<platform::map::MapView>(view()->bounds());
  GMapView->setZoomLevel(zoomLevel);
  GMapView->setRotateEnabled(false);
  GMapView->setRotateCameraEnabled(false);
  view()->addSubview(GMapView);
  PathGMapView = GMapView;
}

void BaseMapViewController::setMapFrame(const Rect& frame) {
  if (GMapView) GMapView->setFrame(frame);
  zoomMapBtn();
}

std::shared_ptr<platform::ui::Button> BaseMapViewController::addLocateButton(std::function<void()> action,
                                                                             double fromBottom) {
  const double height = platform::ui::Application::shared().screenSize().height;
  auto button = CustommButton::create();
  button->setFrame({8, height - fromBottom, 45, 45});
  button->setBackgroundImage(platform::render::imageNamed("showme"));
  button->addTarget(
      weak_from_this(), [action = std::move(action)](platform::ui::Control&, const platform::ui::Event*) { action(); },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(button);
  mapControls_.push_back(button);
  return button;
}

void BaseMapViewController::zoomMapBtn() {
  const auto screen = platform::ui::Application::shared().screenSize();
  const double top = 64;  // status and navigation bars
  std::weak_ptr<BaseMapViewController> weak = sharedAs<BaseMapViewController>();
  auto button = [&](Rect frame, const char* image, void (BaseMapViewController::*action)()) {
    auto b = CustommButton::create();
    b->setFrame(frame);
    b->setBackgroundImage(platform::render::imageNamed(image));
    b->addTarget(
        weak,
        [weak, action](platform::ui::Control&, const platform::ui::Event*) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        platform::ui::ControlEvent::TouchUpInside);
    view()->addSubview(b);
    mapControls_.push_back(b);
    return b;
  };
  auto zoomIn =
      button({screen.width - 55, screen.height - top - 110, 52, 52}, "map_big", &BaseMapViewController::enlargeMapView);
  auto line = std::make_shared<platform::ui::Label>();
  line->setFrame({screen.width - 55, zoomIn->frame().maxY(), 52, 1});
  line->setBackgroundColor(platform::base::Color::lightGray());
  view()->addSubview(line);
  button({screen.width - 55, screen.height - top - 57, 52, 52}, "map_small", &BaseMapViewController::narroweMapView);
}

void BaseMapViewController::enlargeMapView() {
  if (!GMapView) return;
  zoomLevel = GMapView->zoomLevel();
  if (zoomLevel >= GMapView->maxZoomLevel()) return;
  zoomLevel += 1;
  const auto pivot = GMapView->convertCoordinate(GMapView->centerCoordinate(), GMapView.get());
  GMapView->setZoomLevel(zoomLevel, pivot, true);
}

void BaseMapViewController::narroweMapView() {
  if (!GMapView) return;
  zoomLevel = GMapView->zoomLevel();
  if (zoomLevel <= GMapView->minZoomLevel()) return;
  zoomLevel -= 1;
  GMapView->setZoomLevel(zoomLevel);
}

void BaseMapViewController::controlMapLocation(double latitude, double longitude) {
  if (!GMapView) return;
  auto region = platform::map::regionFromDistances({latitude, longitude}, 10000, 10000);
  GMapView->setRegion(GMapView->regionThatFits(region), true);
}

// ---- fitting routes ----

Rect BaseMapViewController::visibleMapArea() {
  if (!GMapView) return {};
  Rect seen = GMapView->bounds();
  if (!isViewLoaded()) return seen;
  // A map laid out before the screen took its place below the bars reaches past its view.
  seen = seen.intersection(GMapView->convertFrom(view()->bounds(), view().get()));
  for (const auto& weak : mapControls_) {
    auto control = weak.lock();
    if (!control || control->isHidden() || control->alpha() <= 0 || control->superview() != view()) continue;
    const Rect covered = GMapView->convertFrom(control->bounds(), control.get()).intersection(seen);
    if (covered.isEmpty()) continue;
    const double fromLeft = covered.maxX() - seen.minX(), fromRight = seen.maxX() - covered.minX();
    const double fromTop = covered.maxY() - seen.minY(), fromBottom = seen.maxY() - covered.minY();
    const double across = std::min(fromLeft, fromRight) * seen.height();
    const double down = std::min(fromTop, fromBottom) * seen.width();
    if (across <= down) {
      if (fromLeft <= fromRight)
        seen = {covered.maxX(), seen.y(), seen.maxX() - covered.maxX(), seen.height()};
      else
        seen = {seen.x(), seen.y(), covered.minX() - seen.minX(), seen.height()};
    } else if (fromTop <= fromBottom) {
      seen = {seen.x(), covered.maxY(), seen.width(), seen.maxY() - covered.maxY()};
    } else {
      seen = {seen.x(), seen.y(), seen.width(), covered.minY() - seen.minY()};
    }
  }
  return seen;
}

platform::base::EdgeInsets BaseMapViewController::routeFitPadding() {
  auto padding = PathPlanningOfMap::routeFitPadding();
  if (!GMapView) return padding;
  const Rect map = GMapView->bounds(), seen = visibleMapArea();
  if (seen.isEmpty()) return padding;
  padding.top += seen.minY() - map.minY();
  padding.left += seen.minX() - map.minX();
  padding.bottom += map.maxY() - seen.maxY();
  padding.right += map.maxX() - seen.maxX();
  return padding;
}

// ---- the app's name and scheme ----

namespace {

platform::base::Record bundleInfo() {
  if (auto file = UICustommFile::getBundleFilePath("Info", "plist"))
    if (auto info = platform::store::readPlist(*file); info && info->is_object()) return *info;
  return platform::base::Record::object();
}

}  // namespace

std::string BaseMapViewController::getApplicationName() { return AppBundleInfo::fromRecord(bundleInfo()).name; }

std::optional<std::string> BaseMapViewController::getApplicationScheme() {
  return AppBundleInfo::fromRecord(bundleInfo()).scheme;
}

// ---- appearing ----

void BaseMapViewController::viewWillAppear(bool animated) {
  PathPlanningOfMap::viewWillAppear(animated);
  if (GMapView) {
    GMapView->setDelegate(std::static_pointer_cast<platform::map::MapViewDelegate>(sharedAs<BaseMapViewController>()));
    if (isFirstAppear) {
      GMapView->setShowsUserLocation(true);
      GMapView->setUserTrackingMode(platform::map::UserTrackingMode::Follow);
    }
  }
  isFirstAppear = true;
}

void BaseMapViewController::viewWillDisappear(bool animated) {
  PathPlanningOfMap::viewWillDisappear(animated);
  if (isFirstAppear) clearMapView();
}

// ---- clearing ----

void BaseMapViewController::clearMapView() {
  if (!GMapView) return;
  GMapView->setShowsUserLocation(false);
  clearMapAnnotations();
  GMapView->setDelegate({});
}

void BaseMapViewController::clearMapAnnotations() {
  if (GMapView) GMapView->removeAllAnnotations();
}

void BaseMapViewController::clearMapOverlays() {
  if (GMapView) GMapView->removeOverlays(GMapView->overlays());
  clearRoute();
}

void BaseMapViewController::clearnMapAll() {
  clearMapAnnotations();
  clearMapOverlays();
}

// ---- styles ----

std::shared_ptr<platform::map::OverlayView> BaseMapViewController::viewForOverlay(
    platform::map::MapView&, const std::shared_ptr<platform::map::Overlay>& overlay) {
  auto lineView = [](std::shared_ptr<platform::map::Overlay> line, double width, platform::base::Color color) {
    auto view = std::make_shared<platform::map::PolylineView>(std::move(line));
    view->setLineWidth(width);
    view->setStrokeColor(color);
    return view;
  };
  if (auto dash = std::dynamic_pointer_cast<LineDashPolyline>(overlay))
    return lineView(dash->polyline, 7.0, platform::base::Color::blue());  // 7.0 as it has always been drawn
  if (auto piece = std::dynamic_pointer_cast<NaviPolyline>(overlay)) {
    platform::base::Color color = platform::base::Color::blue();
    if (naviRoute) color = piece->type == 1 ? naviRoute->walkingColor : naviRoute->routeColor;
    return lineView(piece->polyline, 3.0, color);
  }
  if (std::dynamic_pointer_cast<platform::map::Polyline>(overlay))
    return lineView(overlay, 3.0, platform::base::Color::blue());
  return nullptr;
}

std::shared_ptr<platform::map::AnnotationView> BaseMapViewController::routePinView(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  auto view = mapView.dequeueReusableAnnotationView(kRoutePinIdentifier);
  if (view)
    view->setAnnotation(annotation);
  else
    view = std::make_shared<platform::map::AnnotationView>(annotation, kRoutePinIdentifier);
  return view;
}

std::shared_ptr<platform::map::AnnotationView> BaseMapViewController::RestmapView(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  if (!std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) return nullptr;
  auto view = routePinView(mapView, annotation);
  view->setCanShowCallout(true);
  const char* image = nullptr;
  if (auto step = std::dynamic_pointer_cast<NaviAnnotation>(annotation)) {
    static constexpr const char* kStepImages[] = {"car", "man", "bus", "T_walkbike"};
    if (step->type >= 0 && step->type <= 3) image = kStepImages[step->type];
  } else if (auto end = std::dynamic_pointer_cast<OriginAnnotation>(annotation)) {
    if (end->type == 3)
      image = "T_walkbike";
    else if (end->title() == platform::ui::localized("Start"))
      image = "startPoint";
    else if (end->title() == platform::ui::localized("End"))
      image = "endPoint";
  }
  if (image) view->setImage(platform::render::imageNamed(image));
  return view;
}
