#pragma once
// Status bar and frame settings that depend on the system version: from 7.0
// on, a screen's view runs under the status bar, so the side menus place
// their views 20 points down themselves. Class-level helpers; main thread only.
#include <memory>

#include "platform/base/geometry.h"

namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

class ConfigureSystem {
 public:
  enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };

  // The screen's view frame, moved to y 20 on system 7.0 and later; below
  // 7.0 moved to x 0 with its own y. The status bar is light from 7.0 on.
  static platform::base::Rect setViewFram(platform::ui::ViewController& screen);
  // From 7.0 on the screen extends under no bar and gets no automatic scroll insets.
  static void configureIOS7System(platform::ui::ViewController& screen);
  // A navigation controller's will-show callback: the status bar shows.
  static void navigationController(platform::ui::NavigationController& navigation,
                                   platform::ui::ViewController& screen, bool animated);

  StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::LightContent; }
  bool prefersStatusBarHidden() const { return false; }
};
