#pragma once
// The trip screens that others open by class name.
void registerTripScreens();
