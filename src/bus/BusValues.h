#pragma once
// What the bus screens read from the city server, as values: a line's details
// with its stops, the vehicles on it, the arrivals at a stop, the lines
// passing a stop, and the user's favourite stops and bicycle stations. Each is
// read once from its record here, so the screens read "the line's stops", not
// record keys.
//
// Texts read as the screens always showed them: a missing value, null or a
// missing-value text ("(null)") is "", a number is its text. A record whose
// fields are of the wrong kind (a list where a text belongs) is no value
// (fromRecord gives nothing); a list of them skips what is not a record or
// cannot be read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/record_reader.h"

namespace bus {

// The whole number a text starts with, as the screens read stop numbers,
// directions and seconds: leading blanks, a sign and digits; 0 for none.
inline long long leadingInteger(std::string_view text) { return platform::base::read::leadingWhole(text); }

// A line as the screens that open the real-time screen name it: {busLineName, busLineId}.
struct NamedLine {
  std::string name;
  std::string id;
  static std::optional<NamedLine> fromRecord(const platform::base::Record& record);
  // The same, empty for a record that names none.
  static NamedLine of(const platform::base::Record& record) { return fromRecord(record).value_or(NamedLine{}); }
};

// A stop as the stop search names it: {stationName}.
struct NamedStop {
  std::string name;
  static std::optional<NamedStop> fromRecord(const platform::base::Record& record);
  static NamedStop of(const platform::base::Record& record) { return fromRecord(record).value_or(NamedStop{}); }
};

// One arrival at a stop: seconds and stops to go (texts as the server writes
// them; nothing when missing) and whether it is live (nothing when the
// server does not say: the stop details never do). An empty one is no bus
// coming; one with live false and nothing else is an arrival nobody could
// ask for (the request failed).
struct Arrival {
  std::optional<std::string> seconds;   // dura
  std::optional<std::string> stops;     // stations
  std::optional<std::string> distance;  // metres, at the stop itself
  std::optional<bool> live;             // isReal
  static std::optional<Arrival> fromRecord(const platform::base::Record& record);
};

// A reply's arrivals ("duras"), padded with empty ones to two.
std::vector<Arrival> arrivalsIn(const platform::base::Record& reply);

// The arrivals request of a stop of a line in one direction.
platform::base::Record arrivalRequest(const std::string& lineId, const std::string& lineName,
                                      const std::string& direction, const std::string& stopId,
                                      const std::string& stopName, const std::string& stopNumber);

// The advert a stop may carry.
struct StopAdvert {
  std::string id;    // ADVERT_ID
  std::string page;  // POPU_URL
};

// One stop of a line, in the line's order.
struct Stop {
  std::string id;      // stationId
  std::string name;    // stationName
  std::string number;  // strank: its place along the line
  // geoLat, geoLon as written ("" when unknown).
  std::string latitude;
  std::string longitude;
  std::optional<StopAdvert> advert;
  bool hasPosition() const { return !latitude.empty() && !longitude.empty(); }
  static std::optional<Stop> fromRecord(const platform::base::Record& record);
};

// A line in one direction: the line details request's "busLine".
struct Line {
  std::string id;         // busLineId
  std::string name;       // busLineName
  std::string direction;  // flag: "1" or "2"
  std::string startStop;  // startStation
  std::string endStop;    // endStation
  std::string firstBus;   // startTime
  std::string lastBus;    // endTime
  std::vector<Stop> stops;
  static std::optional<Line> fromRecord(const platform::base::Record& record);
};

// The line a details reply holds; nothing when it holds none (missing, empty, malformed).
std::optional<Line> lineIn(const platform::base::Record& reply);

// A vehicle on a line: its direction (1 or 2), the stop number it is at or
// approaching and where it is (0 on the way, 2 at the stop).
struct Vehicle {
  long long direction = 0;
  std::string stop;
  long long position = 0;
  static std::optional<Vehicle> fromRecord(const platform::base::Record& record);
};

// The vehicles of a real-time reply ("vehiclePos"); nothing when it lists none.
std::optional<std::vector<Vehicle>> vehiclesIn(const platform::base::Record& reply);

// A favourite stop: the server's favourite, or a stop the stop details open
// the real-time screen at.
struct StopFavourite {
  std::string id;          // coltStaId
  std::string userId;      // pubUserId
  std::string lineId;      // busLineId
  std::string lineName;    // busLineName
  std::string direction;   // flag
  std::string stopId;      // stationId
  std::string stopName;    // busStaName
  std::string stopNumber;  // strank
  static std::optional<StopFavourite> fromRecord(const platform::base::Record& record);
};

// The favourites of a reply's list under key.
std::vector<StopFavourite> stopFavouritesIn(const platform::base::Record& reply, std::string_view key);

// A line passing a stop, in one direction, with its next arrival there: an
// entry of the stop details reply.
struct PassingLine {
  std::string lineId;      // busLineId
  std::string lineName;    // busLineName
  std::string stopName;    // stationName
  std::string direction;   // flag
  std::string stopNumber;  // strank
  std::string startStop;   // startStation
  std::string endStop;     // endStation
  Arrival next;
  static std::optional<PassingLine> fromRecord(const platform::base::Record& record);
};

// The records of a reply's list, for search results kept whole in a history.
platform::base::Record recordsIn(const platform::base::Record& reply, std::string_view key);

// The entries of a stop details reply ("stations") that name their line.
std::vector<PassingLine> passingLinesIn(const platform::base::Record& reply);

// The user's home or office as the daily places request answers it.
struct HomeOrOffice {
  std::string kind;  // roadType: "A" home, "B" office ("" when unsaid)
  // geoLat, geoLon in degrees: 0 when missing or no number.
  double latitude = 0;
  double longitude = 0;
  std::string city;  // cityName
  static std::optional<HomeOrOffice> fromRecord(const platform::base::Record& record);
};

// The first place of the reply ("RETDATA"), nothing when it lists none; one
// that cannot be read says nothing but that it is there.
std::optional<HomeOrOffice> firstHomeOrOffice(const platform::base::Record& reply);

// A favourite bicycle station.
struct BicycleFavourite {
  std::string id;         // coltServPosId
  std::string code;       // servPosCode
  std::string name;       // servPosName
  std::string address;    // address
  std::string latitude;   // geoLat
  std::string longitude;  // geoLon
  static std::optional<BicycleFavourite> fromRecord(const platform::base::Record& record);
};

std::vector<BicycleFavourite> bicycleFavouritesIn(const platform::base::Record& reply, std::string_view key);

}  // namespace bus
