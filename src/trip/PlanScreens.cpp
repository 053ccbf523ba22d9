#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/trip/TravelPlanningRootViewController.h"
#include "src/trip/TripRegistration.h"

void registerPlanScreens() {
  // The "Journey Plan" tile and left-menu row open the start page by class name.
  ScreenRegistry::shared().add<TravelPlanningRootViewController>(TravelPlanningRootViewController::kClassName);
}
