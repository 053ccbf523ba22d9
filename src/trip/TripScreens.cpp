/*
 * Registers the trip screens: the plan group first, then the commute group.
 */
#include "src/trip/TripScreens.h"

#include "src/trip/TripRegistration.h"

void registerTripScreens() {
  registerPlanScreens();
  registerCommuteScreens();
}
