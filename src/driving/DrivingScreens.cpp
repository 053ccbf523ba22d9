/*
 * Registers each group of driving screens by calling its registration in turn.
 */
#include "src/driving/DrivingScreens.h"

#include "src/driving/DrivingRegistration.h"

void registerDrivingScreens() {
  registerParkingScreens();
  registerTrafficScreens();
  registerCarOwnerScreens();
  registerStationScreens();
}
