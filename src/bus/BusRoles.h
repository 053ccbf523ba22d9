#pragma once
// What the bus screens hand to screens of other subsystems that they open
// by class name through the screen registry. A screen that is not built yet
// is not registered: the bus screen then opens nothing. Header only, so that
// the screens that answer these need not link the bus library.
#include "platform/base/record.h"

// The show-in-map screen ("BusinMap"): what to find and show, e.g.
// {method: "route", keyWords: the line's name, cityName: "禾沙市"}.
class ShowInMapRole {
 public:
  virtual ~ShowInMapRole() = default;
  virtual void setM_pMapSearchMsgDic(const platform::base::Record& request) = 0;
};

// The transit plan list ("PlaningListViewController"): the two place records
// of a trip's start and end.
class PlanListRole {
 public:
  virtual ~PlanListRole() = default;
  virtual void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) = 0;
};
