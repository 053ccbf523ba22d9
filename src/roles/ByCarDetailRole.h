#pragma once
// What the trip start page hands to the driving details, which it opens by
// class name (the transit plan list answers PlanListRole.h). Header only.
//
// A place record as the start page hands it: {name, city, location}, where
// location is {latitude, longitude} in degrees as numbers (the map's
// recordOf(Coordinate)), e.g. {"name": "禾沙火车站", "city": "禾沙市",
// "location": {"latitude": 30.246, "longitude": 120.18}}.
#include "platform/base/record.h"

// The driving details ("ByCarDetailViewController"): the trip's two place
// records ({name, city, location}), set before the push.
class ByCarDetailRole {
 public:
  static constexpr const char* kClassName = "ByCarDetailViewController";

  virtual ~ByCarDetailRole() = default;
  virtual void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) = 0;
};
