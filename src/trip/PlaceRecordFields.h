#pragma once
// Reading the place records a trip's start and end travel as: {name, city,
// location}, the location {latitude, longitude} in degrees as numbers or
// numeric texts. Anything unreadable is (0, 0) or "".
#include <string>

#include "platform/base/record.h"
#include "platform/map/projection.h"

namespace tripplaces {

platform::map::Coordinate coordinateOf(const platform::base::Record& place);
std::string nameOf(const platform::base::Record& place);
std::string cityOf(const platform::base::Record& place);
// The number or numeric text under key into out; false (out unchanged) when it is neither.
bool numberOf(const platform::base::Record& record, const char* key, double& out);

}  // namespace tripplaces
