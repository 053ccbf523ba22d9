#pragma once
// The tour's steps of nearby, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of nearby adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 70N: Around Me.
std::vector<TourStep> aroundMe();
// 72N, 730: public bicycles and the travel secretary.
std::vector<TourStep> bicyclesAndSecretary();
// 74N: the parcel page.
std::vector<TourStep> parcel();

}  // namespace hesha::sim::tour
