#pragma once
// The user center's list screens by class name: the message box
// ("MessageBoxViewController") and the favourites ("FavoriteViewController").
// The app's start-up calls this once, with the other screen groups, before
// the first screen is made.
void registerUserCenterListScreens();
