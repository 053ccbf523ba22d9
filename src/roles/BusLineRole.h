#pragma once
// The real-time arrivals ("RealBusTimeViewController") as a plan's details
// see it: opened by class name and handed the line to show. Header only.
// Main thread only.
#include "platform/base/record.h"

class BusLineRole {
 public:
  virtual ~BusLineRole() = default;
  // {busLineName}.
  virtual void setBusBaseMsgDic(const platform::base::Record& input) = 0;
};
