#pragma once
// The live figures of the public-bicycle stations: bikes and free docks that
// move through the day on the server's clock by the seed (bikes + free =
// docks), minute by minute. One station's counter always answers "-1" and one
// station is never listed; figures come as numbers for stations whose code is
// a number and as numeric texts for the others, as the live service mixes them.
#include <cstdint>
#include <optional>

#include "platform/base/record.h"
#include "server/sample_city.h"

namespace citysim {

// `servPosCode`, `realCount`, `berth`, `vacancyCount` and `statusNo` of a
// station at a time; nothing for the station the live service never lists.
std::optional<platform::base::Record> bicycleFigures(const MapPoint& station, std::uint32_t seed, std::int64_t now);

}  // namespace citysim
