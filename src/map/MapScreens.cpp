#include "src/map/MapScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"

void registerMapScreens() {}
