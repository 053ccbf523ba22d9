#pragma once
// The tour's steps of the bus, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of the bus adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 4NN: the line search, a line with its stops, buses, favourite and
// reminder, the stop search and the transfer form.
std::vector<TourStep> bus();

}  // namespace hesha::sim::tour
