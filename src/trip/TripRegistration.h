#pragma once
// Each group of trip screens registers itself from its own file.
void registerPlanScreens();
void registerCommuteScreens();
