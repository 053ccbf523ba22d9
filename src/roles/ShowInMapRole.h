#pragma once
// The show-in-map screen ("BusinMap") as the bus and trip screens see it:
// they open it by class name through the screen registry and hand it what to
// find and show. A screen that is not built yet is not registered: the caller
// then opens nothing. Header only, with nothing but records, so that the
// screens that answer it need not link their callers. Main thread only.
#include "platform/base/record.h"

class ShowInMapRole {
 public:
  virtual ~ShowInMapRole() = default;
  // What to find and show, e.g. {method: "route", keyWords: the line's name,
  // cityName: "禾沙市"}.
  virtual void setM_pMapSearchMsgDic(const platform::base::Record& request) = 0;
  // "searchbus" / "searchdrive": where the plan starts and ends, in degrees.
  virtual void setPlanEnds(double startLat, double startLon, double endLat, double endLon) {
    (void)startLat;
    (void)startLon;
    (void)endLat;
    (void)endLon;
  }
};
