#include "src/map/MapScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/OfflineMapViewController.h"

void registerMapScreens() {
  ScreenRegistry::shared().add<OfflineMapViewController>(OfflineMapViewController::kClassName);
}
