#pragma once
// The traffic of a city package on the server's clock. Roads are the
// package's named ways from motorway to tertiary, one road per district and
// name. A road's level (1 smooth … 4 jammed) follows from its class, weekday
// or weekend, the city's time of day (peaks 07:30–09:30 and 17:00–19:30) and
// a seeded variation that changes only at 5-minute boundaries. A seeded daily
// schedule adds events, each one an alert: accidents (the road and its
// neighbours jammed), road works lasting days, traffic controls, congestion
// notices at the peaks and announcements. Everything is a pure function of
// the package, the seed and the time asked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/geo/package.h"

namespace citysim::traffic {

struct Road {
  std::string id;  // "R0001": the road's id in favourites
  std::string name;
  std::string district;                         // "" when the package has no districts there
  std::string cls;                              // motorway, trunk, primary, secondary, tertiary
  std::vector<std::int64_t> features;           // the package features (ways) it is made of
  std::vector<std::vector<geo::LonLat>> lines;  // its stretches of road, each a polyline
  geo::LonLat min, max;                         // bounding box
  std::vector<int> neighbours;                  // roads sharing a point with this one
};

enum class EventKind { Accident, Works, Control, Congestion, Notice };

struct Event {
  EventKind kind;
  int road;
  int cross;                // a crossing road, -1 for none
  std::int64_t start, end;  // seconds since the epoch; a notice ends when it starts
  bool forward;             // direction along the road: west to east or south to north
};

// Seconds in a level slot: levels change only at these boundaries.
inline constexpr std::int64_t kSlotSeconds = 300;

class Simulation {
 public:
  Simulation(std::vector<Road> roads, std::uint32_t seed);
  // The named roads of a package, split by its district areas.
  static Simulation fromPackage(const geo::CityPackage& package, std::uint32_t seed);

  const std::vector<Road>& roads() const { return roads_; }
  // The road of a district and name; with no district (or none matching) the
  // first of that name. -1 when no road has the name.
  int find(std::string_view district, std::string_view name) const;

  // The level of a road class at a time without events: 1 smooth … 4 jammed.
  // `key` tells roads apart in the seeded variation.
  static int baseLevel(std::string_view cls, std::uint64_t key, std::uint32_t seed, std::int64_t t);

  // Every road's level and state ('A'…'E') at a time, events included.
  struct Status {
    int level;
    char state;
  };
  std::vector<Status> statusAt(std::int64_t t) const;

  // The events of the city day (GMT+8) holding t, in start order.
  std::vector<Event> eventsOfDay(std::int64_t t) const;
  // The alerts at a time: events of the last 24 hours and those still
  // running, newest first.
  std::vector<Event> alertsAt(std::int64_t t) const;

  // What an alert shows.
  static const char* typeName(EventKind kind);
  static const char* colour(EventKind kind);  // six hex digits; nullptr for announcements
  std::string content(const Event& event) const;

 private:
  std::vector<Road> roads_;
  std::uint32_t seed_;
};

// "yyyy-MM-dd HH:mm" in city time.
std::string cityMinuteText(std::int64_t t);

}  // namespace citysim::traffic
