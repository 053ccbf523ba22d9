#pragma once
// The one place that makes the app's navigation controllers (the main frame,
// the modal page wrapper, each tab of a tab container). Until the app frame
// installs its own factory (its drag-back controller) this makes the
// toolkit's plain navigation controller. Main thread only.
#include <functional>
#include <memory>

namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

using NavigationControllerFactory = std::function<std::shared_ptr<platform::ui::NavigationController>(
    std::shared_ptr<platform::ui::ViewController> root)>;

// A new navigation controller with root at the bottom of its stack.
std::shared_ptr<platform::ui::NavigationController> makeMainNavigationController(
    std::shared_ptr<platform::ui::ViewController> root);
// Installs the factory; an empty one goes back to the plain controller. Returns the previous one.
NavigationControllerFactory setMainNavigationControllerFactory(NavigationControllerFactory factory);
