/*
 * Runs each screen group's registration in turn, so every group's factories reach the screen
 * registry before launch.
 */
#include "src/app/AppScreens.h"

#include "src/app/LauncherViewController.h"
#include "src/app/UserCenterForms.h"
#include "src/app/UserCenterLists.h"

void registerAppScreens() {
  registerStartScreens();
  registerHomeScreens();
  registerAccountScreens();
  registerUserCenterFormScreens();
  registerUserCenterListScreens();
  registerLauncherScreens();
}
