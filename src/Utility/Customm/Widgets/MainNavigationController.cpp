/*
 * Makes navigation controllers through one replaceable factory held in a function-local static. An
 * empty factory, or one that returns null, falls back to the toolkit's plain controller.
 */
#include "src/Utility/Customm/Widgets/MainNavigationController.h"

#include "platform/ui/navigation_controller.h"

namespace {
NavigationControllerFactory& installedFactory() {
  static NavigationControllerFactory factory;
  return factory;
}
}  // namespace

std::shared_ptr<platform::ui::NavigationController> makeMainNavigationController(
    std::shared_ptr<platform::ui::ViewController> root) {
  if (auto& factory = installedFactory()) {
    // A factory may decline by returning null; the plain controller is made instead.
    if (auto made = factory(root)) return made;
  }
  return std::make_shared<platform::ui::NavigationController>(std::move(root));
}

NavigationControllerFactory setMainNavigationControllerFactory(NavigationControllerFactory factory) {
  // The old factory is moved out before the new one goes in, so the caller can put it back later.
  auto previous = std::move(installedFactory());
  installedFactory() = std::move(factory);
  return previous;
}
