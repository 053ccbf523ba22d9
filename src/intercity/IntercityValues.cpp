/*
 * Turns records from the intercity services into plain structs. Each fromRecord wraps a
 * designated-initializer build in valuereading::fromObject and reads every field as text with
 * textAt, under the key the service uses. Member names often differ from those keys, for example
 * stopover from "stopSta" and duration from "dura". recordsIn and listIn pull out the array under
 * a key, and listIn maps each element through valueOf, so an element that does not read still
 * takes its row.
 */
#include "src/intercity/IntercityValues.h"

#include <nlohmann/json.hpp>

#include "src/Utility/Customm/ValueReading.h"

using platform::base::Record;
using valuereading::fromObject;
using valuereading::textAt;

namespace intercity {

std::optional<Flight> Flight::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Flight{.number = textAt(r, "fightId"),
                  .airline = textAt(r, "airlineName"),
                  .startCity = textAt(r, "startCity"),
                  .endCity = textAt(r, "endCity"),
                  .startPlace = textAt(r, "startPlace"),
                  .endPlace = textAt(r, "endPlace"),
                  .startTime = textAt(r, "startTime"),
                  .endTime = textAt(r, "endTime"),
                  .realEndTime = textAt(r, "realEndTime"),
                  .note = textAt(r, "note"),
                  .reason = textAt(r, "reason"),
                  .stopover = textAt(r, "stopSta"),
                  .status = textAt(r, "status")};
  });
}

std::optional<Train> Train::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Train{.number = textAt(r, "trainNo"),
                 .startPlace = textAt(r, "stPlace"),
                 .endPlace = textAt(r, "edPlace"),
                 .startTime = textAt(r, "stTime"),
                 .endTime = textAt(r, "edTime"),
                 .duration = textAt(r, "dura")};
  });
}

std::optional<TrainSearch> TrainSearch::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    // The service spells the arrival station's key so.
    return TrainSearch{.queryDate = textAt(r, "queryDate"),
                       .fromStation = textAt(r, "fromStation"),
                       .toStation = textAt(r, "toTtation")};
  });
}

std::optional<CoachLine> CoachLine::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return CoachLine{.name = textAt(r, "lineName"),
                     .firstStop = textAt(r, "startSta"),
                     .lastStop = textAt(r, "destSta"),
                     .fare = textAt(r, "ticketPrice"),
                     .departures = textAt(r, "startTime"),
                     .stops = textAt(r, "stopSta"),
                     .notes = textAt(r, "comments")};
  });
}

std::optional<Coach> Coach::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Coach{.departs = textAt(r, "startTime"),
                 .firstStation = textAt(r, "startStation"),
                 .lastStation = textAt(r, "endStation"),
                 .type = textAt(r, "busType"),
                 .number = textAt(r, "busNo"),
                 .fare = textAt(r, "ticketPrice")};
  });
}

std::optional<City> City::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    // The city picker's records use upper-case keys, unlike the other replies.
    return City{.name = textAt(r, "CITY_NAME"), .code = textAt(r, "CITY_CODE"), .pinyin = textAt(r, "CITY_PINYIN")};
  });
}

Record recordsIn(const Record& reply, std::string_view key) {
  // A reply that is not an object gives an empty array, and so does a missing key or a key that
  // holds no array, so callers can always iterate the result.
  if (!reply.is_object()) return Record::array();
  auto list = reply.find(key);
  // The list is returned by value, so callers get a copy that does not depend on the reply.
  return list != reply.end() && list->is_array() ? *list : Record::array();
}

template <typename Value>
std::vector<Value> listIn(const Record& reply, std::string_view key) {
  std::vector<Value> values;
  // A failed element becomes Value{} with all texts empty: an array of three whose middle element
  // is a number yields three values, and the middle one is empty.
  for (const Record& element : recordsIn(reply, key)) values.push_back(valueOf<Value>(element));
  return values;
}

// The template body lives only in this file, so these lines are the only element types other files
// can link against; TrainSearch, Coach and City need their own line here first.
template std::vector<Flight> listIn<Flight>(const Record&, std::string_view);
template std::vector<Train> listIn<Train>(const Record&, std::string_view);
template std::vector<CoachLine> listIn<CoachLine>(const Record&, std::string_view);

}  // namespace intercity
