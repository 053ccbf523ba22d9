/*
 * Registers each map screen with the shared registry under its class name, so other screens can
 * create them by that name alone.
 */
#include "src/map/MapScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/BusinMap.h"
#include "src/map/CommonMapViewController.h"
#include "src/map/CustommCityViewController.h"
#include "src/map/OfflineMapViewController.h"

void registerMapScreens() {
  ScreenRegistry::shared().add<BusinMap>(BusinMap::kClassName);
  ScreenRegistry::shared().add<CommonMapViewController>(CommonMapViewController::kClassName);
  ScreenRegistry::shared().add<OfflineMapViewController>(OfflineMapViewController::kClassName);
  // The picker's own interface file supplies its search bar unless the opener names another.
  ScreenRegistry::shared().add(CustommCityViewController::kClassName, [](const std::string& interfaceFile) {
    return std::make_shared<CustommCityViewController>(interfaceFile.empty() ? CustommCityViewController::kClassName
                                                                             : interfaceFile);
  });
}
