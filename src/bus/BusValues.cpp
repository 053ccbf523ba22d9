/*
 * Turns server reply records into the bus screens' typed values and builds the arrival request.
 * Each fromRecord goes through valuereading::fromObject and reads its fields with textAt, and the
 * list readers take a list out of a reply by key through valuesIn. Where "absent" must differ from
 * "empty", the result is an optional: presentField, Arrival's live flag, lineIn, vehiclesIn and
 * firstHomeOrOffice.
 */
#include "src/bus/BusValues.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/base/record_reader.h"
#include "src/Utility/Customm/ValueReading.h"

using platform::base::Record;
namespace reader = platform::base::read;

namespace bus {

namespace {

using valuereading::fromObject;
using valuereading::textAt;
using valuereading::valuesIn;

// A text as the screens show it (a missing-value text is no text), told
// apart from no value at all.
std::optional<std::string> presentField(const Record& record, std::string_view key) {
  std::string value = textAt(record, key);
  // An empty result from textAt becomes no value, so the screens can tell "nothing to show" from a
  // text.
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<NamedLine> NamedLine::fromRecord(const Record& record) {
  return fromObject(record, [&] { return NamedLine{textAt(record, "busLineName"), textAt(record, "busLineId")}; });
}

std::optional<NamedStop> NamedStop::fromRecord(const Record& record) {
  return fromObject(record, [&] { return NamedStop{textAt(record, "stationName")}; });
}

// Maps the arguments to the server's upper-case keys in order: lineId to BUS_LINE_ID, on through
// stopNumber to STRANK.
Record arrivalRequest(const std::string& lineId, const std::string& lineName, const std::string& direction,
                      const std::string& stopId, const std::string& stopName, const std::string& stopNumber) {
  return {{"BUS_LINE_ID", lineId}, {"BUS_LINE_NAME", lineName}, {"FLAG", direction},
          {"STATION_ID", stopId},  {"STATION_NAME", stopName},  {"STRANK", stopNumber}};
}

std::optional<Arrival> Arrival::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    std::optional<bool> live;
    // live stays empty when isReal is missing, so an unknown flag differs from false.
    if (!platform::base::isMissing(record, "isReal")) live = platform::base::isTrueFlag(record, "isReal");
    return Arrival{presentField(record, "dura"), presentField(record, "stations"), presentField(record, "distance"),
                   live};
  });
}

std::vector<Arrival> arrivalsIn(const Record& reply) {
  // Padded with default Arrivals to at least two, so readers can use indexes 0 and 1; a reply with
  // one arrival gives a second that is empty in every field.
  auto arrivals = valuesIn(reply, "duras", &Arrival::fromRecord);
  while (arrivals.size() < 2) arrivals.emplace_back();
  return arrivals;
}

std::optional<Stop> Stop::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    Stop stop{textAt(record, "stationId"), textAt(record, "stationName"), textAt(record, "strank"),
              textAt(record, "geoLat"),    textAt(record, "geoLon"),      std::nullopt};
    // member gives null when there is no "ADV" key, and then advert stays nullopt.
    if (const Record* advert = reader::member(record, "ADV")) {
      // Any advert makes the row taller; only a record of one says what it is.
      stop.advert = StopAdvert{};
      if (advert->is_object()) stop.advert = StopAdvert{textAt(*advert, "ADVERT_ID"), textAt(*advert, "POPU_URL")};
    }
    return stop;
  });
}

std::optional<Line> Line::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    return Line{textAt(record, "busLineId"),  textAt(record, "busLineName"),
                textAt(record, "flag"),       textAt(record, "startStation"),
                textAt(record, "endStation"), textAt(record, "startTime"),
                textAt(record, "endTime"),    valuesIn(record, "stations", &Stop::fromRecord)};
  });
}

std::optional<Line> lineIn(const Record& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto line = reply.find("busLine");
  // No value for a reply that is not an object, has no "busLine", or has an empty one; otherwise
  // the result of Line::fromRecord, which may itself be empty.
  if (line == reply.end() || line->empty()) return std::nullopt;
  return Line::fromRecord(*line);
}

std::optional<Vehicle> Vehicle::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    // flag and position become integers through leadingInteger, while strank stays text.
    return Vehicle{leadingInteger(textAt(record, "flag")), textAt(record, "strank"),
                   leadingInteger(textAt(record, "position"))};
  });
}

std::optional<std::vector<Vehicle>> vehiclesIn(const Record& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto list = reply.find("vehiclePos");
  // No value when "vehiclePos" is missing, is not a list, or is empty; this way "no vehicles"
  // differs from an empty result.
  if (list == reply.end() || !list->is_array() || list->empty()) return std::nullopt;
  return valuesIn(reply, "vehiclePos", &Vehicle::fromRecord);
}

std::optional<StopFavourite> StopFavourite::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    return StopFavourite{textAt(record, "coltStaId"),   textAt(record, "pubUserId"), textAt(record, "busLineId"),
                         textAt(record, "busLineName"), textAt(record, "flag"),      textAt(record, "stationId"),
                         textAt(record, "busStaName"),  textAt(record, "strank")};
  });
}

std::vector<StopFavourite> stopFavouritesIn(const Record& reply, std::string_view key) {
  // The caller names the list key, since different replies carry their favourites under different
  // keys.
  return valuesIn(reply, key, &StopFavourite::fromRecord);
}

std::optional<PassingLine> PassingLine::fromRecord(const Record& record) {
  return fromObject(record, [&]() -> std::optional<PassingLine> {
    PassingLine line{textAt(record, "busLineId"),   textAt(record, "busLineName"),
                     textAt(record, "stationName"), textAt(record, "flag"),
                     textAt(record, "strank"),      textAt(record, "startStation"),
                     textAt(record, "endStation"),  {}};
    // An entry that names no line cannot be grouped or opened.
    if (line.lineId.empty() || line.lineName.empty()) return std::nullopt;
    // The next arrival is read from the same record; if it fails to read, the whole entry is
    // dropped.
    auto next = Arrival::fromRecord(record);
    if (!next) return std::nullopt;
    line.next = *next;
    return line;
  });
}

// Keeps only the object entries of the list, copied as plain records into a new array; other
// entries are skipped.
Record recordsIn(const Record& reply, std::string_view key) {
  Record records = Record::array();
  for (auto& record : valuesIn(reply, key, [](const Record& entry) {
         return entry.is_object() ? std::optional<Record>(entry) : std::nullopt;
       }))
    records.push_back(std::move(record));
  return records;
}

std::vector<PassingLine> passingLinesIn(const Record& reply) {
  return valuesIn(reply, "stations", &PassingLine::fromRecord);
}

std::optional<HomeOrOffice> HomeOrOffice::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    // A missing or non-numeric coordinate becomes 0.
    auto degrees = [&](std::string_view key) { return reader::numberIn(textAt(record, key)).value_or(0); };
    return HomeOrOffice{textAt(record, "roadType"), degrees("geoLat"), degrees("geoLon"), textAt(record, "cityName")};
  });
}

std::optional<HomeOrOffice> firstHomeOrOffice(const Record& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto places = reply.find("RETDATA");
  if (places == reply.end() || !places->is_array() || places->empty()) return std::nullopt;
  // A first entry that fails to read still yields a default HomeOrOffice, so a non-empty "RETDATA"
  // list always gives a value, and a list whose first entry is a number gives HomeOrOffice{}.
  return HomeOrOffice::fromRecord(places->front()).value_or(HomeOrOffice{});
}

std::optional<BicycleFavourite> BicycleFavourite::fromRecord(const Record& record) {
  return fromObject(record, [&] {
    return BicycleFavourite{textAt(record, "coltServPosId"), textAt(record, "servPosCode"),
                            textAt(record, "servPosName"),   textAt(record, "address"),
                            textAt(record, "geoLat"),        textAt(record, "geoLon")};
  });
}

std::vector<BicycleFavourite> bicycleFavouritesIn(const Record& reply, std::string_view key) {
  // The caller names the list key, as with the stop favourites.
  return valuesIn(reply, key, &BicycleFavourite::fromRecord);
}

}  // namespace bus
