#pragma once
// The two ends of a transit search. A trip from a place to that same place
// has no plan worth riding (the planner would walk to a stop, ride one stop
// and walk back), so the forms that open the plan list say so and search
// nothing.
#include "platform/map/projection.h"

namespace tripends {

// What the forms say when both ends are the same place.
inline constexpr const char* kSameEndsText = "起点和终点相同，请重新选择！";

// Closer than this the ends are one place: a home kept on the server comes
// back in single-precision degrees, good to about a metre.
inline constexpr double kSamePlaceMetres = 10;

inline bool areSamePlace(platform::map::Coordinate start, platform::map::Coordinate end) {
  return platform::map::metersBetweenMapPoints(platform::map::mapPointForCoordinate(start),
                                               platform::map::mapPointForCoordinate(end)) < kSamePlaceMetres;
}

}  // namespace tripends
