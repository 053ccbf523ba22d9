#include "src/startup/AllScreens.h"

#include "src/app/AppScreens.h"
#include "src/bus/BusScreens.h"
#include "src/intercity/IntercityScreens.h"
#include "src/map/MapScreens.h"

void registerAllScreens() {
  registerAppScreens();
  registerMapScreens();
  registerBusScreens();
  registerIntercityScreens();
}
