/*
 * Turns a route search answer into the plan records the trip screens read. transitPlanRecord walks
 * each transit's segments and builds, per plan, a point dictionary, walking and line tips under
 * one running key, and the boarding data of each segment's first bus line. The driving functions
 * take the first point of a few chosen steps' polylines. Coordinates go through placeform's
 * millionth rounding, so plan records and history entries agree. The route's own record goes under
 * "MapPlanResult" so it can be read back.
 */
#include "src/map/PlanRecords.h"

#include <fmt/core.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/map/search_records.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "src/map/PlaceForm.h"

using platform::base::Record;
using platform::map::Coordinate;

namespace {

// A point at (0, 0) for a segment without a walk, so the numbering of the later points does not
// shift.
Record zeroPoint() { return {{"longitude", "0"}, {"latitude", "0"}}; }

// The parts with the separator only between them: an empty vector gives "", and a single part
// comes back unchanged.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

// A single-precision number that fills the whole text, as the driving points are read.
std::optional<float> floatOf(const std::string& text) {
  // Needed because an empty text would otherwise pass the full-read check below (end equals start)
  // and read as 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  float value = std::strtof(text.c_str(), &end);
  // The whole text must be read, so "116.4x" fails; range errors and infinities or NaN fail too.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The first point of a step's polyline, read in single precision; none without two numbers.
std::optional<Record> firstDrivingPoint(const std::string& polyline) {
  // A polyline such as "116.4,39.9;116.5,39.9" gives "116.4,39.9": longitude before the first
  // comma, latitude after it. Without ';' the whole text is the first point.
  const std::string first = polyline.substr(0, polyline.find(';'));
  const size_t comma = first.find(',');
  if (comma == std::string::npos) return std::nullopt;
  std::string latitudePart = first.substr(comma + 1);
  // A third field, as in "lon,lat,alt", is dropped.
  latitudePart = latitudePart.substr(0, latitudePart.find(','));
  auto longitude = floatOf(first.substr(0, comma)), latitude = floatOf(latitudePart);
  if (!longitude || !latitude) return std::nullopt;
  // The product is taken in single precision before it is widened, so digits past float precision
  // carry float rounding.
  return Record{{"longitude", fmt::format("{}", placeform::wholeMillionths(double(*longitude * 1000000.0f)))},
                {"latitude", fmt::format("{}", placeform::wholeMillionths(double(*latitude * 1000000.0f)))}};
}

}  // namespace

namespace PlanRecords {

// Shares placeform's rounding: 39.9123456 gives "39912345".
std::string coordinateText(double degrees) { return placeform::microDegrees(degrees); }

Record coordinateRecord(Coordinate c) {
  return {{"longitude", coordinateText(c.longitude)}, {"latitude", coordinateText(c.latitude)}};
}

// A missing key reads as "0" and a non-object gives (0, 0); "39912345" gives 39.912345 degrees.
Coordinate coordinateOf(const Record& point) {
  auto degrees = [&](const char* key) { return placeform::degreesOfMicro(platform::base::textOf(point, key, "0")); };
  if (!point.is_object()) return {};
  return {degrees("latitude"), degrees("longitude")};
}

// With no "(" the find gives npos, and the whole name comes back.
std::string shortLineName(const std::string& name) { return name.substr(0, name.find('(')); }

// Each transit becomes plan "i" in "root", "bus" and "longlat"; the keys of tipRoute and walkRoute
// run on across all of a plan's segments, while onOff is keyed by segment index.
Record transitPlanRecord(const platform::map::Route& route, const std::string& askedTime) {
  Record record = {{"totalnum", fmt::format("{}", route.transits.size())},
                   {"root", Record::object()},
                   {"bus", Record::object()},
                   {"longlat", Record::object()}};
  for (size_t i = 0; i < route.transits.size(); ++i) {
    const std::string plan = fmt::format("{}", i);
    Record points = {{"0", coordinateRecord(route.origin)}, {"1", coordinateRecord(route.destination)}};
    Record onOff = Record::object(), walkRoute = Record::object(), tipRoute = Record::object();
    std::vector<std::string> titles;
    long distance = 0;
    long stops = 0;
    // The last tip key used: a walk tip goes at key+1, a line tip at key+2. A walk with a bus
    // gives tips "0" and "1" (key becomes 1); a following walk-only segment gives "2" (key becomes
    // 2).
    long key = -1;
    const auto& transit = route.transits[i];
    // A null transit still gets its entries: an empty title, distance "0.0" and stops "0".
    const size_t segments = transit ? transit->segments.size() : 0;
    for (size_t j = 0; j < segments; ++j) {
      const auto& segment = transit->segments[j];
      const platform::map::Walking* walking = segment.walking.get();
      // Only the first segment's walk counts toward the plan's distance.
      if (j == 0) distance = walking ? walking->distance : 0;
      // Segment j's walk puts its origin at "2j+2" and its destination at "2j+3"; "0" and "1" are
      // the route's ends.
      points[fmt::format("{}", 2 * j + 2)] = walking ? coordinateRecord(walking->origin) : zeroPoint();
      points[fmt::format("{}", 2 * j + 3)] = walking ? coordinateRecord(walking->destination) : zeroPoint();

      long walked = 0;
      std::vector<std::string> instructions;
      if (walking)
        for (const auto& step : walking->steps) {
          walked += step.distance;
          if (!platform::base::isMissingText(step.instruction)) instructions.push_back(step.instruction);
        }
      // Written even without a walk ("0" metres and no instructions), so each segment has a walk
      // tip.
      tipRoute[fmt::format("{}", key + 1)] = fmt::format("步行{}米;{}", walked, joined(instructions, ","));
      if (walking) walkRoute[fmt::format("{}", key + 1)] = platform::map::recordOf(*walking);

      std::vector<std::string> names;
      for (size_t m = 0; m < segment.buslines.size(); ++m) {
        const auto& line = segment.buslines[m];
        if (!line) continue;
        // Only the first line of a segment counts toward onOff, stops and distance. Every named
        // line goes into the title as an alternative, joined by "/".
        if (m == 0) {
          Record via = Record::array();
          for (const auto& stop : line->viaBusStops)
            if (stop) via.push_back(platform::map::recordOf(*stop));
          onOff[fmt::format("{}", j)] =
              Record::array({line->departureStop ? line->departureStop->name : "",
                             line->arrivalStop ? line->arrivalStop->name : "", shortLineName(line->name),
                             fmt::format("{}", line->viaBusStops.size() + 1), line->uid, float(line->distance), via});
          // Three via stops count as 4 stops.
          stops += long(line->viaBusStops.size()) + 1;
          distance += long(std::trunc(line->distance));
        }
        if (!platform::base::isMissingText(line->name)) names.push_back(shortLineName(line->name));
      }
      if (!names.empty()) {
        const std::string lines = joined(names, "/");
        titles.push_back(lines);
        tipRoute[fmt::format("{}", key + 2)] = lines;
        walkRoute[fmt::format("{}", key + 2)] = platform::map::recordOf(*segment.buslines.front());
        key += 2;
      } else {
        key += 1;
      }
    }
    // Metres to kilometres, truncated to one decimal: 12345 gives 123 after the integer division,
    // so "12.3"; anything under 100 gives "0.0".
    record["root"][plan] = {{"title", joined(titles, " → ")},
                            {"distance", fmt::format("{:.1f}", double(distance / 100) / 10.0)},
                            {"stops", fmt::format("{}", stops)}};
    record["bus"][plan] = {{"tiproute", tipRoute}, {"onofflineinfo", onOff}, {"walkroute", walkRoute}};
    record["longlat"][plan] = points;
  }
  record["MapPlanResult"] = platform::map::recordOf(route);
  if (!askedTime.empty()) record["askedTime"] = askedTime;
  return record;
}

Record drivingPlanRecord(const platform::map::Route& route, const platform::map::Path& path,
                         const Record& routeRecord) {
  Record points = {{"0", coordinateRecord(route.origin)}, {"1", coordinateRecord(route.destination)}};
  Record messages = Record::array();
  const long count = long(path.steps.size());
  int next = 2;
  // Only points that were read take a key, so the keys stay consecutive from "2".
  for (long j = 0; j < count; ++j) {
    const auto& step = path.steps[size_t(j)];
    if (!platform::base::isMissingText(step.instruction)) messages.push_back(step.instruction);
    // The first three steps and the last two stand for the way.
    if ((j <= 2 || j >= count - 2) && !platform::base::isMissingText(step.polyline))
      if (auto point = firstDrivingPoint(step.polyline)) points[fmt::format("{}", next++)] = *point;
  }
  // "steps" is the step count plus two: 6 steps give "8".
  return {{"distance", fmt::format("{}", path.distance)},
          {"time", UICustommSystemTime::theTimeformatFromSeconds(path.duration)},
          {"steps", fmt::format("{}", count + 2)},
          {"msg", messages},
          {"road", points},
          {"MapPlanResult", routeRecord}};
}

Record drivingPlanRecords(const platform::map::Route& route) {
  Record records = Record::array();
  if (route.paths.empty()) return records;
  // Converted once and shared by every path's record. Null paths are skipped, so an array index
  // can differ from its path index.
  const Record routeRecord = platform::map::recordOf(route);
  for (const auto& path : route.paths)
    if (path) records.push_back(drivingPlanRecord(route, *path, routeRecord));
  return records;
}

}  // namespace PlanRecords
