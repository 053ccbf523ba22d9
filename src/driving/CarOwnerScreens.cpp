/*
 * Registers each of the car owner's screens with the shared screen registry under that screen's
 * own kClassName, so a screen can later be made from its name. The function keeps no state;
 * calling it adds the same seven entries again.
 */
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/AddVehicleViewController.h"
#include "src/driving/DriverPeiViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/IllegalQueriesViewController.h"
#include "src/driving/ParkingAssistanceViewController.h"
#include "src/driving/QueriesDetailListViewController.h"
#include "src/driving/QueriesDetailsViewController.h"

void registerCarOwnerScreens() {
  auto& registry = ScreenRegistry::shared();
  // The key is the class's own constant, so the name a screen reports through className matches
  // the name it is registered under.
  registry.add<IllegalQueriesViewController>(IllegalQueriesViewController::kClassName);
  registry.add<AddVehicleViewController>(AddVehicleViewController::kClassName);
  registry.add<QueriesDetailsViewController>(QueriesDetailsViewController::kClassName);
  registry.add<QueriesDetailListViewController>(QueriesDetailListViewController::kClassName);
  registry.add<ParkingAssistanceViewController>(ParkingAssistanceViewController::kClassName);
  registry.add<ParkingExplanationViewController>(ParkingExplanationViewController::kClassName);
  registry.add<DriverPeiViewController>(DriverPeiViewController::kClassName);
}
