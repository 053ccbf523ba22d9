#pragma once
// The plan records: what a transit or driving search answer becomes for the
// trip screens, the road-name collector and the show-in-map screen. Their
// keys and texts are a contract with those readers.
//
// Coordinate text: {"longitude", "latitude"}, each the "%d" text of degrees
// times 1,000,000 truncated toward zero. A point dictionary is keyed "0",
// "1", ... (origin, destination, then each record's own points).
//
// Transit plan record: "totalnum" (the number of transits), and per transit
// i (key "i"): "root" {"title", "distance", "stops"}, "bus" {"tiproute",
// "onofflineinfo", "walkroute"} and "longlat" (its point dictionary);
// "MapPlanResult" the route (its "time" says when the plans are for);
// "askedTime" the city time ("HH:MM") the search asked for, when it said.
// Driving plan record, one per path: "distance", "time", "steps", "msg",
// "road" (its point dictionary) and "MapPlanResult".
//
// Service values inside a record (the route, a walking leg, a bus line, via
// stops) are records in the service's answer shape (platform/map/search_records.h);
// platform::map::routeOfRecord reads "MapPlanResult" back into a route.
#include <string>

#include "platform/base/record.h"
#include "platform/map/search_types.h"

namespace PlanRecords {

// "%d" of degrees × 10⁶ truncated toward zero (held within 32 bits).
std::string coordinateText(double degrees);
platform::base::Record coordinateRecord(platform::map::Coordinate c);
// The point of a coordinate text, in degrees ("0"/"0" and missing values give (0, 0)).
platform::map::Coordinate coordinateOf(const platform::base::Record& point);
// A line's name up to its first "(": "12路(火车站--大学城)" gives "12路".
std::string shortLineName(const std::string& name);

// The transit plan record of a route; {"totalnum": "0", empty dictionaries} without transits.
platform::base::Record transitPlanRecord(const platform::map::Route& route, const std::string& askedTime = "");
// The driving plan records of a route's paths, in path order; an empty array without paths.
platform::base::Record drivingPlanRecords(const platform::map::Route& route);
platform::base::Record drivingPlanRecord(const platform::map::Route& route, const platform::map::Path& path,
                                         const platform::base::Record& routeRecord);

}  // namespace PlanRecords
