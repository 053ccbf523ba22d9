#pragma once
// The tour's steps of the map framework, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of the map framework adds its step here.
#include <string>
#include <vector>

#include "simulator/tour_driver.h"

class ServicePointMapViewController;

namespace hesha::sim::tour {

// 31N: the offline maps, with 禾沙市's update installed.
std::vector<TourStep> offlineMaps();
// 30N: the address picker and Show in Map.
std::vector<TourStep> mapFramework();

// A service-point map opened by class name with one category's points shown.
bool servicePointsOf(TourDriver& t, const std::string& screenClass, int categoryTag);
// Its first point's card.
bool firstServicePointCard(TourDriver& t);
// The walk from the position to the point whose card is open (else the first point's).
bool servicePointRoute(TourDriver& t);
// A search's pins are on the map and its overlay has gone.
bool servicePointsShown(ServicePointMapViewController& map);

}  // namespace hesha::sim::tour
