#pragma once
// Live buses of the stand-in server: the bus lines and stops of a city
// package, and vehicles that leave stop 0 on the package's timetable (each
// line's first and last bus and headway, the same the trip planner reads) and
// drive the route. Everything here is a pure function of the package, the seed and the
// server second, so two requests within one second get the same answer and
// any second can be asked about without keeping state.
//
// A trip that leaves stop 0 at second D stands 20 s at every stop, the first
// and the last included: it appears at stop 0 at D - 20, and between two stops
// it drives the route at the trip's own speed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace citysim::bus {

inline constexpr std::int64_t kDwellSeconds = 20;
inline constexpr int kMostArrivals = 3;

struct Stop {
  std::string id;    // stationId: the package's stop uid
  std::string name;  // stationName, the same text in every method
  double lon = 0, lat = 0;
};

// One direction of a line: its stops in route order (the index is `strank`).
struct Direction {
  std::vector<int> stops;         // indices into Network::stops
  std::vector<double> distances;  // metres along the route from stop 0
};

struct Line {
  std::string id;                     // busLineId: the uid of direction 1's route relation
  std::string name;                   // busLineName: the short name, "12路"
  std::vector<Direction> directions;  // one or two; [0] is direction 1
  int firstMinute = 360;              // service hours in city minutes; 0 and 1440 run all night
  int lastMinute = 1320;
  int headway = 600;                  // seconds between two departures from stop 0
  double speed = 6;  // metres per second before a trip's own factor
  bool allNight() const { return firstMinute == 0 && lastMinute == 1440; }
};

struct Network {
  std::uint32_t seed = 1;
  std::vector<Stop> stops;
  std::vector<Line> lines;
  std::vector<bool> advertised;  // per stop: one of the stops that the most lines serve
};

// One route relation of a package: a line direction, with its line's timetable.
struct Route {
  std::string uid;  // "r9001"
  std::string ref;  // "12路"
  std::vector<int> stops;
  std::vector<double> distances;
  int firstMinute = 360, lastMinute = 1320;  // the package's first_bus and last_bus ("24:00": 1440)
  int headway = 600;                         // seconds
};

// The route relations as lines: relations with the same `ref` are the
// directions of one line, in the given order; the first relation of a line
// gives its hours and headway. A line from 00:00 to 24:00 runs all night.
Network networkOf(std::vector<Stop> stops, const std::vector<Route>& routes, std::uint32_t seed);
// The same from a city package file's stops and lines (only those tables are
// read). Throws std::runtime_error when the file cannot be read.
Network loadNetwork(const std::filesystem::path& package, std::uint32_t seed);

struct Trip {
  std::int64_t departure = 0;  // the second it leaves stop 0
  double speed = 0;            // metres per second
};

// Seconds at which the trip starts standing at each stop.
std::vector<std::int64_t> arrivalTimes(const Direction& direction, const Trip& trip);

// Where a trip is at a second: standing at stop `strank` (position 2) or on
// the way to it (position 0); nothing before it appears or after it leaves
// the last stop.
struct Vehicle {
  int strank = 0;
  int position = 0;
  double along = 0;  // metres along the route from stop 0
};
std::optional<Vehicle> vehicleOf(const Direction& direction, const Trip& trip, std::int64_t now);

struct Arrival {
  std::int64_t dura = 0;      // seconds until the vehicle stands at the stop
  int stations = 0;           // stops between it and the stop
  std::int64_t distance = 0;  // metres along the route
};
// The vehicles of these trips not yet past stop `strank`, soonest first, at most three.
std::vector<Arrival> arrivalsAt(const Direction& direction, std::span<const Trip> trips, int strank, std::int64_t now);

// The seeded trips of one line direction that are on the road at `now`.
std::vector<Trip> tripsOnRoad(const Network& network, int line, int direction, std::int64_t now);

}  // namespace citysim::bus
