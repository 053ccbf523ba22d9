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

// On the train enquiry: 禾沙 picked as the departure city and 上海 as the
// destination from their city lists; true once the enquiry is back in front.
bool pickTrainCities(TourDriver& t);

}  // namespace hesha::sim::tour
