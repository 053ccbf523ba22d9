#include "src/map/MapScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/BusinMap.h"

void registerMapScreens() { ScreenRegistry::shared().add<BusinMap>(BusinMap::kClassName); }
