#include <memory>

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/nearby/ConvenienceViewController.h"
#include "src/nearby/NearbyRegistration.h"

void registerAroundMeScreens() {
  // Its interface file is found by its class name, whoever opens it.
  ScreenRegistry::shared().add(ConvenienceViewController::kClassName,
                               [](const std::string&) { return std::make_shared<ConvenienceViewController>(); });
}
