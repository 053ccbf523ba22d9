#include <memory>

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/DriversTrainingViewController.h"
#include "src/driving/DrivingRegistration.h"

void registerStationScreens() {
  // Its interface file is found by its class name, whoever opens it.
  ScreenRegistry::shared().add(DriversTrainingViewController::kClassName,
                               [](const std::string&) { return std::make_shared<DriversTrainingViewController>(); });
}
