#pragma once
// The favourite-road picker as a planned route sees it: the route screen
// creates it by class name (it does not link the driving screens), lays its
// view over the window and hands it the route's points. The picker looks up
// the roads along them and lets the user tick some. In the commute set-up
// mode it hands the ticked roads back by notification; otherwise it saves
// them as favourite roads on the server. Main thread only.
#include "platform/base/record.h"

class CollectionRoadTarget {
 public:
  static constexpr const char* kClassName = "CollectionRoadViewController";
  // Road-picking modes: what the picker does with the ticked roads.
  static constexpr int kSaveFavourites = 0;
  static constexpr int kCommuteSetup = 2;

  virtual ~CollectionRoadTarget() = default;
  // points: {"0": {longitude, latitude}, "1": …} in millionths of a degree as
  // texts. The mode is given with each call rather than read from a global, so
  // an earlier screen's mark can never leak into this one.
  virtual void getRoadLonLat(const platform::base::Record& points, int mode) = 0;
};
