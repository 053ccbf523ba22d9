#pragma once
// The tour's steps of the frame (the guide, the home, its menus) and the user center, in the order they are played; the
// runner (simulator/headless_tour.h) places each group in the tour. A new screen of the frame (the guide, the home, its
// menus) and the user center adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// The step that logs the sample user in (a sweep wants the user from there on).
inline constexpr const char* kLoggedInShot = "211-logged-in";

// Logs the sample account in from the login page in front; true once the left menu names the user.
bool logIn(TourDriver& t);

// Takes away the favourites strip's one-time help, which lies over the home's
// card and tiles until a touch; does nothing when it is not up.
void dismissStripHelp(TourDriver& t);

// 2NN: the guide, the home, its menus, About and the QR code.
std::vector<TourStep> appFrame();
// 2NN: login, registration, the lost password, profile, messages,
// favourites, feedback, the home style, the launcher and the home strip.
std::vector<TourStep> userCenter();
// Every home tile once (no picture: a feature's own step takes it).
std::vector<TourStep> homeTiles();

}  // namespace hesha::sim::tour
