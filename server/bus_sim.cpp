/*
 * Simulates buses deterministically from a seed and the clock. loadNetwork reads stops, lines and
 * ordered line stops from a SQLite package, and networkOf groups routes by ref into lines of at
 * most two directions and marks advertised stops. For a given second, tripsOnRoad derives each
 * city day's departures and keeps the trips still running. arrivalTimes lays out a trip's stop
 * times from distances, speed and dwell, and vehicleOf and arrivalsAt read positions and upcoming
 * arrivals from those times. Nothing is kept between calls; every answer is recomputed.
 */
#include "server/bus_sim.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "server/store.h"

namespace citysim::bus {

namespace {

constexpr std::int64_t kCityOffset = 8 * 3600;  // city time is UTC+8
constexpr std::int64_t kDay = 86400;

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The mixer is chained so every argument shifts the result, and swapping two arguments gives a
// different hash.
std::uint64_t hashOf(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0, std::uint64_t e = 0) {
  return mix(mix(mix(mix(mix(a) ^ b) ^ c) ^ d) ^ e);
}

// A fixed byte-wise hash gives the same value for an id on every run, which std::hash does not
// promise.
std::uint64_t textHash(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::int64_t cityDayOf(std::int64_t second) {
  std::int64_t local = second + kCityOffset;
  // Floor division: local -1 gives (-1 - 86400 + 1) / 86400 = -1, day -1 rather than 0.
  return local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
}

// Gives the UTC second at which a city day starts, the inverse of cityDayOf.
std::int64_t dayStart(std::int64_t day) { return day * kDay - kCityOffset; }

// Where in its headway an all-night line's day begins: lines do not all leave on the hour.
int phaseOf(const Network& network, const Line& line, int direction, std::int64_t day) {
  auto h = hashOf(network.seed, textHash(line.id), static_cast<std::uint64_t>(direction),
                  static_cast<std::uint64_t>(day), 0);
  // The phase is in seconds within [0, headway). max(1, …) avoids a modulo by zero.
  return static_cast<int>(h % static_cast<std::uint64_t>(std::max(1, line.headway)));
}

double speedFactorOf(const Network& network, const Line& line, int direction, std::int64_t departure) {
  auto h = hashOf(network.seed ^ 0x5eedULL, textHash(line.id), static_cast<std::uint64_t>(direction),
                  static_cast<std::uint64_t>(departure));
  // A factor from 0.85 to 1.15 in steps of 0.01, fixed for each departure, so trips of one line
  // run at slightly different speeds.
  return 0.85 + static_cast<double>(h % 31) / 100.0;
}

// The seconds at which a direction's trips of one city day leave stop 0: one
// every headway from the first bus to the last. An all-night line's day ends
// where the next one's first departure begins, never nearer it than half a
// headway.
std::vector<std::int64_t> departuresOf(const Network& network, const Line& line, int direction, std::int64_t day) {
  std::vector<std::int64_t> out;
  // Departures are never closer than 60 seconds, even with a headway of 0.
  const std::int64_t gap = std::max(60, line.headway);
  if (line.allNight()) {
    auto firstOf = [&](std::int64_t d) { return dayStart(d) + phaseOf(network, line, direction, d); };
    const std::int64_t next = firstOf(day + 1);
    // With headway 600, a phase of 100 today and 300 tomorrow, the last departure is dayStart +
    // 85900. The next one would leave only 200 seconds before tomorrow's first at +86700, which is
    // not more than 300.
    for (std::int64_t at = firstOf(day); next - at > gap / 2; at += gap) out.push_back(at);
    return out;
  }
  // A last bus before the first runs past midnight: the day's service ends the next day.
  const std::int64_t first = dayStart(day) + line.firstMinute * 60;
  std::int64_t end = dayStart(day) + line.lastMinute * 60;
  // With a first bus at 05:30 and a last at 00:30, end moves a day on, so the departures run until
  // 00:30 the next day.
  if (end < first) end += kDay;
  for (std::int64_t at = first; at <= end; at += gap) out.push_back(at);
  return out;
}

}  // namespace

Network networkOf(std::vector<Stop> stops, const std::vector<Route>& routes, std::uint32_t seed) {
  Network network;
  network.seed = seed;
  network.stops = std::move(stops);
  std::map<std::string, int> byRef;
  for (const auto& route : routes) {
    // Routes with no stops, or with a distance count that differs from the stop count, are
    // dropped.
    if (route.stops.empty() || route.stops.size() != route.distances.size()) continue;
    // The first route of a ref creates the line, and its uid, times and headway serve every
    // direction of that line.
    auto [it, added] = byRef.emplace(route.ref, static_cast<int>(network.lines.size()));
    if (added) {
      Line line;
      line.id = route.uid;
      line.name = route.ref;
      line.firstMinute = route.firstMinute;
      line.lastMinute = route.lastMinute;
      line.headway = route.headway;
      auto h = hashOf(seed, textHash(route.ref), 7);
      line.speed = (18.0 + static_cast<double>(h % 71) / 10.0) / 3.6;  // 18-25 km/h
      network.lines.push_back(std::move(line));
    }
    auto& line = network.lines[static_cast<std::size_t>(it->second)];
    // A third relation of a ref is ignored, so a line has at most two directions.
    if (line.directions.size() == 2) continue;  // a third relation of one ref is not a direction
    line.directions.push_back({route.stops, route.distances});
  }

  // The stops that the most lines serve carry an advert.
  std::vector<std::set<int>> linesAt(network.stops.size());
  for (int l = 0; l < static_cast<int>(network.lines.size()); ++l)
    for (const auto& direction : network.lines[static_cast<std::size_t>(l)].directions)
      for (int s : direction.stops) linesAt[static_cast<std::size_t>(s)].insert(l);
  std::size_t most = 0;
  for (const auto& set : linesAt) most = std::max(most, set.size());
  network.advertised.resize(network.stops.size());
  for (std::size_t s = 0; s < linesAt.size(); ++s) network.advertised[s] = most > 0 && linesAt[s].size() == most;
  return network;
}

Network loadNetwork(const std::filesystem::path& file, std::uint32_t seed) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still allocate a handle, so it is closed before throwing.
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
  std::vector<Stop> stops;
  std::map<std::int64_t, int> stopIndex;
  {
    Statement q(db, "SELECT id, uid, name, lon, lat FROM stops ORDER BY id");
    while (q.step()) {
      // The package's stop id is mapped to the index in stops, which directions store.
      stopIndex[q.integer(0)] = static_cast<int>(stops.size());
      stops.push_back({q.text(1), q.text(2), q.real(3), q.real(4)});
    }
  }
  std::vector<Route> routes;
  std::map<std::int64_t, std::size_t> routeIndex;
  {
    Statement q(db, "SELECT id, uid, ref, headway, first_bus, last_bus FROM lines ORDER BY id");
    auto minuteOf = [](const std::string& hhmm) {
      // Only an exact "HH:MM" is accepted: "05:30" gives 5 * 60 + 30 = 330, since atoi stops at
      // ':'. Anything else gives -1 and leaves the Route's own default times.
      return hhmm.size() == 5 ? std::atoi(hhmm.c_str()) * 60 + std::atoi(hhmm.c_str() + 3) : -1;
    };
    while (q.step()) {
      routeIndex[q.integer(0)] = routes.size();
      Route route{q.text(1), q.text(2), {}, {}};
      route.headway = static_cast<int>(q.integer(3));
      const int first = minuteOf(q.text(4)), last = minuteOf(q.text(5));
      if (first >= 0 && last >= 0) route.firstMinute = first, route.lastMinute = last;
      routes.push_back(std::move(route));
    }
  }
  {
    // The ordering by line and seq makes each route's stops and distances append in travel order.
    Statement q(db, "SELECT line, stop, distance FROM line_stops ORDER BY line, seq");
    while (q.step()) {
      auto route = routeIndex.find(q.integer(0));
      auto stop = stopIndex.find(q.integer(1));
      // An unknown line or stop aborts the whole load, and the package then gives no buses at all.
      if (route == routeIndex.end() || stop == stopIndex.end()) throw std::runtime_error("a line names a missing stop");
      routes[route->second].stops.push_back(stop->second);
      routes[route->second].distances.push_back(q.real(2));
    }
  }
  return networkOf(std::move(stops), routes, seed);
}

std::vector<std::int64_t> arrivalTimes(const Direction& direction, const Trip& trip) {
  std::vector<std::int64_t> out;
  out.reserve(direction.stops.size());
  // Starts one dwell before the departure, so the first stop's arrival plus dwell equals the
  // departure. Each later stop adds a dwell and the travel time, at least 1 second. Distances 0
  // and 600 at 5 m/s put stop 1 at departure + 120.
  std::int64_t at = trip.departure - kDwellSeconds;
  for (std::size_t k = 0; k < direction.stops.size(); ++k) {
    if (k > 0) {
      double metres = direction.distances[k] - direction.distances[k - 1];
      at += kDwellSeconds + std::max<std::int64_t>(1, std::llround(metres / trip.speed));
    }
    out.push_back(at);
  }
  return out;
}

namespace {

std::optional<Vehicle> vehicleFrom(const Direction& direction, const std::vector<std::int64_t>& arrivals,
                                   std::int64_t now) {
  // The vehicle is off the road before its first arrival and after its dwell at the last stop.
  if (arrivals.empty() || now < arrivals.front() || now >= arrivals.back() + kDwellSeconds) return std::nullopt;
  // The last stop the trip has reached by now.
  auto reached = std::upper_bound(arrivals.begin(), arrivals.end(), now) - arrivals.begin() - 1;
  auto k = static_cast<std::size_t>(reached);
  std::int64_t leaves = arrivals[k] + kDwellSeconds;
  // While dwelling, the vehicle is placed exactly at stop k.
  if (now < leaves) return Vehicle{static_cast<int>(k), 2, direction.distances[k]};
  // Reached only when k is not the last stop: at the last stop, now < arrivals.back() + dwell =
  // leaves. The position is interpolated linearly between stops k and k + 1.
  double share = static_cast<double>(now - leaves) / static_cast<double>(arrivals[k + 1] - leaves);
  double along = direction.distances[k] + (direction.distances[k + 1] - direction.distances[k]) * share;
  return Vehicle{static_cast<int>(k + 1), 0, along};
}

}  // namespace

std::optional<Vehicle> vehicleOf(const Direction& direction, const Trip& trip, std::int64_t now) {
  if (direction.stops.empty()) return std::nullopt;
  return vehicleFrom(direction, arrivalTimes(direction, trip), now);
}

std::vector<Arrival> arrivalsAt(const Direction& direction, std::span<const Trip> trips, int strank, std::int64_t now) {
  std::vector<Arrival> out;
  if (strank < 0 || static_cast<std::size_t>(strank) >= direction.stops.size()) return out;
  auto s = static_cast<std::size_t>(strank);
  for (const auto& trip : trips) {
    auto arrivals = arrivalTimes(direction, trip);
    auto vehicle = vehicleFrom(direction, arrivals, now);
    // Trips whose vehicle is already beyond the asked stop are skipped.
    if (!vehicle || vehicle->strank > strank) continue;
    // dura is clamped to 0 for a bus dwelling at the stop. stations is the number of stops still
    // to go.
    out.push_back({std::max<std::int64_t>(0, arrivals[s] - now), strank - vehicle->strank,
                   std::llround(direction.distances[s] - vehicle->along)});
  }
  // The sort is stable, so trips tied on dura keep their departure order. The list is then cut to
  // kMostArrivals.
  std::stable_sort(out.begin(), out.end(), [](const Arrival& a, const Arrival& b) { return a.dura < b.dura; });
  if (out.size() > static_cast<std::size_t>(kMostArrivals)) out.resize(kMostArrivals);
  return out;
}

std::vector<Trip> tripsOnRoad(const Network& network, int lineIndex, int directionIndex, std::int64_t now) {
  std::vector<Trip> out;
  if (lineIndex < 0 || static_cast<std::size_t>(lineIndex) >= network.lines.size()) return out;
  const auto& line = network.lines[static_cast<std::size_t>(lineIndex)];
  if (directionIndex < 1 || static_cast<std::size_t>(directionIndex) > line.directions.size()) return out;
  const auto& direction = line.directions[static_cast<std::size_t>(directionIndex - 1)];
  if (direction.stops.empty()) return out;
  // A trip of yesterday can still be on the road after midnight.
  const std::int64_t today = cityDayOf(now);
  for (std::int64_t day = today - 1; day <= today; ++day) {
    for (std::int64_t departure : departuresOf(network, line, directionIndex, day)) {
      // Departures ascend, so once one lies in the future, the rest do too.
      if (departure - kDwellSeconds > now) break;
      Trip trip{departure, line.speed * speedFactorOf(network, line, directionIndex, departure)};
      auto arrivals = arrivalTimes(direction, trip);
      // A trip is kept only while it has not yet left its last stop.
      if (now < arrivals.back() + kDwellSeconds) out.push_back(trip);
    }
  }
  return out;
}

}  // namespace citysim::bus
