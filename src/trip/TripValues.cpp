/*
 * Turns the loosely typed records that trip servers answer with into plain values. Every reader
 * goes through under(), numberUnder() and pointUnder(), so a missing key, a wrong type or an
 * unreadable number falls back to "", 0 or nothing instead of failing. Objects keyed "0", "1", …
 * are walked with forEachNumbered and stored in maps by number. TransitPlanSet::handOff cuts one
 * plan out of a search's record, and TransitPlan::fromRecord reads that cut back, including the
 * floats handOff writes.
 */
#include "src/trip/TripValues.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/record_reader.h"

using platform::base::isMissing;
using platform::base::textOf;
using platform::base::valueText;

namespace trip {

namespace {

// The member under key of an object, or null.
const Record* under(const Record& record, std::string_view key) {
  // Only objects are searched, so a key under an array, a text or null yields null.
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it == record.end() ? nullptr : &*it;
}

// Each member of an object whose key writes a whole number ("0", "12", "-1"), with that number.
template <typename Each>
void forEachNumbered(const Record* object, Each each) {
  if (!object || !object->is_object()) return;
  for (auto it = object->begin(); it != object->end(); ++it) {
    const std::string& key = it.key();
    long n = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    // Only canonical decimal keys count: "07" parses to 7, but to_string gives "7", so it is
    // skipped, as are "-0", "1a" and "".
    if (ec != std::errc() || end != key.data() + key.size() || std::to_string(n) != key) continue;
    // Callers store what they get in maps keyed by the number, so the order of the visits does not
    // matter.
    each(n, *it);
  }
}

// Rounds each axis through float so that points read back match the float values handOff writes.
Coordinate singlePrecision(Coordinate c) { return {double(float(c.latitude)), double(float(c.longitude))}; }

}  // namespace

std::optional<double> numberUnder(const Record& record, std::string_view key) {
  const Record* value = under(record, key);
  if (!value) return std::nullopt;
  // A numeric text such as "39.9" counts; booleans, arrays and null give nothing.
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return platform::base::read::numberIn(value->get_ref<const std::string&>());
  return std::nullopt;
}

Coordinate pointUnder(const Record& record, std::string_view latitudeKey, std::string_view longitudeKey) {
  // Each axis falls back to 0 on its own, so a point can have one axis read and the other at 0.
  return {numberUnder(record, latitudeKey).value_or(0), numberUnder(record, longitudeKey).value_or(0)};
}

const Record* firstOf(const Record& reply, std::string_view list) {
  const Record* items = under(reply, list);
  // Null when the list is missing, is not an array or is empty.
  return items && items->is_array() && !items->empty() ? &items->front() : nullptr;
}

TripPlace TripPlace::fromRecord(const Record& place) {
  TripPlace out{textOf(place, "name", ""), textOf(place, "city", ""), {}};
  if (const Record* location = under(place, "location")) out.location = pointUnder(*location, "latitude", "longitude");
  return out;
}

WalkLeg WalkLeg::fromRecord(const Record& walking) {
  WalkLeg leg;
  if (const Record* origin = under(walking, "origin")) leg.origin = pointUnder(*origin, "latitude", "longitude");
  if (const Record* to = under(walking, "destination")) leg.destination = pointUnder(*to, "latitude", "longitude");
  // The distance is cut to whole metres: 812.7 becomes 812.
  leg.metres = long(numberUnder(walking, "distance").value_or(0));
  if (const Record* steps = under(walking, "steps"); steps && steps->is_array() && !steps->empty()) {
    // With a single step, the first and last road come from the same step.
    if (!isMissing(steps->front(), "road")) leg.firstRoad = textOf(steps->front(), "road");
    if (!isMissing(steps->back(), "road")) leg.lastRoad = textOf(steps->back(), "road");
  }
  return leg;
}

std::optional<BusLeg> BusLeg::fromRecord(const Record& entry) {
  // The entry is an array read by position: boarding, alighting, then an optional line and stop
  // count, and it ends in a station list when its last element is an array. For example,
  // ["A","B","12","5",[{name:"X"}]] gives line "12", stops "5" and stations ["X"].
  if (!entry.is_array() || entry.size() < 2) return std::nullopt;
  BusLeg leg{valueText(entry[0]), valueText(entry[1]), std::nullopt, "", {}};
  if (entry.size() > 2) leg.line = valueText(entry[2]);
  if (entry.size() > 3) leg.stops = valueText(entry[3]);
  if (entry.back().is_array())
    for (const auto& station : entry.back()) leg.stations.push_back(textOf(station, "name"));
  return leg;
}

BicycleRide BicycleRide::pointsOf(const Record& ride) {
  BicycleRide out;
  // valueText lets a numeric id come through as text.
  out.id = isMissing(ride, "id") ? "" : valueText(ride["id"]);
  for (auto [key, into] : {std::pair{"startPoint", &out.start},
                           {"startBicycle", &out.startBicycle},
                           {"endBicycle", &out.endBicycle},
                           {"endPoint", &out.end}})
    if (const Record* point = under(ride, key)) *into = pointUnder(*point, "lat", "lng");
  return out;
}

std::optional<BicycleRide> BicycleRide::fromRecord(const Record& reply) {
  // Validates before reading: an id, a non-empty startBicycle object, and numeric lat and lng,
  // numeric texts included, for all four points. pointsOf then reads what has passed.
  if (isMissing(reply, "id")) return std::nullopt;
  const Record* bicycle = under(reply, "startBicycle");
  if (!bicycle || !bicycle->is_object() || bicycle->empty()) return std::nullopt;
  for (const char* key : {"startPoint", "startBicycle", "endBicycle", "endPoint"}) {
    const Record* point = under(reply, key);
    if (!point || !numberUnder(*point, "lat") || !numberUnder(*point, "lng")) return std::nullopt;
  }
  return pointsOf(reply);
}

WalkSearch WalkSearch::fromRecord(const Record& search) {
  WalkSearch out;
  // The walk is read only when MapRoute is an object, but the ride is taken even when its points
  // are unreadable.
  if (const Record* walking = under(search, "MapRoute"); walking && walking->is_object())
    out.walk = WalkLeg::fromRecord(*walking);
  if (const Record* ride = under(search, "bicycle")) out.ride = BicycleRide::pointsOf(*ride);
  return out;
}

namespace {

// The minute of the day of an "HH:MM" text; nothing for anything else.
std::optional<int> minuteOfDay(const Record* time) {
  if (!time || !time->is_string()) return std::nullopt;
  const std::string& text = time->get_ref<const std::string&>();
  // Yields -1 for a non-digit. It reads two characters, so it is only called after the length
  // check below.
  auto digits = [&](size_t at) {
    return std::isdigit(static_cast<unsigned char>(text[at])) && std::isdigit(static_cast<unsigned char>(text[at + 1]))
               ? (text[at] - '0') * 10 + (text[at + 1] - '0')
               : -1;
  };
  // Only exactly "HH:MM" passes: "9:05" and "09:05:00" give nothing, and the range check rejects
  // "24:00".
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const int h = digits(0), m = digits(3);
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  // "07:30" gives 450.
  return h * 60 + m;
}

}  // namespace

std::optional<std::string> laterPlanTime(const Record& plans) {
  const Record* result = under(plans, "MapPlanResult");
  const Record* planned = result ? under(*result, "time") : nullptr;
  // Asked "22:10" with plans for "06:00" returns "06:00"; equal times, or either time missing or
  // malformed, give nothing.
  const auto asked = minuteOfDay(under(plans, "askedTime")), then = minuteOfDay(planned);
  // Plans are never for an earlier time than asked: any other time lies ahead, past midnight or not.
  if (!asked || !then || *asked == *then) return std::nullopt;
  return planned->get<std::string>();
}

TransitPlan TransitPlan::fromRecord(const Record& plan) {
  TransitPlan out;
  out.title = textOf(plan, "title");
  // A hand-off carries askedTime and MapPlanResult, so the plan's own record serves laterPlanTime.
  out.laterTime = laterPlanTime(plan);
  const Record* root = under(plan, "root");
  out.distance = root ? textOf(*root, "distance") : "";
  out.stops = root ? textOf(*root, "stops") : "";
  out.startName = textOf(plan, "startName");
  out.endName = textOf(plan, "endName");
  if (const Record* bus = under(plan, "bus"); bus && bus->is_object()) {
    if (const Record* tips = under(*bus, "tiproute"); tips && tips->is_object())
      for (std::size_t k = 0; k < tips->size(); ++k) out.legs.push_back(textOf(*tips, std::to_string(k), ""));
    forEachNumbered(under(*bus, "onofflineinfo"), [&](long segment, const Record& entry) {
      // Entries that do not read as a bus leg (not an array, or fewer than two items) are dropped,
      // so busLeg() gives null for that segment.
      if (auto leg = BusLeg::fromRecord(entry)) out.busLegs.emplace(segment, std::move(*leg));
    });
    forEachNumbered(under(*bus, "walkroute"), [&](long leg, const Record& walking) {
      // The walking record is copied into a shared constant, so the walking map can keep it past
      // this value's life.
      out.walkSegments.emplace(leg, std::make_shared<const Record>(walking));
    });
  }
  if (const Record* points = under(plan, "lonlat"); points && points->is_object() && !points->empty())
    out.roadPoints = std::make_shared<const Record>(*points);
  if (const Record* result = under(plan, "MapPlanResult")) out.mapResult = std::make_shared<const Record>(*result);
  // The node coordinates are floats written by handOff; rounding again keeps any double stored
  // there at the same precision.
  out.startNode = singlePrecision(pointUnder(plan, "startNodeLat", "startNodeLon"));
  out.endNode = singlePrecision(pointUnder(plan, "endNodeLat", "endNodeLon"));
  return out;
}

const BusLeg* TransitPlan::busLeg(long segment) const {
  auto it = busLegs.find(segment);
  return it == busLegs.end() ? nullptr : &it->second;
}

const Record* TransitPlan::walkSegment(long leg) const {
  auto it = walkSegments.find(leg);
  return it == walkSegments.end() ? nullptr : it->second.get();
}

namespace {

// Entry "%d" of plan of the dictionary under key, or null.
const Record* entryOf(const Record& plans, const char* key, int plan) {
  // The plan number is the decimal key: plan 2 reads entry "2".
  const Record* dictionary = under(plans, key);
  return dictionary && dictionary->is_object() ? under(*dictionary, std::to_string(plan)) : nullptr;
}

}  // namespace

TransitPlanSet TransitPlanSet::fromRecord(const Record& plans) {
  TransitPlanSet out;
  // The count as the server writes it, a leading number.
  out.count = std::max(0, std::atoi(textOf(plans, "totalnum", "0").c_str()));
  out.laterTime = laterPlanTime(plans);
  forEachNumbered(under(plans, "root"), [&](long plan, const Record& root) {
    // Summaries come only from canonically numbered root entries, so their keys need not run from
    // 0 to count-1.
    out.summaries[int(plan)] = {textOf(root, "title"), textOf(root, "distance"), textOf(root, "stops")};
  });
  return out;
}

const Record* TransitPlanSet::pointsOf(const Record& plans, int plan) {
  const Record* points = entryOf(plans, "longlat", plan);
  return points && points->is_object() ? points : nullptr;
}

// Gathers plan i's bus, root and points, the last under "lonlat" instead of "longlat", plus the
// search-wide MapPlanResult and askedTime, so that TransitPlan::fromRecord and laterPlanTime can
// read the result on their own. The two ends are stored as floats.
Record TransitPlanSet::handOff(const Record& plans, int plan, const TripPlace& start, const TripPlace& end) {
  Record out = Record::object();
  if (const Record* bus = entryOf(plans, "bus", plan)) out["bus"] = *bus;
  if (const Record* root = entryOf(plans, "root", plan)) {
    out["root"] = *root;
    out["title"] = textOf(*root, "title");
  }
  if (const Record* points = entryOf(plans, "longlat", plan)) out["lonlat"] = *points;
  if (const Record* result = under(plans, "MapPlanResult")) out["MapPlanResult"] = *result;
  if (const Record* asked = under(plans, "askedTime")) out["askedTime"] = *asked;
  out["startName"] = start.name;
  out["endName"] = end.name;
  out["startNodeLat"] = float(start.location.latitude);
  out["startNodeLon"] = float(start.location.longitude);
  out["endNodeLat"] = float(end.location.latitude);
  out["endNodeLon"] = float(end.location.longitude);
  return out;
}

DrivingPlan DrivingPlan::fromRecord(const Record& plan) {
  DrivingPlan out;
  // Both read a leading number; text without one gives 0.
  out.steps = std::atoi(textOf(plan, "steps", "0").c_str());
  out.metres = std::strtol(textOf(plan, "distance", "0").c_str(), nullptr, 10);
  out.time = textOf(plan, "time");
  if (const Record* msg = under(plan, "msg"); msg && msg->is_array())
    for (const auto& line : *msg) out.instructions.push_back(valueText(line));
  if (const Record* roads = under(plan, "road"); roads && roads->is_object() && !roads->empty())
    out.roads = std::make_shared<const Record>(*roads);
  if (const Record* result = under(plan, "MapPlanResult")) out.mapResult = std::make_shared<const Record>(*result);
  return out;
}

// Integer division drops anything under 100 m: 12345 metres gives "12.3" and 99 gives "0.0".
std::string DrivingPlan::kilometres() const { return fmt::format("{:.1f}", double(metres / 100) / 10.0); }

SavedPlace SavedPlace::fromRecord(const Record& place) {
  SavedPlace out;
  out.roadType = textOf(place, "roadType", "");
  out.roadName = textOf(place, "roadName", "");
  // Records whether roadName is present at all, since address() adds the road only then.
  out.named = !isMissing(place, "roadName");
  out.cityName = textOf(place, "cityName", "");
  out.provinceName = textOf(place, "provinceName", "");
  out.districtName = textOf(place, "districtName", "");
  out.id = textOf(place, "coltRoadId", "");
  out.latitudeText = textOf(place, "geoLat", "");
  out.longitudeText = textOf(place, "geoLon", "");
  return out;
}

// The parts are joined with no separator: "P", "C", "D" and road "R" give "PCDR".
std::string SavedPlace::address() const { return provinceName + cityName + districtName + (named ? roadName : ""); }

Coordinate SavedPlace::location() const {
  auto degrees = [](const std::string& text) {
    // Rounded through float; unreadable text gives 0.
    return double(float(platform::base::read::numberIn(text).value_or(0)));
  };
  return {degrees(latitudeText), degrees(longitudeText)};
}

HotSpot HotSpot::fromRecord(const Record& spot) {
  HotSpot out;
  out.name = textOf(spot, "scenicName");
  if (!isMissing(spot, "scenicAddr")) out.address = textOf(spot, "scenicAddr");
  return out;
}

DailyTrip DailyTrip::fromRecord(const Record& trip) {
  DailyTrip out;
  out.type = textOf(trip, "tripType", "");
  out.id = textOf(trip, "tripScheId", "");
  if (!isMissing(trip, "startTime")) out.startTime = textOf(trip, "startTime");
  if (!isMissing(trip, "tripSche")) out.days = textOf(trip, "tripSche");
  return out;
}

CommuteRoad CommuteRoad::fromRecord(const Record& road) {
  // Ticked only when the leading number of favRoadIndex is 1, so "1" and "01" tick, while "", "2"
  // and "yes" do not.
  return {textOf(road, "roadName", ""), std::atoi(textOf(road, "favRoadIndex", "0").c_str()) == 1};
}

// Stored as text, the form fromRecord reads back.
void CommuteRoad::setTicked(Record& road, bool ticked) { road["favRoadIndex"] = ticked ? "1" : "0"; }

Record CommuteRoad::ofTrip(const Record& trip) {
  Record roads = Record::array();
  const Record* saved = under(trip, "coltroads");
  // With no saved roads, or a non-array, the answer is an empty array, never null.
  if (!saved || !saved->is_array()) return roads;
  for (const auto& one : *saved) {
    if (!one.is_object()) continue;
    Record road = Record::object();
    // Only the four place-name keys are copied; any other field of a saved road is dropped, and
    // non-object entries are skipped.
    for (const char* key : {"cityName", "districtName", "provinceName", "roadName"})
      if (const Record* value = under(one, key)) road[key] = *value;
    setTicked(road, true);
    roads.push_back(std::move(road));
  }
  return roads;
}

}  // namespace trip
