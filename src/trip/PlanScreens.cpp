#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/trip/TripRegistration.h"

void registerPlanScreens() {}
