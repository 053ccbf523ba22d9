#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/driving/BestTrickCarViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/ParkingNotes.h"
#include "src/driving/ParkingViewController.h"

// The parking tile (105) and the favourites screen open the parking map, its
// "Notes" button the legend; the taxi tile (102) opens the taxi points.
void registerParkingScreens() {
  registerSharedWidgetClasses();  // the parking map's search field
  auto& registry = ScreenRegistry::shared();
  registry.add<ParkingViewController>(ParkingViewController::kClassName);
  registry.add<ParkingNotes>(ParkingNotes::kClassName);
  registry.add<BestTrickCarViewController>(BestTrickCarViewController::kClassName);
}
