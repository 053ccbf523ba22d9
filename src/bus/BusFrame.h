#pragma once
// What the bus screens ask of the app frame: the location updates behind the
// get-off alarm, the main navigation controller (the favourites strip pushes
// on it), full-window overlays, and the home screen's favourites strip. The
// bus library does not link the frame; the start-up installs the frame's
// answers. Until then every call does nothing, and tests install their own.
// Main thread only.
#include <memory>

#include "platform/base/geometry.h"

namespace platform::ui {
class NavigationController;
class View;
}  // namespace platform::ui

class BusFrame {
 public:
  virtual ~BusFrame() = default;
  // Starts the delegate's location updates, making its location manager when
  // there is none yet (services switched on after launch).
  virtual void startCLLocationUpdating() {}
  virtual void stopCLLocationUpdating() {}
  virtual std::shared_ptr<platform::ui::NavigationController> getMianNav() { return nullptr; }
  // Lays the view over every screen with the frame; it closes by removing itself.
  virtual void addHomePage(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame) {
    (void)view;
    (void)frame;
  }
  // The home screen shows or hides the favourites strip again.
  virtual void refreshMainPage() {}
  // The home screen's one-time help overlay of the strip, if made.
  virtual std::shared_ptr<platform::ui::View> getBusOptionPage() { return nullptr; }
};

// The installed frame (a do-nothing one until start-up installs its own).
BusFrame& busFrame();
// Installing returns the previous frame; nullptr goes back to doing nothing.
std::shared_ptr<BusFrame> setBusFrame(std::shared_ptr<BusFrame> frame);
