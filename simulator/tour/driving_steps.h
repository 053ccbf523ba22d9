#pragma once
// The tour's steps of driving, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of driving adds its step here.
#include <vector>

#include "simulator/tour_driver.h"

namespace hesha::sim::tour {

// 62N: the service stations, a callout and the list.
std::vector<TourStep> serviceStations();
// 64N: the congestion map, the traffic alerts and the road picker.
std::vector<TourStep> traffic();
// 60N, 61N: parking and taxi points.
std::vector<TourStep> parkingAndTaxi();
// 66N: the car owner's pages.
std::vector<TourStep> carOwner();

}  // namespace hesha::sim::tour
