#pragma once
// The tour's steps of the map framework, in the order they are played; the runner
// (simulator/headless_tour.h) places each group in the tour. A new screen
// of the map framework adds its step here.
#include <memory>
#include <string>
#include <vector>

#include "simulator/tour_driver.h"

class BusinMap;
class CommonMapViewController;
class ServicePointMapViewController;

namespace hesha::sim::tour {

// 31N: the offline maps, with 禾沙市's update installed.
std::vector<TourStep> offlineMaps();
// 30N: the address picker and Show in Map.
std::vector<TourStep> mapFramework();

// The address picker, made as the trip start page makes it for a map pick (not yet shown).
std::shared_ptr<CommonMapViewController> addressPickerScreen();
// Show in Map, made as the real-time arrivals screen makes it for bus line 12 (not yet shown).
std::shared_ptr<BusinMap> lineInMapScreen();

// A service-point map opened by class name with one category's points shown.
bool servicePointsOf(TourDriver& t, const std::string& screenClass, int categoryTag);
// Its first point's card.
bool firstServicePointCard(TourDriver& t);
// The card of its point of that name.
bool servicePointCard(TourDriver& t, const std::string& name);
// The walk from the position to the point whose card is open (else the first point's).
bool servicePointRoute(TourDriver& t);
// A search's pins are on the map and its overlay has gone.
bool servicePointsShown(ServicePointMapViewController& map);

}  // namespace hesha::sim::tour
