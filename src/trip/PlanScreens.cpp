/*
 * Registers the trip screens with ScreenRegistry under their own class names so other screens can
 * create them by name, and registers the usual-address cell class with the view class registry.
 */
#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/trip/ByCarDetailViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/SelectLocationViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"
#include "src/trip/TripRegistration.h"
#include "src/trip/UsualAddressViewController.h"
#include "src/trip/WalkMapViewController.h"

// Has to run before any of these screens is created by name, because ScreenRegistry::create looks
// each one up by the name added here.
void registerPlanScreens() {
  // The "Journey Plan" tile and left-menu row open the start page by class name.
  auto& screens = ScreenRegistry::shared();
  screens.add<TravelPlanningRootViewController>(TravelPlanningRootViewController::kClassName);
  screens.add<SelectLocationViewController>(SelectLocationViewController::kClassName);
  screens.add<UsualAddressViewController>(UsualAddressViewController::kClassName);
  screens.add<PlaningListViewController>(PlaningListViewController::kClassName);
  screens.add<PlanDetailsViewController>(PlanDetailsViewController::kClassName);
  screens.add<WalkMapViewController>(WalkMapViewController::kClassName);
  screens.add<ByCarDetailViewController>(ByCarDetailViewController::kClassName);
  auto& views = platform::ui::ClassRegistry::shared();
  views.addIfMissing<UsualAddressCell>("UsualAddressCell");
}
