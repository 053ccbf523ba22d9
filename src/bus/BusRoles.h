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
  // "searchbus" / "searchdrive": where the plan starts and ends, in degrees.
  virtual void setPlanEnds(double startLat, double startLon, double endLat, double endLon) {
    (void)startLat;
    (void)startLon;
    (void)endLat;
    (void)endLon;
  }
};

// The transit plan list ("PlaningListViewController"): the two place records
// of a trip's start and end.
class PlanListRole {
 public:
  virtual ~PlanListRole() = default;
  virtual void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) = 0;
  // The road-picking mode a plan's favourite-road picker gets
  // (CollectionRoadTarget): the commute set-up asks for its own.
  virtual void setRoadPickingMode(int mode) { (void)mode; }
};

// The home favourites strip ("BusCollectionViewController"), which the
// weather card and the launcher grid make by class name and lay on their own
// views.
class BusCollectionRole {
 public:
  virtual ~BusCollectionRole() = default;
  // Reloads the favourite bicycle stations and bus stops from the server.
  virtual void askBusCollectionData() = 0;
};

// The real-time arrivals ("RealBusTimeViewController"): {busLineName}.
class BusLineRole {
 public:
  virtual ~BusLineRole() = default;
  virtual void setBusBaseMsgDic(const platform::base::Record& input) = 0;
};
