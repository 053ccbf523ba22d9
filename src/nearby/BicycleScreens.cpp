#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/nearby/NearbyRegistration.h"

void registerBicycleScreens() {}
