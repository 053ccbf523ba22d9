#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/driving/DrivingRegistration.h"

void registerParkingScreens() {}
