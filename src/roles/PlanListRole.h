#pragma once
// The transit plan list ("PlaningListViewController") as the forms that open
// it by class name see it: the bus transfer form, the trip start page and the
// commute set-up. Header only. Main thread only.
#include "platform/base/record.h"

class PlanListRole {
 public:
  virtual ~PlanListRole() = default;
  // The two place records of a trip's start and end ({name, city, location},
  // see ByCarDetailRole.h).
  virtual void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) = 0;
  // The road-picking mode a plan's favourite-road picker gets
  // (CollectionRoadTarget): the commute set-up asks for its own.
  virtual void setRoadPickingMode(int mode) { (void)mode; }
};
