#pragma once
// A public-bicycle ride in place of a walk: walk to a station near the walk's
// start, ride to another station near its end, walk on. Stations are the
// sample city's bicycle stations (the package's places).
#include <optional>

namespace citysim {

struct BicycleLeg {
  double startStationLon, startStationLat;
  double endStationLon, endStationLat;
};

// Shorter walks are not worth a bicycle; a station further than this from
// an end is no help.
inline constexpr double kBicycleMinWalk = 300;
inline constexpr double kBicycleStationReach = 500;

// The nearest station to each end, when the walk is long enough and the two
// stations are different and each within reach of its end.
std::optional<BicycleLeg> bicycleLeg(double fromLon, double fromLat, double toLon, double toLat);

}  // namespace citysim
