#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/trip/ByCarDetailViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/PlaningListViewController.h"
#include "src/trip/TripRegistration.h"
#include "src/trip/WalkMapViewController.h"

void registerPlanScreens() {
  auto& registry = ScreenRegistry::shared();
  registry.add<PlaningListViewController>(PlaningListViewController::kClassName);
  registry.add<PlanDetailsViewController>(PlanDetailsViewController::kClassName);
  registry.add<WalkMapViewController>(WalkMapViewController::kClassName);
  registry.add<ByCarDetailViewController>(ByCarDetailViewController::kClassName);
}
