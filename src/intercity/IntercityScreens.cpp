#include "src/intercity/IntercityScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/intercity/CityListViewController.h"

void registerIntercityScreens() {
  ScreenRegistry::shared().add<CityListViewController>(CityListViewController::kClassName);
}
