#pragma once
// Each group of driving screens registers itself from its own file.
void registerParkingScreens();
void registerTrafficScreens();
void registerCarOwnerScreens();
void registerStationScreens();
