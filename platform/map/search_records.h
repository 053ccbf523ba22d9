#pragma once
// Search answers as records, in the service's own answer shape
// (docs/city-package.md), and a route read back from one. Screens keep what
// they hand each other as records: a plan record carries its route, legs and
// lines this way, and a later screen redraws the route from it.
#include <memory>

#include "platform/base/record.h"
#include "platform/map/search_types.h"

namespace platform::map {

// {"longitude", "latitude"} as numbers.
base::Record recordOf(Coordinate c);
base::Record recordOf(const BusStop& stop);
base::Record recordOf(const BusLine& line);
base::Record recordOf(const Step& step);
base::Record recordOf(const Walking& walking);
base::Record recordOf(const Route& route);

// The route of a record written by recordOf (or of a service answer's
// "route"); null for anything that does not read as one.
std::shared_ptr<const Route> routeOfRecord(const base::Record& record);

}  // namespace platform::map
