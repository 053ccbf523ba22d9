#include "src/map/BaseMapViewController.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/map/CallOutAnnotationVifew.h"
#include "src/map/MapValues.h"
#include "src/map/NaviRoute.h"

using platform::base::EdgeInsets;
using platform::base::Point;
using platform::base::Rect;

namespace {

// The room left between what a route fit shows and the edges of the part of the map seen.
constexpr double kFitMargin = 8;
// How far the widest route line (a connector) reaches out from its points.
constexpr double kLineReach = 4;
// The Start and End flags are drops whose tip, this far above the image's
// lower edge, marks the point; the other route pins are round and centred on it.
constexpr double kDropTipAboveBottom = 3.7;

// Where a route pin of this image stands from its point.
Point routePinOffset(const std::string& image, double height) {
  if (image == "startPoint" || image == "endPoint") return {0, kDropTipAboveBottom - height / 2};
  return {0, 0};
}

// The room left between a card over a route and the pins on its own point.
constexpr double kCardGap = 2;
// How much smaller than at best the card may make the route when it stands clear of it.
constexpr double kCardZoomOut = 2;

// The points of a drawn line, whatever kind of overlay carries it.
const std::vector<platform::map::MapPoint>* linePoints(const platform::map::Overlay& overlay) {
  if (auto* piece = dynamic_cast<const NaviPolyline*>(&overlay))
    return piece->polyline ? &piece->polyline->points() : nullptr;
  if (auto* dash = dynamic_cast<const LineDashPolyline*>(&overlay))
    return dash->polyline ? &dash->polyline->points() : nullptr;
  if (auto* line = dynamic_cast<const platform::map::Polyline*>(&overlay)) return &line->points();
  return nullptr;
}

// Whether the segment a-b passes through the rect (Liang-Barsky clipping).
bool segmentMeets(Point a, Point b, const Rect& r) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - r.minX(), r.maxX() - a.x, a.y - r.minY(), r.maxY() - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

bool samePlace(platform::map::Coordinate a, platform::map::Coordinate b) {
  return std::abs(a.latitude - b.latitude) < 1e-6 && std::abs(a.longitude - b.longitude) < 1e-6;
}

// How far a pin view of this size reaches out from its point, its centre standing off the point by offset.
EdgeInsets reachOf(platform::base::Size size, Point offset) {
  return {size.height / 2 - offset.y, size.width / 2 - offset.x, size.height / 2 + offset.y, size.width / 2 + offset.x};
}

// The parts of a view drawn over what lies below it, in window points: the
// whole view when it has a background of its own or is a control, a text or
// a picture, else the drawn parts of its subviews. The "Please wait..."
// overlay passes and counts for nothing.
void drawnParts(const platform::ui::View& view, std::vector<Rect>& parts) {
  if (view.isHidden() || view.alpha() <= 0.01 || view.isKindOf<platform::ui::ProgressHUD>()) return;
  const bool opaque = !view.backgroundColor().isClear() || view.isKindOf<platform::ui::Control>() ||
                      view.isKindOf<platform::ui::Label>() || view.isKindOf<platform::ui::ImageView>();
  if (opaque) {
    parts.push_back(view.convert(view.bounds(), nullptr));
    return;
  }
  for (const auto& sub : view.subviews()) drawnParts(*sub, parts);
}

}  // namespace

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
  std::vector<Rect> covers;
  bool aboveMap = false;
  for (const auto& sub : view()->subviews()) {
    if (aboveMap) drawnParts(*sub, covers);
    aboveMap = aboveMap || sub == GMapView;
  }
  for (const Rect& cover : covers) {
    const Rect covered = GMapView->convertFrom(cover, nullptr).intersection(seen);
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

void BaseMapViewController::fitRoute(const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                                     const std::vector<std::shared_ptr<platform::map::Annotation>>& pins) {
  if (!GMapView) return;
  std::vector<platform::map::PointReach> points;
  const EdgeInsets lineReach{kLineReach, kLineReach, kLineReach, kLineReach};
  for (const auto& line : lines) {
    if (!line) continue;
    const auto r = line->boundingMapRect();
    for (const platform::map::MapPoint corner :
         {r.origin, platform::map::MapPoint{r.maxX(), r.minY()}, platform::map::MapPoint{r.minX(), r.maxY()},
          platform::map::MapPoint{r.maxX(), r.maxY()}})
      points.push_back({corner, lineReach});
  }
  for (const auto& pin : pins)
    if (auto reach = pin ? pinReach(*pin) : std::nullopt)
      points.push_back({platform::map::mapPointForCoordinate(pin->coordinate()), *reach});
  const Rect map = GMapView->bounds(), seen = visibleMapArea();
  EdgeInsets padding{kFitMargin, kFitMargin, kFitMargin, kFitMargin};
  if (!seen.isEmpty()) {
    padding.top += seen.minY() - map.minY();
    padding.left += seen.minX() - map.minX();
    padding.bottom += map.maxY() - seen.maxY();
    padding.right += map.maxX() - seen.maxX();
  }
  if (auto card = routeCallout()) {
    placeCard(*card, lines, pins, points, padding);
    if (auto reach = pinReach(*card))
      points.push_back({platform::map::mapPointForCoordinate(card->coordinate()), *reach});
  }
  if (points.empty()) return;
  GMapView->setVisibleMapRect(GMapView->mapRectThatFits(points, padding), {}, true);
}

// The card stands off the pins on its point (its place's pin, the End flag),
// where the route's line and the other pins keep clear of it when the map
// fits them all: above, as it opened, else below, else moved sideways with
// its pointer still on its point. The route is fitted afterwards with the
// card where it stands.
void BaseMapViewController::placeCard(const platform::map::Annotation& card,
                                      const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                                      const std::vector<std::shared_ptr<platform::map::Annotation>>& pins,
                                      const std::vector<platform::map::PointReach>& others, const EdgeInsets& padding) {
  auto bubble = std::dynamic_pointer_cast<CallOutAnnotationVifew>(GMapView->viewForAnnotation(&card));
  if (!bubble) return;
  double up = 0, down = 0;
  for (const auto& other : GMapView->annotations()) {
    if (other.get() == &card || !samePlace(other->coordinate(), card.coordinate())) continue;
    if (auto reach = pinReach(*other)) {
      up = std::max(up, reach->top);
      down = std::max(down, reach->bottom);
    }
  }
  const Rect map = GMapView->bounds();
  struct Stand {
    bool below;
    double shift;
  };
  auto stand = [&](const Stand& how) { bubble->standClear((how.below ? down : up) + kCardGap, how.below, how.shift); };
  // How many of the line's segments and the other pins a card standing so
  // covers once the map fits it with everything else (others), and the map
  // points per screen point of that fit (the larger, the smaller the route).
  struct Outcome {
    int covered = 0;
    double perPoint = HUGE_VAL;
  };
  auto outcome = [&](const Stand& how) {
    stand(how);
    auto all = others;
    const auto anchor = platform::map::mapPointForCoordinate(card.coordinate());
    all.push_back({anchor, reachOf(bubble->bounds().size, bubble->centerOffset())});
    const auto rect = GMapView->mapRectThatFits(all, padding);
    if (rect.size.width <= 0 || map.width() <= 0) return Outcome{};
    const double perPoint = rect.size.width / map.width();
    auto at = [&](platform::map::MapPoint p) {
      return Point{(p.x - rect.origin.x) / perPoint, (p.y - rect.origin.y) / perPoint};
    };
    const Point tip = at(anchor);
    const auto size = bubble->bounds().size;
    const Rect body{tip.x + bubble->centerOffset().x - size.width / 2,
                    tip.y + bubble->centerOffset().y - size.height / 2, size.width, size.height};
    int count = 0;
    const Rect wide = body.insetBy(-kLineReach, -kLineReach);
    for (const auto& line : lines)
      if (const auto* path = line ? linePoints(*line) : nullptr)
        for (size_t i = 1; i < path->size(); ++i) count += segmentMeets(at((*path)[i - 1]), at((*path)[i]), wide);
    for (const auto& pin : pins) {
      if (!pin || samePlace(pin->coordinate(), card.coordinate())) continue;
      if (auto reach = pinReach(*pin)) {
        const Point p = at(platform::map::mapPointForCoordinate(pin->coordinate()));
        count += Rect{p.x - reach->left, p.y - reach->top, reach->left + reach->right, reach->top + reach->bottom}
                     .intersects(body);
      }
    }
    return Outcome{count, perPoint};
  };
  // Above, then below, then moved sideways ever further. A card nearly as
  // wide as the map fits beside the route only when the map zooms far out,
  // leaving the route a speck: only stands whose fit shows the route at least
  // half as large as the best stand does are taken; of those the first that
  // covers nothing, else the one covering least.
  std::vector<Stand> stands = {{false, 0}, {true, 0}};
  for (const double part : {1.0 / 3, 2.0 / 3, 1.0})
    for (const double side : {-1.0, 1.0})
      for (const bool below : {false, true}) stands.push_back({below, side * part * bubble->maxShift()});
  std::vector<Outcome> outcomes;
  double finest = HUGE_VAL;
  for (const auto& how : stands) {
    outcomes.push_back(outcome(how));
    finest = std::min(finest, outcomes.back().perPoint);
  }
  Stand best = stands.front();
  int fewest = -1;
  for (size_t i = 0; i < stands.size(); ++i) {
    if (outcomes[i].perPoint > kCardZoomOut * finest) continue;
    if (fewest < 0 || outcomes[i].covered < fewest) {
      fewest = outcomes[i].covered;
      best = stands[i];
    }
    if (fewest == 0) break;
  }
  stand(best);
}

std::optional<EdgeInsets> BaseMapViewController::pinReach(const platform::map::Annotation& annotation) {
  // The map stands a view with its centre at the point moved by the view's centre offset.
  if (auto view = GMapView ? GMapView->viewForAnnotation(&annotation) : nullptr)
    return reachOf(view->bounds().size, view->centerOffset());
  const char* name = routePinImage(annotation);
  auto image = name ? platform::render::imageNamed(name) : nullptr;
  if (!image) return std::nullopt;
  return reachOf(image->size(), routePinOffset(name, image->size().height));
}

void BaseMapViewController::revealCallout(platform::map::AnnotationView& view) {
  const auto callout = view.calloutView();
  if (!GMapView || !callout) return;
  const Rect pin = view.convert(view.bounds(), GMapView.get());
  const Rect bubble = callout->convert(callout->bounds(), GMapView.get());
  const double left = std::min(pin.minX(), bubble.minX()), right = std::max(pin.maxX(), bubble.maxX());
  const double top = std::min(pin.minY(), bubble.minY()), bottom = std::max(pin.maxY(), bubble.maxY());
  revealMapRect({left, top, right - left, bottom - top});
}

void BaseMapViewController::revealAnnotationView(platform::map::AnnotationView& view) {
  if (GMapView) revealMapRect(view.convert(view.bounds(), GMapView.get()));
}

void BaseMapViewController::revealMapRect(const Rect& shown) {
  const double left = shown.minX(), right = shown.maxX(), top = shown.minY(), bottom = shown.maxY();
  const Rect seen = visibleMapArea().insetBy(kFitMargin, kFitMargin);
  // The least move that brings both edges in; the left and top ones win when it is larger than the part seen.
  auto shift = [](double low, double high, double from, double to) {
    double by = high > to ? high - to : 0;
    if (low - by < from) by = low - from;
    return by;
  };
  const double dx = shift(left, right, seen.minX(), seen.maxX());
  const double dy = shift(top, bottom, seen.minY(), seen.maxY());
  if (dx == 0 && dy == 0) return;
  const auto bounds = GMapView->bounds();
  GMapView->setCenterCoordinate(GMapView->convertPoint({bounds.midX() + dx, bounds.midY() + dy}, GMapView.get()), true);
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
  if (view) {
    view->setAnnotation(annotation);
    // Centred until its maker says otherwise: it may have been a flag.
    view->setCenterOffset({0, 0});
  } else {
    view = std::make_shared<platform::map::AnnotationView>(annotation, kRoutePinIdentifier);
  }
  return view;
}

const char* BaseMapViewController::routePinImage(const platform::map::Annotation& annotation) {
  if (auto step = dynamic_cast<const NaviAnnotation*>(&annotation)) {
    static constexpr const char* kStepImages[] = {"car", "man", "bus", "T_walkbike"};
    return step->type >= 0 && step->type <= 3 ? kStepImages[step->type] : nullptr;
  }
  if (auto end = dynamic_cast<const OriginAnnotation*>(&annotation)) {
    if (end->type == 3) return "T_walkbike";
    if (end->title() == platform::ui::localized("Start")) return "startPoint";
    if (end->title() == platform::ui::localized("End")) return "endPoint";
  }
  return nullptr;
}

std::shared_ptr<platform::map::AnnotationView> BaseMapViewController::RestmapView(
    platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) {
  if (!std::dynamic_pointer_cast<platform::map::PointAnnotation>(annotation)) return nullptr;
  auto view = routePinView(mapView, annotation);
  view->setCanShowCallout(true);
  if (const char* name = routePinImage(*annotation)) {
    auto image = platform::render::imageNamed(name);
    view->setImage(image);
    view->setCenterOffset(routePinOffset(name, image ? image->size().height : 0));
  }
  return view;
}
