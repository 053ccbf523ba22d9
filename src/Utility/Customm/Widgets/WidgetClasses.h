#pragma once
// Registers the widgets that interface files name (TouchTableView,
// TelescopicOptions) with the toolkit's class registry. Safe to
// call more than once; the screen base calls it before the first screen loads.
void registerWidgetClasses();
