#include "src/startup/AllScreens.h"

#include "src/app/AppScreens.h"

void registerAllScreens() { registerAppScreens(); }
