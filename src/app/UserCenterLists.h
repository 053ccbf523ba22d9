#pragma once
// The user center's list screens by class name: the message box
// ("MessageBoxViewController") and the favourites ("FavoriteViewController").
// The app's start-up calls this once, with the other screen groups, before
// the first screen is made.
void registerUserCenterListScreens();

// The view classes their interface files name (the table), for the
// interface-file loader; the screens call it before their files load. Safe to
// call more than once.
void registerUserCenterListViewClasses();
