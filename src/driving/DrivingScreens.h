#pragma once
// The driving screens that others open by class name.
void registerDrivingScreens();
