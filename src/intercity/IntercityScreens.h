#pragma once
// The intercity screens that others open by class name, and the cell classes
// their interface files name (registered once, before the first file loads).
void registerIntercityScreens();
void registerIntercityViewClasses();
