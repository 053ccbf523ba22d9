#pragma once
// The base of the screens with a map: a full-screen map view at zoom 16
// without rotation, showing the user's position in follow mode each time the
// screen is about to show, two zoom buttons on the right edge, the back
// item, a 10 km region about a point, and the styles of route drawing
// (overlay views, route pin images).
//
// isFirstAppear: while set, appearing turns the user's position and follow
// mode on and disappearing takes the position, every annotation and the map
// delegate off. A screen clears it before it opens a page over itself to
// keep its pins; viewWillAppear sets it again at its end. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/map/map_view.h"
#include "src/map/PathPlanningOfMap.h"

namespace platform::ui {
class Button;
}

class BaseMapViewController : public PathPlanningOfMap, public platform::map::MapViewDelegate {
 public:
  static constexpr const char* kRoutePinIdentifier = "RoutePlanningCellIdentifier";
  static constexpr double kInitialZoomLevel = 16;

  explicit BaseMapViewController(std::string interfaceFile = "");
  ~BaseMapViewController() override;
  std::string className() const override { return "BaseMapViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initBaseNavigationBar();
  // Pops the screen, animated.
  virtual void returnAction();
  void hookAction() {}
  void initMapView();
  // The map's frame, then a new set of zoom buttons.
  void setMapFrame(const platform::base::Rect& frame);
  void zoomMapBtn();
  // The locate-me button at the bottom left ("showme", 45 x 45, its top
  // fromBottom points above the screen's bottom) sending action.
  std::shared_ptr<platform::ui::Button> addLocateButton(std::function<void()> action, double fromBottom = 130);
  void enlargeMapView();
  void narroweMapView();
  // A region of 10,000 m by 10,000 m about the point, fitted to the map, animated.
  void controlMapLocation(double latitude, double longitude);

  // What the bundle's Info.plist says of the app. Its name as the phone shows
  // it: the display name, else the bundle name ("" when it names neither).
  static std::string getApplicationName();
  // The first URL scheme of the URL type named after the bundle identifier
  // (the scheme that opens this app), or nothing.
  static std::optional<std::string> getApplicationScheme();

  void clearMapView();
  void clearMapAnnotations();
  void clearMapOverlays();
  void clearnMapAll();

  // The view of a route pin (Start, End and step pins), reused by
  // kRoutePinIdentifier; null for annotations that are not point annotations.
  std::shared_ptr<platform::map::AnnotationView> RestmapView(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation);

  // The image of a route pin (Start, End, a step): null for other annotations
  // and for steps of a type without one.
  static const char* routePinImage(const platform::map::Annotation& annotation);

  // A view from the reuse queue under kRoutePinIdentifier bound to the annotation, or a new one.
  static std::shared_ptr<platform::map::AnnotationView> routePinView(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation);

  // The part of the map view the user sees, in the map view's points: within
  // the screen's view (a map laid out at load from the whole screen reaches
  // below it) and clear of what the screen lays over its map (bands, panels,
  // buttons; not the passing "Please wait..." overlay). Each covering view
  // takes a strip off the edge of the part where it costs the least area.
  platform::base::Rect visibleMapArea();
  // Fits the lines, the pins and the card left open over the route
  // (routeCallout), as far as each one's drawing reaches, into the part of
  // the map the user sees; the card first stands where it covers neither the
  // line nor the pins (placeCard).
  void fitRoute(const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                const std::vector<std::shared_ptr<platform::map::Annotation>>& pins) override;
  // How far the drawing of a pin reaches out from its point: the view the map
  // shows for it now, else the route pin's image; nothing when not known.
  virtual std::optional<platform::base::EdgeInsets> pinReach(const platform::map::Annotation& annotation);
  // The anchor of a callout card that stays open over a route drawn after it
  // (none here).
  virtual std::shared_ptr<platform::map::Annotation> routeCallout() const { return nullptr; }
  // Stands the card open over a route clear of the pins on its point and of
  // the line and the other pins: above it, below it, or moved sideways; but
  // never where the map must zoom far out to show it beside the route (it
  // then covers some of the route rather than shrink it to a speck).
  // others: what the fit shows besides the card, with its padding.
  void placeCard(const platform::map::Annotation& card,
                 const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                 const std::vector<std::shared_ptr<platform::map::Annotation>>& pins,
                 const std::vector<platform::map::PointReach>& others, const platform::base::EdgeInsets& padding);
  // Moves the map, animated, just so far that the view's callout and the pin
  // show whole in the part of the map the user sees.
  void revealCallout(platform::map::AnnotationView& view);
  // The same for the view itself (a pin that carries its own bubble).
  void revealAnnotationView(platform::map::AnnotationView& view);
  // The same for a rect in the map view's points.
  void revealMapRect(const platform::base::Rect& shown);

  // ---- map delegate ----
  std::shared_ptr<platform::map::OverlayView> viewForOverlay(
      platform::map::MapView&, const std::shared_ptr<platform::map::Overlay>& overlay) override;

  bool isFirstAppear = true;
  void setIsFirstAppear(bool value) { isFirstAppear = value; }
  std::shared_ptr<platform::map::MapView> GMapView;
  double zoomLevel = kInitialZoomLevel;
};
