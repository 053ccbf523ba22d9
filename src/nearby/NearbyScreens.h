#pragma once
// The nearby screens that others open by class name.
void registerNearbyScreens();
