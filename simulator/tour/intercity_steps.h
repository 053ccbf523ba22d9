#pragma once
// The tour's steps of intercity travel, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of intercity travel adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 8NN: flights, arrivals and departures, airport coaches, trains and the
// intercity results.
std::vector<TourStep> intercity();

}  // namespace hesha::sim::tour
