#pragma once
// What the intercity services answer, read once where a reply arrives: flights,
// trains, airport coach lines and the cities of the city picker. A text the
// server leaves out, or writes as "(null)" and the like, reads as "". An
// element of a list that is no record, or holds a field of the wrong kind,
// reads as an empty one, so that a list keeps its rows as the server counted
// them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"

namespace intercity {

// A flight of the flight services (dynamics and searches alike).
struct Flight {
  std::string number;  // as the services spell it: `fightId`
  std::string airline;
  std::string startCity, endCity;
  std::string startPlace, endPlace;
  std::string startTime, endTime, realEndTime;
  std::string note, reason, stopover, status;
  static std::optional<Flight> fromRecord(const platform::base::Record& record);
};

// A train of a timetable search; its seats stay in the record it came in.
struct Train {
  std::string number;
  std::string startPlace, endPlace;
  std::string startTime, endTime;
  std::string duration;
  static std::optional<Train> fromRecord(const platform::base::Record& record);
};

// A timetable search's answer about itself: the day asked and the stations' codes.
struct TrainSearch {
  std::string queryDate, fromStation, toStation;
  static std::optional<TrainSearch> fromRecord(const platform::base::Record& record);
};

// A coach line between the airport and the city.
struct CoachLine {
  std::string name;
  std::string firstStop, lastStop;
  std::string fare, departures, stops, notes;
  static std::optional<CoachLine> fromRecord(const platform::base::Record& record);
};

// A long-distance coach of a travel search.
struct Coach {
  std::string departs, firstStation, lastStation, type, number, fare;
  static std::optional<Coach> fromRecord(const platform::base::Record& record);
};

// A city of the picker's table.
struct City {
  std::string name, code, pinyin;
  static std::optional<City> fromRecord(const platform::base::Record& record);
};

// The list under key as it came, for screens that hand its elements on; an
// empty list when the reply holds none there.
platform::base::Record recordsIn(const platform::base::Record& reply, std::string_view key);

// The elements of the list under key, in order: none when the reply holds no list there.
template <typename Value>
std::vector<Value> listIn(const platform::base::Record& reply, std::string_view key);

// One element as its value; an empty value when it does not read.
template <typename Value>
Value valueOf(const platform::base::Record& element) {
  return Value::fromRecord(element).value_or(Value{});
}

}  // namespace intercity
