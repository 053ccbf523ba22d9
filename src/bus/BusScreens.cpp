#include "src/bus/BusScreens.h"

#include "src/Utility/Customm/Widgets/ScreenRegistry.h"

void registerBusScreens() {}
