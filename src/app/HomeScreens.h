#pragma once
// The view classes the home group's interface files name (the tile cell,
// the more menu's switch), registered for the interface-file
// loader. Safe to call more than once; each screen of the group calls it
// before its file loads.
void registerHomeViewClasses();
