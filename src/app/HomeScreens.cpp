// The home group's screens and views by name: the home grid, the two side
// menus, the tile cell and the widgets their interface files name, and
// the drag-back controller as the app's navigation controller.
#include "src/app/HomeScreens.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/app/AppScreens.h"
#include "src/app/DragBackNavigationController.h"
#include "src/app/HomeGridCell.h"
#include "src/app/LeftViewController.h"
#include "src/app/RightViewController.h"
#include "src/app/ViewController.h"

void registerHomeViewClasses() {
  auto& views = platform::ui::ClassRegistry::shared();
  views.addIfMissing<HomeGridCell>("HomeGridCell");
  registerSharedWidgetClasses();
}

void registerHomeScreens() {
  auto& screens = ScreenRegistry::shared();
  screens.add<ViewController>("ViewController");
  screens.add<LeftViewController>("LeftViewController");
  screens.add<RightViewController>("RightViewController");

  registerHomeViewClasses();

  setMainNavigationControllerFactory([](std::shared_ptr<platform::ui::ViewController> root) {
    return std::make_shared<DragBackNavigationController>(std::move(root));
  });
}
