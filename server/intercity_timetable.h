#pragma once
// The sample timetables of intercity travel: trains, flights, airport coaches
// and long-distance coaches between 禾沙 and other cities. Everything follows
// from the seed and the city-time date, so the same seed gives the same
// timetable on the same day, and a day's services are daily ones plus some
// that run on certain weekdays only. Pure functions: no clock, no state.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace citysim::intercity {

// Days since 1970-01-01 in city time (GMT+8) of a moment.
std::int64_t cityDay(std::int64_t epochSeconds);
// "yyyy-MM-dd" of a day number, and back; nothing for a malformed or impossible date.
std::string dateText(std::int64_t day);
std::optional<std::int64_t> parseDate(std::string_view text);

// How many days ahead trains are sold, today included.
inline constexpr int kTrainSaleDays = 20;
// How many days ahead the flight schedules reach, today included.
inline constexpr int kFlightDays = 15;

// The service city's codes.
inline constexpr std::string_view kHomeTrainCode = "HSQ";
inline constexpr std::string_view kHomeAirCode = "HES";
inline constexpr std::string_view kHomeName = "禾沙";

struct Train {
  std::string trainNo;
  std::string stPlace, stTime, edPlace, edTime, dura;
  // business, classT, class1, class2, grSleep, rSleep, ySleep, rSit, ySit, nSit
  std::vector<std::string> seats;
};
// The seat keys of a train record, in the order of Train::seats.
const std::vector<std::string_view>& seatKeys();

// Trains between two station codes on a day, by departure time; nothing when
// the pair is not served (one end must be 禾沙).
std::optional<std::vector<Train>> trainsOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                           std::int64_t day);

struct Flight {
  std::string fightId;
  std::string airlineName;
  std::string startCode, endCode;  // air codes
  std::string startName, endName;  // city names
  std::string startPlace, endPlace;
  int departMinute = 0;  // minutes after the day's midnight
  int arriveMinute = 0;  // may pass 24 h
  std::string stopover;  // empty: a direct flight
};

// Flights between two air codes on a day; nothing when the pair is not served.
std::optional<std::vector<Flight>> flightsOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                             std::int64_t day);
// Every flight of a day that touches 禾沙 and departs from (or arrives at) an airport.
std::optional<std::vector<Flight>> airportFlights(std::uint32_t seed, std::string_view code, bool arrivals,
                                                  std::int64_t day);

struct Coach {
  std::string startTime, startStation, endStation, busType, busNo, ticketPrice;
};
// Long-distance coaches between two city names on a day; nothing when the pair is not served.
std::optional<std::vector<Coach>> coachesOn(std::uint32_t seed, std::string_view from, std::string_view to,
                                            std::int64_t day);

// A generator named by the seed and some texts: the same names, the same numbers.
std::mt19937 randomFor(std::uint32_t seed, std::initializer_list<std::string_view> parts);

// "HH:mm" of minutes after midnight (wrapping past 24 h).
std::string clockText(int minutes);

}  // namespace citysim::intercity
