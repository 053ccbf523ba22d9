#include "src/app/AppScreens.h"

void registerAppScreens() {
  registerStartScreens();
  registerHomeScreens();
  registerAccountScreens();
}
