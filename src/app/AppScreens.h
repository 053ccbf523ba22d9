#pragma once
// The app frame's screens by class name. Each group registers the factories
// of its own screens with the screen registry; registerAppScreens() runs all
// of them and is called once by whatever starts the app (the simulator's
// main, a test), before the application delegate launches. A class name
// without a factory (a feature not built) opens nothing.

// The loading and guide pages.
void registerStartScreens();
// The home grid, the side menus and the drag-back navigation controller.
void registerHomeScreens();
// The about and QR-code pages, the home-style chooser and the login page.
void registerAccountScreens();

// All of the above, with the user center's forms and lists and the launcher
// grid (their registration functions are declared with their screens).
void registerAppScreens();
