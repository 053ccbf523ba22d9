#pragma once
// The view classes the home group's interface files name (the grid, its
// cells, the menus' table and switch), registered for the interface-file
// loader. Safe to call more than once; each screen of the group calls it
// before its file loads.
void registerHomeViewClasses();
