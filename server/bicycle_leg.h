#pragma once
// A public-bicycle ride in place of a walk: walk to a station near the walk's
// start, ride to another station near its end, walk on, when that is quicker
// than the walk. Stations are the sample city's bicycle stations (the
// package's places).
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
// Metres a second, for the times compared (straight-line metres throughout).
inline constexpr double kBicycleWalkSpeed = 1.2;
inline constexpr double kBicycleRideSpeed = 12 / 3.6;

// Of the stations within reach of each end, the two whose walk, ride and walk
// take the least time, when the walk is long enough and that time is less
// than walking all the way.
std::optional<BicycleLeg> bicycleLeg(double fromLon, double fromLat, double toLon, double toLat);

}  // namespace citysim
