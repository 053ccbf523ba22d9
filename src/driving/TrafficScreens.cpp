#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/CollectionRoadViewController.h"
#include "src/driving/CongestionStateViewController.h"
#include "src/driving/DrivingRegistration.h"
#include "src/driving/TrafficAlertsViewController.h"

// The tiles 127 (congestion) and 123 (alerts), and the road picker of the route screens.
void registerTrafficScreens() {
  auto& registry = ScreenRegistry::shared();
  registry.add<CongestionStateViewController>(CongestionStateViewController::kClassName);
  registry.add<TrafficAlertsViewController>(TrafficAlertsViewController::kClassName);
  registry.add<CollectionRoadViewController>(CollectionRoadViewController::kClassName);
}
