#pragma once
// The tour's steps of trip planning, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of trip planning adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 5NN: the start page, the plans, their details and maps, the car tab,
// the history, and the daily commute.
std::vector<TourStep> trip();

}  // namespace hesha::sim::tour
