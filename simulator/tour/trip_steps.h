#pragma once
// The tour's steps of trip planning, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of trip planning adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 5NN: the start page, the plans, their details and maps, the car tab,
// the history, the plans at night, and the daily commute.
std::vector<TourStep> trip();

// From the home screen: the trip start page from its tile; true once the
// first fix, looked up, names its start.
bool openTripStart(TourDriver& t);

}  // namespace hesha::sim::tour
