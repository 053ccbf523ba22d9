#pragma once
// The intercity results as the trip planner sees them: it creates the screen
// by class name (it does not link the intercity screens), hands it the names
// of the trip's two cities (such as "禾沙市") before the push, and gets
// nothing back. Main thread only.
#include <string>

class TravelResultTarget {
 public:
  static constexpr const char* kClassName = "TravelResultViewController";

  virtual ~TravelResultTarget() = default;
  virtual void setStartCity(const std::string& city) = 0;
  virtual void setEndCity(const std::string& city) = 0;
};
