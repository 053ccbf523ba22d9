/*
 * Registers the bicycle, Around Me and parcel screen groups together.
 */
#include "src/nearby/NearbyScreens.h"

#include "src/nearby/NearbyRegistration.h"

void registerNearbyScreens() {
  registerBicycleScreens();
  registerAroundMeScreens();
  registerParcelScreens();
}
