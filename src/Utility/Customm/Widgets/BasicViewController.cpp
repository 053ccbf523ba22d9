#include "src/Utility/Customm/Widgets/BasicViewController.h"

#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/WidgetClasses.h"

using platform::ui::Application;

BasicViewController::BasicViewController(std::string interfaceFile) : ViewController(std::move(interfaceFile)) {
  // Interface files may name the shared widgets; they must be known before the first one loads.
  static const bool registered = (registerWidgetClasses(), true);
  (void)registered;
  // From 7.0 the bars would otherwise overlap the content; screens lay out
  // their frames from just below the navigation bar.
  if (Application::shared().systemVersionAtLeast("7.0")) {
    setEdgesForExtendedLayout(platform::ui::RectEdge::None);
    setAutomaticallyAdjustsScrollViewInsets(false);
  }
}

void BasicViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  Application::shared().setStatusBarHidden(false);
}

bool BasicViewController::shouldAutorotateToInterfaceOrientation(int) const { return false; }

uint32_t BasicViewController::supportedInterfaceOrientations() const {
  return platform::ui::InterfaceOrientationMask::AllButUpsideDown;
}

void BasicViewController::initNav(const std::string& title) {
  setTitle(title);
  std::weak_ptr<BasicViewController> weak =
      std::static_pointer_cast<BasicViewController>(std::static_pointer_cast<ViewController>(shared_from_this()));
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backToFatherView();
  }));
}

void BasicViewController::backToFatherView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
