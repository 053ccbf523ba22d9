/*
 * Writes search values as records with the service's answer field names, so that routeOfRecord and
 * the screens can read them back. The overloads nest into each other: a route calls down through
 * segments to bus lines, stops, walks and steps, and every coordinate becomes a longitude/latitude
 * pair. Null entries in a list are left out, and an absent single stop or walk is written as a
 * default Record.
 */
#include "platform/map/search_records.h"

#include <nlohmann/json.hpp>
using platform::base::Record;

namespace platform::map {

namespace {

// A null stop is skipped rather than written, so three stops with a null middle one give a
// two-item list; each stop's own sequence field still tells its place on the line.
Record stopsOf(const BusStops& stops) {
  Record list = Record::array();
  for (const auto& stop : stops)
    if (stop) list.push_back(recordOf(*stop));
  return list;
}

Record stepsOf(const std::vector<Step>& steps) {
  Record list = Record::array();
  for (const auto& step : steps) list.push_back(recordOf(step));
  return list;
}

}  // namespace

Record recordOf(Coordinate c) { return {{"longitude", c.longitude}, {"latitude", c.latitude}}; }

Record recordOf(const BusStop& stop) {
  return {{"uid", stop.uid}, {"name", stop.name}, {"sequence", stop.sequence}, {"location", recordOf(stop.location)}};
}

Record recordOf(const BusLine& line) {
  Record r = {{"uid", line.uid},
              {"name", line.name},
              {"type", line.type},
              {"ref", line.ref},
              {"city", line.city},
              {"startStop", line.startStop},
              {"endStop", line.endStop},
              {"distance", line.distance},
              {"duration", line.duration},
              {"headway", line.headway},
              {"firstBus", line.firstBus},
              {"lastBus", line.lastBus},
              {"busStops", stopsOf(line.busStops)},
              {"viaBusStops", stopsOf(line.viaBusStops)},
              {"viaNum", line.viaNum},
              {"polyline", line.polyline}};
  // Set after the brace list because either stop may be absent: a line found by the bus-line
  // search has neither, and its two keys then hold a default Record.
  r["departureStop"] = line.departureStop ? recordOf(*line.departureStop) : Record();
  r["arrivalStop"] = line.arrivalStop ? recordOf(*line.arrivalStop) : Record();
  return r;
}

Record recordOf(const Step& step) {
  return {{"instruction", step.instruction},
          {"road", step.road},
          {"orientation", step.orientation},
          {"action", step.action},
          {"distance", step.distance},
          {"duration", step.duration},
          {"tolls", step.tolls},
          {"polyline", step.polyline}};
}

Record recordOf(const Walking& walking) {
  return {{"origin", recordOf(walking.origin)},
          {"destination", recordOf(walking.destination)},
          {"distance", walking.distance},
          {"duration", walking.duration},
          {"steps", stepsOf(walking.steps)}};
}

Record recordOf(const Route& route) {
  Record transits = Record::array();
  for (const auto& transit : route.transits) {
    // A null transit is dropped, so the record's transit count can be lower than
    // route.transits.size().
    if (!transit) continue;
    Record segments = Record::array();
    for (const auto& segment : transit->segments) {
      Record lines = Record::array();
      for (const auto& line : segment.buslines)
        if (line) lines.push_back(recordOf(*line));
      Record s = {{"buslines", lines}};
      // A segment that needs no walk to its stop keeps the key with a default Record, so every
      // segment record has both "buslines" and "walking".
      s["walking"] = segment.walking ? recordOf(*segment.walking) : Record();
      segments.push_back(std::move(s));
    }
    transits.push_back({{"duration", transit->duration},
                        {"walkingDistance", transit->walkingDistance},
                        {"distance", transit->distance},
                        {"changes", transit->changes},
                        {"segments", segments}});
  }
  Record paths = Record::array();
  for (const auto& path : route.paths) {
    if (!path) continue;
    // Paths carry their own strategy and steps; a transit answer usually has none, which leaves
    // this list empty.
    paths.push_back({{"distance", path->distance},
                     {"duration", path->duration},
                     {"tolls", path->tolls},
                     {"tollDistance", path->tollDistance},
                     {"strategy", path->strategy},
                     {"steps", stepsOf(path->steps)}});
  }
  Record r = {{"origin", recordOf(route.origin)},
              {"destination", recordOf(route.destination)},
              {"taxiCost", route.taxiCost},
              {"distance", route.distance},
              {"transits", transits},
              {"paths", paths}};
  // Only a transit answer that names its time gets the key; walking and driving records never have
  // "time".
  if (!route.time.empty()) r["time"] = route.time;
  return r;
}

}  // namespace platform::map
