#include "src/startup/AllScreens.h"

#include "src/app/AppScreens.h"
#include "src/intercity/IntercityScreens.h"

void registerAllScreens() {
  registerAppScreens();
  registerIntercityScreens();
}
