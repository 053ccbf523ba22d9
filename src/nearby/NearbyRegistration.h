#pragma once
// Each group of nearby screens registers itself from its own file.
void registerBicycleScreens();
void registerAroundMeScreens();
void registerParcelScreens();
