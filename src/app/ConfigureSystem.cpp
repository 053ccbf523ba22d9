/*
 * Chooses status bar and frame settings by whether the system version is at least 7.0, checked
 * anew on each call.
 */
#include "src/app/ConfigureSystem.h"

#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace {
bool atLeastSeven() { return platform::ui::Application::shared().systemVersionAtLeast("7.0"); }
}  // namespace

platform::base::Rect ConfigureSystem::setViewFram(platform::ui::ViewController& screen) {
  auto frame = screen.view()->frame();
  // Each branch changes one coordinate: from 7.0 y becomes 20 and x is kept; before 7.0 x becomes
  // 0 and y is kept.
  if (atLeastSeven()) {
    frame.origin.y = 20;
  } else {
    frame.origin.x = 0;
  }
  return frame;
}

void ConfigureSystem::configureIOS7System(platform::ui::ViewController& screen) {
  if (!atLeastSeven()) return;
  screen.setEdgesForExtendedLayout(platform::ui::RectEdge::None);
  screen.setAutomaticallyAdjustsScrollViewInsets(false);
}

void ConfigureSystem::navigationController(platform::ui::NavigationController&, platform::ui::ViewController&,
                                           bool) {
  // The arguments are ignored; every will-show unhides the status bar.
  platform::ui::Application::shared().setStatusBarHidden(false);
}
