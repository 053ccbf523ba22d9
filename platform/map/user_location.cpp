/*
 * Turns the optional last fix into a bare latitude and longitude, defaulting when absent.
 */
#include "platform/map/user_location.h"

namespace platform::map {

Coordinate UserLocation::coordinate() const {
  return location_ ? Coordinate{location_->latitude, location_->longitude} : Coordinate{};
}

}  // namespace platform::map
