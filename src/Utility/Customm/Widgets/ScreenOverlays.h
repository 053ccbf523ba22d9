#pragma once
// The overlays every screen shows the same way:
//  - WaitOverlay: the ring with "Please wait..." over a screen's view while
//    its request runs;
//  - showTextOnly: a short text (a toast) that goes by itself after about a second.
// Alerts are ExamplesOfobjects::showMessageAlert (and ScreenServices::showAlert
// for questions with several buttons); the network alert is Account::showNetworkAlert.
// Main thread only.
#include <memory>

#include "src/Utility/Customm/ScreenServices.h"

namespace platform::ui {
class ProgressHUD;
class View;
class ViewController;
}  // namespace platform::ui

// Made on first use over the view it is shown on, then shown and hidden
// around each request. It goes with its owner.
class WaitOverlay {
 public:
  WaitOverlay();
  ~WaitOverlay();
  WaitOverlay(const WaitOverlay&) = delete;
  WaitOverlay& operator=(const WaitOverlay&) = delete;

  void show(const std::shared_ptr<platform::ui::View>& over);
  void hide();
  bool isShowing() const;

 private:
  std::shared_ptr<platform::ui::ProgressHUD> hud_;
};

// Over the screen's navigation controller's view (its own view when it has
// none), so that it stays while the screen changes below it.
void showTextOnly(platform::ui::ViewController& screen, const AlertText& text);
