#pragma once
// The user's position as the map view shows it: not an annotation, and
// without a location until the first fix arrives after the map starts
// showing it. The map view owns it and feeds it from the device's location
// manager. Main thread only.
#include <optional>
#include <string>

#include "platform/device/location.h"
#include "platform/map/projection.h"

namespace platform::map {

class UserLocation {
 public:
  // The last fix; absent before the first one and after showing stops.
  const std::optional<platform::device::Location>& location() const { return location_; }
  // The fix's position; (0, 0) without one.
  Coordinate coordinate() const;
  // Whether fixes are coming (the map shows the user's location).
  bool isUpdating() const { return updating_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }

 private:
  friend class MapView;
  std::optional<platform::device::Location> location_;
  bool updating_ = false;
  std::string title_ = "Current Location";
};

}  // namespace platform::map
