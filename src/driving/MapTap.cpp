/*
 * Adds a tap to a map view that reports the tapped point as a map coordinate, and dresses the pin
 * that marks a picked point. The recogniser's delegate filter turns away touches that land on
 * controls or pins and lets the tap run alongside the map's other recognisers. The tap's action
 * holds the filter strongly and the map only weakly, and it converts the touch point into a
 * coordinate before calling the handler.
 */
#include "src/driving/MapTap.h"

#include "platform/map/annotation.h"
#include "platform/map/map_view.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/tap_gesture_recognizer.h"

namespace {

class MapTapFilter : public platform::ui::GestureRecognizerDelegate {
 public:
  bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&,
                                           const platform::ui::Touch& touch) override {
    // Walks from the touched view up through its superviews, so a control or annotation view
    // anywhere above the touch also refuses it, e.g. a button nested inside a pin.
    for (auto view = touch.view(); view; view = view->superview())
      if (view->isKindOf<platform::ui::Control>() || view->isKindOf<platform::map::AnnotationView>()) return false;
    return true;
  }
  bool gestureRecognizerShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                                      platform::ui::GestureRecognizer&) override {
    // Returning true for every pair lets the map's own pan and zoom recognisers keep working while
    // this tap is also watching.
    return true;
  }
};

}  // namespace

std::shared_ptr<platform::ui::TapGestureRecognizer> addMapTap(const std::shared_ptr<platform::map::MapView>& map,
                                                              std::function<void(platform::map::Coordinate)> onTap) {
  // A null map gets no recogniser at all, and the caller receives null.
  if (!map) return nullptr;
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  auto filter = std::make_shared<MapTapFilter>();
  tap->setDelegate(filter);
  // Held weakly because the map holds the recogniser, which holds this action; a strong capture
  // would keep the map alive through its own recogniser.
  std::weak_ptr<platform::map::MapView> weakMap = map;
  // The recogniser keeps its filter alive through the action it holds.
  tap->addAction([weakMap, filter, onTap = std::move(onTap)](platform::ui::GestureRecognizer& recogniser) {
    // The action also runs on other state changes; only a recognised tap reaches the handler.
    if (recogniser.state() != platform::ui::GestureState::Recognized) return;
    auto mapView = weakMap.lock();
    if (!mapView) return;
    onTap(mapView->convertPoint(recogniser.locationInView(mapView.get()), mapView.get()));
  });
  map->addGestureRecognizer(tap);
  return tap;
}

void dressPickPin(platform::map::AnnotationView& pin) {
  pin.setImage(platform::render::imageNamed("pickPosition"));
  // Moves the image up 24 points so it stands above the coordinate rather than centred on it.
  pin.setCenterOffset({0, -24});
  auto label = std::make_shared<platform::ui::Label>();
  // The label sits 3 points in from the pin's left edge and is 111 by 33 points.
  label->setFrame({3, 0, 111, 33});
  label->setBackgroundColor(platform::base::Color::clear());
  label->setTextAlignment(platform::render::TextAlignment::Center);
  label->setFont(platform::render::Font::system(12));
  label->setText(platform::ui::localized("Click to use this location"));
  pin.addSubview(label);
}
