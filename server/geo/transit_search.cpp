#include "server/geo/transit_search.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "server/citydata/geo.h"

namespace citysim::geo::routing {

std::vector<bool> TransitPlanner::runningAt(int minuteOfDay) const {
  const auto& lines = package.lines();
  std::vector<bool> running(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const int first = minutesOf(lines[l].firstBus), last = minutesOf(lines[l].lastBus);
    running[l] =
        last >= first ? minuteOfDay >= first && minuteOfDay <= last : minuteOfDay >= first || minuteOfDay <= last;
  }
  return running;
}

std::vector<int> TransitPlanner::startsAfter(int minuteOfDay) const {
  std::set<std::pair<int, int>> starts;  // (minutes to wait, minute of the day)
  for (const auto& line : package.lines()) {
    const int first = minutesOf(line.firstBus);
    starts.insert({((first - minuteOfDay) % kDayMinutes + kDayMinutes) % kDayMinutes, first});
  }
  std::vector<int> out;
  for (auto [wait, minute] : starts) out.push_back(minute);
  return out;
}

bool TransitPlanner::open(int l, const When& when, double elapsed) const {
  if (when.anyHour) return true;
  // The search asks this at most calls it passes: fmod only past midnight.
  double t = when.start + elapsed;
  if (t >= kDayMinutes * 60.0) t = std::fmod(t, kDayMinutes * 60.0);
  const auto [first, last] = hours[static_cast<std::size_t>(l)];
  return last >= first ? t >= first && t <= last : t >= first || t <= last;
}

std::vector<Ride> TransitPlanner::serving(int board, int alight, const When& when, double elapsed) const {
  std::vector<Ride> out;
  for (auto [l, i] : linesAt[board]) {
    if (!open(l, when, elapsed)) continue;
    const auto& seq = package.lines()[l].stops;
    auto a = std::find(seq.begin() + i + 1, seq.end(), alight);
    if (a == seq.end()) continue;
    const Ride ride{l, i, static_cast<int>(a - seq.begin())};
    auto same = std::find_if(out.begin(), out.end(), [l = l](const Ride& r) { return r.line == l; });
    if (same == out.end())
      out.push_back(ride);
    else if (ride.alight - ride.board < same->alight - same->board)
      *same = ride;
  }
  return out;
}

TransitPlanner::Access TransitPlanner::accessWithin(LonLat from, LonLat to) const {
  const auto& stops = package.stops();
  constexpr double radius = kFarAccessMetres;
  Access out;
  std::vector<int> nearFrom, nearTo;
  // No walk is shorter than the straight line: only stops about within the radius in the plane
  // need their metres on the ground (the plane is drawn for the streets' latitudes: an end
  // beyond them gets a margin).
  const double planeRadius = radius * 1.01 + 1;
  const XY fromAt = toPlane(from), toAt = toPlane(to);
  for (std::size_t s = 0; s < stops.size(); ++s) {
    if (planeMetres(fromAt, stopPlane[s]) <= planeRadius && metres(from, stops[s].at) <= radius)
      nearFrom.push_back(static_cast<int>(s));
    if (planeMetres(toAt, stopPlane[s]) <= planeRadius && metres(to, stops[s].at) <= radius)
      nearTo.push_back(static_cast<int>(s));
  }
  std::vector<double> walked;
  for (auto [point, near, into] : {std::tuple{from, &nearFrom, &out.from}, {to, &nearTo, &out.to}}) {
    streetMetres(point, snap(foot, point, 500), *near, walked, true);
    for (std::size_t k = 0; k < near->size(); ++k)
      if (walked[k] <= radius) into->push_back({(*near)[k], walked[k]});
  }
  return out;
}

TransitPlanner::Access& TransitPlanner::accessOf(Walks& walks, bool near) const {
  if (!walks.all) {
    walks.all = accessWithin(walks.from, walks.to);
    walks.joined = {snap(foot, walks.from, 500), snap(foot, walks.to, 500)};
  }
  if (!near) return *walks.all;
  if (!walks.near) {
    const auto& stops = package.stops();
    walks.near.emplace();
    for (auto [point, all, into] :
         {std::tuple{walks.from, &walks.all->from, &walks.near->from}, {walks.to, &walks.all->to, &walks.near->to}})
      for (const auto& entry : *all)
        if (metres(point, stops[static_cast<std::size_t>(entry.first)].at) <= kAccessMetres) into->push_back(entry);
  }
  return *walks.near;
}

const Walk& TransitPlanner::walkOf(Walks& walks, int from, int to) const {
  auto pointOf = [&](int end) {
    return end == kStart ? walks.from : end == kEnd ? walks.to : package.stops()[static_cast<std::size_t>(end)].at;
  };
  auto [at, added] = walks.known.try_emplace({from, to});
  if (added) at->second = walk(pointOf(from), pointOf(to)), ++walkSearches;
  return at->second;
}

namespace {

// One end's marks for its search past the reach: per vertex the metres walked and whether they
// are settled, per stop the metres of the least walk met and whether it is within the reach. Only
// what the search before touched is cleared.
struct FootMarks {
  std::vector<double> metres, stopMetres;
  std::vector<char> settled, within;
  std::vector<int> touched, stopsTouched;
  void reset(std::size_t nodes, std::size_t stops) {
    if (metres.size() != nodes) metres.assign(nodes, kInf), settled.assign(nodes, 0), touched.clear();
    if (stopMetres.size() != stops) stopMetres.assign(stops, kInf), within.assign(stops, 0), stopsTouched.clear();
    for (int v : touched) metres[static_cast<std::size_t>(v)] = kInf, settled[static_cast<std::size_t>(v)] = 0;
    for (int s : stopsTouched) stopMetres[static_cast<std::size_t>(s)] = kInf, within[static_cast<std::size_t>(s)] = 0;
    touched.clear(), stopsTouched.clear();
  }
};

FootMarks& beyondMarks(int side) {
  thread_local FootMarks marks[2];
  return marks[side];
}

// A search that stops at the first stop it meets goes on this many metres' walk further: stops a
// few minutes apart are weighed together.
constexpr double kFirstMargin = 600;

}  // namespace

std::vector<double> TransitPlanner::restOf(const Walks& walks, int side, bool otherKnown) const {
  const auto& stops = package.stops();
  const auto& lines = package.lines();
  const XY other = toPlane(side ? walks.from : walks.to);
  // The other end's stops: walked to or from within its reach, or past it as its search met them;
  // any other stop, while that search is not known, as one past its reach (a walk longer than the
  // reach and than the straight line). A half second spared for each rounding.
  std::vector<double> at(stops.size(), kInf);
  if (!otherKnown)
    for (std::size_t t = 0; t < stops.size(); ++t)
      at[t] = std::max(kNearReach, planeMetres(stopPlane[t], other)) / kWalkSpeed - 0.5;
  auto known = [&](int t, double w) { at[static_cast<std::size_t>(t)] = std::min(at[static_cast<std::size_t>(t)], w / kWalkSpeed - 0.5); };
  for (auto [t, w] : side ? walks.all->from : walks.all->to) known(t, w);
  if (otherKnown)
    for (auto [t, w] : metWalks(walks, 1 - side, kInf)) known(t, w);
  // From the start the rider waits at the first stop at least half its least headway.
  if (side)
    for (std::size_t t = 0; t < stops.size(); ++t) at[t] += stopWait[t];
  // Up to three rides, each followed by a change walk: from a stop to the end (side 0, the rides
  // taken backwards) or from the start to a stop (side 1), no wait at a change.
  std::vector<double> best = at;
  for (int ride = 0; ride < 3; ++ride) {
    std::vector<double> next = best;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const auto& seq = lines[l].stops;
      const auto& time = rideTime[l];
      if (side == 0) {
        double on = kInf;  // the least from a later call, ridden to from this one
        for (std::size_t i = seq.size(); i-- > 0;) {
          const auto s = static_cast<std::size_t>(seq[i]);
          if (on < kInf) next[s] = std::min(next[s], on - time[i] - 0.5);
          on = std::min(on, best[s] + time[i]);
        }
      } else {
        double on = kInf;  // the least to an earlier call, ridden from there to this one
        for (std::size_t i = 0; i < seq.size(); ++i) {
          const auto s = static_cast<std::size_t>(seq[i]);
          if (on < kInf) next[s] = std::min(next[s], on + time[i] - 0.5);
          on = std::min(on, best[s] - time[i]);
        }
      }
    }
    for (std::size_t a = 0; a < stops.size(); ++a)
      for (auto [c, d] : near[a]) next[a] = std::min(next[a], next[static_cast<std::size_t>(c)] + d / kWalkSpeed - 0.5);
    best = std::move(next);
  }
  // The least from a stop, once the rider is there, to the end by riding: side 0 waits for the
  // first bus there.
  std::vector<double> rest(stops.size(), kInf);
  for (std::size_t s = 0; s < stops.size(); ++s)
    rest[s] = side ? best[s] : stopWait[s] + best[s];
  return rest;
}

void TransitPlanner::aim(Walks& walks, int side, double seconds, bool otherKnown) const {
  const auto& stops = package.stops();
  Beyond& b = walks.beyond[static_cast<std::size_t>(side)];
  const XY at = toPlane(side ? walks.to : walks.from), other = toPlane(side ? walks.from : walks.to);
  b.aims.clear();
  std::vector<char> reached(stops.size(), 0);
  for (auto [t, w] : side ? walks.all->to : walks.all->from) reached[static_cast<std::size_t>(t)] = 1;
  // First what no search of lines is needed for: a walk longer than the reach and than the straight
  // line, the least wait there, a bus straight on to the other end at its speed, and the least the
  // other end's walk adds to that (its stops within the reach, less their plane metres to it; one
  // past it walks at least 0.784 of the reach), with a few seconds spared for restOf()'s rounding.
  double floor = otherKnown ? kInf : (1 - kRideMetres) * kNearReach;
  for (auto [t, w] : side ? walks.all->from : walks.all->to)
    floor = std::min(floor, w - kRideMetres * planeMetres(stopPlane[static_cast<std::size_t>(t)], other));
  if (otherKnown)
    for (auto [t, w] : metWalks(walks, 1 - side, kInf))
      floor = std::min(floor, w - kRideMetres * planeMetres(stopPlane[static_cast<std::size_t>(t)], other));
  floor = std::max(0.0, floor);
  bool any = false;
  for (std::size_t s = 0; s < stops.size() && !any; ++s)
    any = !reached[s] && (std::max(kNearReach, planeMetres(at, stopPlane[s])) +
                          kRideMetres * planeMetres(stopPlane[s], other) + floor) / kWalkSpeed +
                                 (side ? leastWait : stopWait[s]) <
                             seconds + 5;
  if (!any) return;
  const std::vector<double> rest = restOf(walks, side, otherKnown);
  for (std::size_t s = 0; s < stops.size(); ++s)
    if (!reached[s] && std::max(kNearReach, planeMetres(at, stopPlane[s])) / kWalkSpeed + rest[s] < seconds + 2)
      b.aims.push_back({static_cast<int>(s), rest[s]});
}

std::vector<std::pair<int, double>> TransitPlanner::metWalks(const Walks& walks, int side, double seconds) const {
  const Beyond& b = walks.beyond[static_cast<std::size_t>(side)];
  const FootMarks& m = beyondMarks(side);
  const XY other = toPlane(side ? walks.from : walks.to);
  std::vector<std::pair<int, double>> out;
  if (!b.started) return out;
  for (auto [s, rest] : b.aims) {
    const double walked = m.stopMetres[static_cast<std::size_t>(s)];
    // Exact only where the search has settled every vertex the walk could pass; of any use only
    // where a plan could take less than the seconds.
    if (walked + kRideMetres * planeMetres(stopPlane[static_cast<std::size_t>(s)], other) < b.searched &&
        walked / kWalkSpeed + rest < seconds + 2)
      out.push_back({s, walked});
  }
  return out;
}

void TransitPlanner::further(Walks& walks, int side, double seconds, bool first) const {
  const auto& stops = package.stops();
  const auto& edges = package.edges();
  const std::vector<double>& weights = footLength.weights;
  Beyond& b = walks.beyond[static_cast<std::size_t>(side)];
  if (b.aims.empty()) return;
  FootMarks& m = beyondMarks(side);
  const LonLat point = side ? walks.to : walks.from;
  const XY other = toPlane(side ? walks.from : walks.to);
  const std::optional<Snap>& joined = walks.joined[static_cast<std::size_t>(side)];
  // The search may end where every stop it aims at is settled or could not be quicker: a stop
  // not yet settled walks at least the least key waiting, less its plane metres to the other end.
  double limit = -kInf;
  for (auto [s, rest] : b.aims)
    limit = std::max(limit, kWalkSpeed * (seconds + 2 - rest) +
                                kRideMetres * planeMetres(stopPlane[static_cast<std::size_t>(s)], other));
  double firstKey = kInf;
  auto meet = [&](int s, double walked, double key) {
    if (m.within[static_cast<std::size_t>(s)] || walked >= m.stopMetres[static_cast<std::size_t>(s)]) return;
    if (m.stopMetres[static_cast<std::size_t>(s)] == kInf) m.stopsTouched.push_back(s), b.met.push_back(s);
    m.stopMetres[static_cast<std::size_t>(s)] = walked;
    if (firstKey == kInf && std::any_of(b.aims.begin(), b.aims.end(), [s](const auto& a) { return a.first == s; }))
      firstKey = key;
  };
  auto reach = [&](int v, double walked) {
    if (walked >= m.metres[static_cast<std::size_t>(v)]) return;
    if (m.metres[static_cast<std::size_t>(v)] == kInf) m.touched.push_back(v);
    m.metres[static_cast<std::size_t>(v)] = walked;
    b.heap.push_back({walked + kRideMetres * planeMetres(plane[static_cast<std::size_t>(v)], other), walked, v});
    std::push_heap(b.heap.begin(), b.heap.end(), std::greater<>());
  };
  if (!b.started) {
    b.started = true;
    m.reset(package.nodes().size(), stops.size());
    for (auto [s, d] : side ? walks.all->to : walks.all->from)
      m.within[static_cast<std::size_t>(s)] = 1, m.stopsTouched.push_back(s);
    // Walks go straight where walk() goes straight: from an end off the streets, and to a stop that
    // joins none.
    for (std::size_t s = 0; s < stops.size(); ++s)
      if (!joined || !stopSnap[s]) meet(static_cast<int>(s), metres(point, stops[s].at), 0);
    if (joined) {
      const double join = metres(point, joined->at);
      for (const Link& l : links(foot, *joined, weights, true)) reach(l.vertex, join + l.cost);
      if (edgeHasStop[static_cast<std::size_t>(joined->edge)])
        for (auto on = std::lower_bound(stopsOnEdge.begin(), stopsOnEdge.end(), std::pair{joined->edge, -1});
             on != stopsOnEdge.end() && on->first == joined->edge; ++on)
          meet(on->second,
               join + alongEdge(*joined, *stopSnap[static_cast<std::size_t>(on->second)]) +
                   stopJoin[static_cast<std::size_t>(on->second)],
               0);
    }
  }
  std::uint64_t settledHere = 0;
  while (!b.heap.empty()) {
    const Queued top = b.heap.front();
    if (top.key >= limit || (first && top.key >= firstKey + kFirstMargin)) break;
    std::pop_heap(b.heap.begin(), b.heap.end(), std::greater<>());
    b.heap.pop_back();
    const auto v = static_cast<std::size_t>(top.vertex);
    if (m.settled[v] || top.metres > m.metres[v]) continue;
    m.settled[v] = 1;
    ++settledHere;
    for (int i = foot.first[v]; i < foot.first[v + 1]; ++i) {
      const int e = foot.edge[static_cast<std::size_t>(i)];
      if (edgeHasStop[static_cast<std::size_t>(e)])
        for (auto on = std::lower_bound(stopsOnEdge.begin(), stopsOnEdge.end(), std::pair{e, -1});
             on != stopsOnEdge.end() && on->first == e; ++on) {
          const auto s = static_cast<std::size_t>(on->second);
          const double t = stopSnap[s]->t;
          meet(on->second,
               top.metres + (edges[static_cast<std::size_t>(e)].source == top.vertex ? t : 1 - t) * weights[i] +
                   stopJoin[s],
               top.key);
        }
      reach(foot.head[static_cast<std::size_t>(i)], top.metres + weights[static_cast<std::size_t>(i)]);
    }
  }
  // Every vertex whose key is below the least left waiting is settled.
  b.searched = b.heap.empty() ? kInf : b.heap.front().key;
  streetSettled += settledHere;
}

std::vector<Journey> TransitPlanner::rounds(const Access& access, const When& when, double walkFactor,
                                            double changePenalty, const std::set<int>& banned) const {
  constexpr int kRounds = 3;
  if (access.from.empty() || access.to.empty()) return {};
  ++searches;
  const auto& lines = package.lines();
  const std::size_t n = package.stops().size();
  // A stop's label in round k keeps the routes of its k rides: no line of them is boarded from
  // it, so a label that could only go on by boarding a route twice never takes a stop from
  // another route's arrival there.
  struct Reached {
    double cost = kInf, seconds = kInf;
    std::array<int, kRounds> routes{};
  };
  // Which label of a stop a boarding took: its ride, its change walk, or its late ride.
  enum : char { kByRide, kByWalk, kByLate };
  // A boarding at a call: its cost, when the bus leaves, and the label boarded from.
  struct Boarding {
    double cost = kInf, seconds = kInf;
    const Reached* from = nullptr;
    char with = kByRide;
  };
  // Per stop: the seconds from the start after which a line calling there, not running at the
  // start, begins to run (kInf: none). A label reaching the stop sooner cannot board that line
  // where a later, dearer one may: beside the cheapest ride to a stop the cheapest that reaches it
  // no sooner than that is kept (its late ride), and a later round boards from either.
  std::vector<double> opens;
  bool late = false;
  if (!when.anyHour) {
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (open(static_cast<int>(l), when, 0)) continue;
      if (!late) opens.assign(n, kInf);
      constexpr double kDay = kDayMinutes * 60.0;
      const double wait = std::fmod(hours[l].first - std::fmod(when.start, kDay) + kDay, kDay);
      for (int s : lines[l].stops) opens[static_cast<std::size_t>(s)] = std::min(opens[static_cast<std::size_t>(s)], wait);
      late = true;
    }
  }
  std::vector<std::vector<Reached>> ride(kRounds + 1, std::vector<Reached>(n)), walk = ride;
  std::vector<std::vector<Ride>> rideFrom(kRounds + 1, std::vector<Ride>(n, {-1, -1, -1}));
  std::vector<std::vector<char>> rideWith(kRounds + 1, std::vector<char>(n, kByRide));
  std::vector<std::vector<int>> walkFrom(kRounds + 1, std::vector<int>(n, -1));
  std::vector<std::vector<Reached>> lateRide;
  std::vector<std::vector<Ride>> lateFrom;
  std::vector<std::vector<char>> lateWith;
  if (late) {
    lateRide.assign(kRounds + 1, std::vector<Reached>(n));
    lateFrom.assign(kRounds + 1, std::vector<Ride>(n, {-1, -1, -1}));
    lateWith.assign(kRounds + 1, std::vector<char>(n, kByRide));
  }
  std::vector<Boarding> boardings;
  std::vector<int> bestUpTo;
  // Per line: its first call at a stop the round before reached. A line calling at none can be
  // boarded nowhere this round, and the calls before that one board nothing.
  std::vector<int> firstReached(lines.size());
  for (auto [s, d] : access.from) ride[0][s] = {walkSeconds(d) * walkFactor, walkSeconds(d), {}};
  for (int k = 1; k <= kRounds; ++k) {
    std::fill(firstReached.begin(), firstReached.end(), std::numeric_limits<int>::max());
    for (std::size_t s = 0; s < n; ++s)
      if (ride[k - 1][s].cost < kInf || walk[k - 1][s].cost < kInf)
        for (auto [l, i] : linesAt[s])
          firstReached[static_cast<std::size_t>(l)] = std::min(firstReached[static_cast<std::size_t>(l)], i);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const int start = firstReached[l];
      if (start == std::numeric_limits<int>::max() || banned.count(static_cast<int>(l))) continue;
      const auto& seq = lines[l].stops;
      const double wait = lines[l].headway / 2.0;
      const int route = routeOf[l];
      auto rode = [&](const Reached& r) {
        return std::find(r.routes.begin(), r.routes.begin() + k - 1, route) != r.routes.begin() + k - 1;
      };
      // The boardings at each call, their cost as if the rider had boarded at the line's first
      // stop and the seconds at which the bus leaves there, and the best of them up to each call.
      // A ride that walking beats is none: a call passes over the boardings it would beat.
      const int calls = static_cast<int>(seq.size());
      const auto& beatenRide = beaten[l];
      const auto& firstBeaten = beatenFrom[l];
      if (boardings.size() < seq.size()) boardings.resize(seq.size()), bestUpTo.resize(seq.size());
      int boardAt = -1;
      for (int i = start; i < calls; ++i) {
        const int s = seq[static_cast<std::size_t>(i)];
        int from = boardAt;
        if (from >= 0 && firstBeaten[static_cast<std::size_t>(i)] < i) {
          const int lowest = std::max(firstBeaten[static_cast<std::size_t>(i)], start);
          from = lowest > start ? bestUpTo[static_cast<std::size_t>(lowest - 1)] : -1;
          for (int j = lowest; j < i; ++j)
            if (!beatenRide[static_cast<std::size_t>(j * calls + i)] &&
                boardings[static_cast<std::size_t>(j)].cost <
                    (from >= 0 ? boardings[static_cast<std::size_t>(from)].cost : kInf))
              from = j;
        }
        // The ride from a boarding to this call, into a label of the stop.
        auto alight = [&](int j, Reached& into, Ride& by, char& with) {
          const Boarding& boarded = boardings[static_cast<std::size_t>(j)];
          into = {boarded.cost + rideTime[l][static_cast<std::size_t>(i)],
                  boarded.seconds + static_cast<double>(rideSeconds({static_cast<int>(l), j, i})), boarded.from->routes};
          into.routes[static_cast<std::size_t>(k - 1)] = route;
          by = {static_cast<int>(l), j, i}, with = boarded.with;
        };
        if (from >= 0 && boardings[static_cast<std::size_t>(from)].cost + rideTime[l][static_cast<std::size_t>(i)] <
                             ride[k][s].cost)
          alight(from, ride[k][s], rideFrom[k][s], rideWith[k][s]);
        if (late && from >= 0 && opens[static_cast<std::size_t>(s)] < kInf) {
          // The cheapest boarding whose bus reaches the stop no sooner than a line there begins to run.
          int after = -1;
          for (int j = start; j < i; ++j) {
            const Boarding& b = boardings[static_cast<std::size_t>(j)];
            if (b.cost < kInf && !beatenRide[static_cast<std::size_t>(j * calls + i)] &&
                b.seconds + static_cast<double>(rideSeconds({static_cast<int>(l), j, i})) >=
                    opens[static_cast<std::size_t>(s)] &&
                (after < 0 || b.cost < boardings[static_cast<std::size_t>(after)].cost))
              after = j;
          }
          if (after >= 0 && boardings[static_cast<std::size_t>(after)].cost + rideTime[l][static_cast<std::size_t>(i)] <
                                lateRide[k][s].cost)
            alight(after, lateRide[k][s], lateFrom[k][s], lateWith[k][s]);
        }
        // Of the stop's labels the cheapest that may board the line. While every line runs from the
        // start on, a later label boards no line an earlier one cannot; before a line's first bus a
        // label that reached the stop too soon cannot board it where another, later, may, and then
        // each is weighed.
        const Reached &byWalk = walk[k - 1][s], &byRide = ride[k - 1][s];
        const Reached* here = nullptr;
        char with = kByRide;
        if (!late) {
          const bool walkFits = byWalk.cost < kInf && !rode(byWalk), rideFits = byRide.cost < kInf && !rode(byRide);
          const bool walked = walkFits && (!rideFits || byWalk.cost < byRide.cost);
          if ((walked || rideFits) && open(static_cast<int>(l), when, (walked ? byWalk : byRide).seconds))
            here = walked ? &byWalk : &byRide, with = walked ? kByWalk : kByRide;
        } else {
          for (auto [label, by] : {std::pair{&byRide, kByRide}, {&byWalk, kByWalk}, {&lateRide[k - 1][s], kByLate}})
            if (label->cost < (here ? here->cost : kInf) && !rode(*label) &&
                open(static_cast<int>(l), when, label->seconds))
              here = label, with = by;
        }
        boardings[static_cast<std::size_t>(i)].cost = kInf;
        if (here) {
          const double cost = here->cost + wait + (k > 1 ? changePenalty : 0) - rideTime[l][static_cast<std::size_t>(i)];
          boardings[static_cast<std::size_t>(i)] = {cost, here->seconds + wait, here, with};
          if (boardAt < 0 || cost < boardings[static_cast<std::size_t>(boardAt)].cost) boardAt = i;
        }
        bestUpTo[static_cast<std::size_t>(i)] = boardAt;
      }
    }
    for (std::size_t s = 0; s < n; ++s) {
      if (ride[k][s].cost == kInf) continue;
      for (auto [t, d] : near[s]) {
        const double seconds = walkSeconds(d), cost = ride[k][s].cost + seconds * walkFactor;
        if (cost < walk[k][t].cost && cost < ride[k][t].cost)
          walk[k][t] = {cost, ride[k][s].seconds + seconds, ride[k][s].routes}, walkFrom[k][t] = static_cast<int>(s);
      }
    }
  }
  std::vector<Journey> found;
  for (int k = 1; k <= kRounds; ++k) {
    double best = kInf;
    int at = -1;
    for (auto [s, d] : access.to) {
      double cost = ride[k][s].cost + walkSeconds(d) * walkFactor;
      if (cost < best) best = cost, at = s;
    }
    if (at < 0) continue;
    Journey j;
    int s = at;
    char label = kByRide;  // which label of the stop the ride after this one boarded from
    for (int r = k; r >= 1; --r) {
      const Ride rd = label == kByLate ? lateFrom[r][s] : rideFrom[r][s];
      if (rd.line < 0) break;
      const char with = label == kByLate ? lateWith[r][s] : rideWith[r][s];
      j.rides.push_back(rd);
      s = lines[rd.line].stops[rd.board];
      if (with == kByWalk) s = walkFrom[r - 1][s];
      label = with == kByLate ? kByLate : kByRide;
    }
    if (static_cast<int>(j.rides.size()) != k) continue;
    std::reverse(j.rides.begin(), j.rides.end());
    found.push_back(std::move(j));
  }
  return found;
}

bool TransitPlanner::settle(Journey& j) const {
  const auto& lines = package.lines();
  for (std::size_t i = 0; i + 1 < j.rides.size();) {
    Ride& a = j.rides[i];
    const Ride& b = j.rides[i + 1];
    const auto& first = lines[a.line].stops;
    const auto& next = lines[b.line].stops;
    auto on = std::find(first.begin() + a.alight, first.end(), next[b.board]);
    auto off = on == first.end() ? first.end() : std::find(on + 1, first.end(), next[b.alight]);
    auto early = std::find(next.begin(), next.begin() + b.board, first[a.board]);
    if (off != first.end())
      a.alight = static_cast<int>(off - first.begin());
    else if (early != next.begin() + b.board)
      a = {b.line, static_cast<int>(early - next.begin()), b.alight};
    else {
      ++i;
      continue;
    }
    j.rides.erase(j.rides.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  std::set<int> boarded;
  for (std::size_t i = 0; i < j.rides.size(); ++i) {
    if (!boarded.insert(routeOf[j.rides[i].line]).second) return false;
    if (i + 1 == j.rides.size()) break;
    const Ride& a = j.rides[i];
    const auto& seq = lines[a.line].stops;
    for (const Ride& other : serving(seq[a.board], seq[a.alight], When{0, true}, 0))
      if (routeOf[other.line] == routeOf[j.rides[i + 1].line]) return false;
  }
  return true;
}

bool TransitPlanner::walkBeaten(Journey& j, Walks& walks) const {
  const auto& lines = package.lines();
  const auto& stops = package.stops();
  const std::size_t before = j.rides.size();
  std::erase_if(j.rides, [&](const Ride& r) {
    const Line& line = lines[r.line];
    const int a = line.stops[r.board], b = line.stops[r.alight];
    const double bus = line.headway / 2.0 + static_cast<double>(rideSeconds(r));
    // No street walk is shorter than the straight line, give or take the rounding.
    if (0.99 * metres(stops[a].at, stops[b].at) / kWalkSpeed > bus + 1) return false;
    return static_cast<double>(figuresOf(walkOf(walks, a, b)).second) <= bus;
  });
  return j.rides.size() != before;
}

void TransitPlanner::add(Pool& pool, std::vector<Journey> found, bool beyond, Walks& walks) const {
  const auto& lines = package.lines();
  for (auto& j : found) {
    if (!settle(j)) continue;
    // A ride walked instead may leave two rides to join, or nothing to ride.
    if (walkBeaten(j, walks) && (j.rides.empty() || !settle(j))) continue;
    std::vector<int> key;
    for (const auto& r : j.rides)
      key.push_back(lines[r.line].stops[r.board]), key.push_back(lines[r.line].stops[r.alight]);
    j.beyond = beyond;
    if (pool.seen.insert(std::move(key)).second) pool.journeys.push_back(std::move(j)), pool.plans.emplace_back();
  }
}

void TransitPlanner::weigh(Pool& pool, const Access& access, const When& when, bool beyond, Walks& walks) const {
  add(pool, rounds(access, when, 1, 0, {}), beyond, walks);
  add(pool, rounds(access, when, 4, 0, {}), beyond, walks);
  add(pool, rounds(access, when, 1, 900, {}), beyond, walks);
}

void TransitPlanner::keepQuicker(Pool& pool, std::size_t from, const Access& access, double seconds) const {
  std::size_t kept = from;
  for (std::size_t k = from; k < pool.journeys.size(); ++k)
    if (leastSeconds(pool.journeys[k], access) < seconds + 3) {
      if (kept != k) pool.journeys[kept] = std::move(pool.journeys[k]), pool.plans[kept] = std::move(pool.plans[k]);
      ++kept;
    }
  pool.journeys.resize(kept), pool.plans.resize(kept);
}

const TransitJourney& TransitPlanner::planOf(Pool& pool, std::size_t k, Walks& walks, const When& when) const {
  if (!pool.plans[k]) pool.plans[k] = legsOf(pool.journeys[k], walks, when);
  return *pool.plans[k];
}

const TransitJourney* TransitPlanner::quickestOf(Pool& pool, Walks& walks, const When& when) const {
  const TransitJourney* quickest = nullptr;
  for (std::size_t k = 0; k < pool.journeys.size(); ++k)
    if (const TransitJourney& plan = planOf(pool, k, walks, when);
        plan.takeable && (!quickest || plan.duration < quickest->duration))
      quickest = &plan;
  return quickest;
}

TransitPlanner::Pool TransitPlanner::journeys(Walks& walks, const When& when, bool asked) const {
  const auto& lines = package.lines();
  Pool pool;
  auto candidates = [&](const Access& access) {
    weigh(pool, access, when, false, walks);
    if (!pool.journeys.empty()) {
      std::vector<Ride> first = pool.journeys.front().rides;
      for (const auto& r : first) add(pool, rounds(access, when, 1, 0, {r.line}), false, walks);
    }
  };
  Access& near = accessOf(walks, true);
  Access& all = accessOf(walks, false);
  candidates(near);
  // A farther stop whenever it makes a plan quicker; every weighing when nothing nearer joins the ends.
  if (pool.journeys.empty()) {
    candidates(all);
  } else if (near.from.size() < all.from.size() || near.to.size() < all.to.size()) {
    const TransitJourney* quickest = quickestOf(pool, walks, when);
    const long seconds = quickest ? quickest->duration : std::numeric_limits<long>::max();
    const auto& stops = package.stops();
    std::vector<char> fromFar(all.from.size()), toFar(all.to.size());
    for (std::size_t f = 0; f < all.from.size(); ++f)
      fromFar[f] = metres(walks.from, stops[static_cast<std::size_t>(all.from[f].first)].at) > kAccessMetres;
    for (std::size_t t = 0; t < all.to.size(); ++t)
      toFar[t] = metres(walks.to, stops[static_cast<std::size_t>(all.to[t].first)].at) > kAccessMetres;
    if (std::optional<Access> quicker = quickerAccess(all, fromFar, toFar, seconds)) {
      const std::size_t before = pool.journeys.size();
      add(pool, rounds(*quicker, when, 1, 0, {}), false, walks);
      for (std::size_t k = before; k < pool.journeys.size(); ++k) pool.journeys[k].farther = true;
      // What the search found no quicker needs no walks worked out.
      keepQuicker(pool, before, *quicker, static_cast<double>(seconds));
    }
  }
  beyondJourneys(walks, when, asked, pool);
  // Before the first buses a rider reaching a change too soon misses a line that one coming later
  // catches, and comes later only by walking to a farther first stop: the search is made again
  // from the first stops 5, 10 and 20 minutes' walk further than the quickest journey's.
  const bool opening = !when.anyHour && [&] {
    for (std::size_t l = 0; l < lines.size(); ++l)
      if (!open(static_cast<int>(l), when, 0)) return true;
    return false;
  }();
  if (const TransitJourney* quickest = opening ? quickestOf(pool, walks, when) : nullptr) {
    const Access access = laterAccess(walks);
    const TransitLeg& leg = quickest->legs.front();
    const double first = leg.walk ? static_cast<double>(figuresOf(*leg.walk).second) : 0;
    const auto seconds = static_cast<double>(quickest->duration);
    for (double later : {300.0, 600.0, 1200.0}) {
      Access farther{{}, access.to};
      for (const auto& entry : access.from)
        if (walkSeconds(entry.second) >= first + later) farther.from.push_back(entry);
      const std::size_t before = pool.journeys.size();
      add(pool, rounds(farther, when, 1, 0, {}), true, walks);
      keepQuicker(pool, before, farther, seconds);
    }
  }
  return pool;
}

void TransitPlanner::beyondJourneys(Walks& walks, const When& when, bool asked, Pool& pool) const {
  const Access& all = *walks.all;
  // What a plan past the reach must take less than: the quickest plan within it; with none, at the
  // time asked, walking there; at a later service, what the search at the time asked reached.
  const TransitJourney* quickest = quickestOf(pool, walks, when);
  double bound = quickest ? static_cast<double>(quickest->duration) : 0;
  if (!quickest && asked)
    bound = static_cast<double>(figuresOf(walkOf(walks, kStart, kEnd)).second);
  else if (!asked)
    bound = quickest ? std::min(bound, walks.beyondSearched) : walks.beyondSearched;
  if (bound <= 0) return;
  // The end with no stop within its reach first: its walks past the reach tell the other end's
  // search how long a plan's walk at this end takes at least.
  const std::array<int, 2> order = all.from.empty() || !all.to.empty() ? std::array{0, 1} : std::array{1, 0};
  auto search = [&](double seconds, bool first) {
    for (int k = 0; k < 2; ++k) {
      const int side = order[static_cast<std::size_t>(k)];
      // Before a plan is known, only an end with no stop within its reach (or both, when both have
      // some) is searched up to its first stops: the plans through them tell the rest how far to go.
      if (first && !(side ? all.to : all.from).empty() && (all.from.empty() || all.to.empty())) continue;
      // The second end knows what the first one's walks past the reach take.
      aim(walks, side, seconds, k == 1 && !first);
      further(walks, side, seconds, first);
    }
  };
  // Within the reach and past it, with which of them lie past it.
  auto extended = [&](double seconds, Access& out, std::vector<char>& fromPast, std::vector<char>& toPast) {
    out = all;
    fromPast.assign(all.from.size(), 0), toPast.assign(all.to.size(), 0);
    for (int side = 0; side < 2; ++side) {
      if (!walks.beyond[static_cast<std::size_t>(side)].started) continue;
      auto& into = side ? out.to : out.from;
      auto& past = side ? toPast : fromPast;
      for (const auto& entry : metWalks(walks, side, seconds)) into.push_back(entry), past.push_back(1);
    }
  };
  Access access;
  std::vector<char> fromPast, toPast;
  std::set<std::pair<int, int>> weighed;  // (side, stop) past the reach every weighing has searched
  if (asked && !quickest) {
    // Nothing within the reach: the first stops past it, and the quickest plan through them.
    search(bound, true);
    extended(bound, access, fromPast, toPast);
    if (access.from.size() > all.from.size() || access.to.size() > all.to.size()) {
      for (std::size_t f = all.from.size(); f < access.from.size(); ++f) weighed.insert({0, access.from[f].first});
      for (std::size_t t = all.to.size(); t < access.to.size(); ++t) weighed.insert({1, access.to[t].first});
      weigh(pool, access, when, true, walks);
      if (const TransitJourney* through = quickestOf(pool, walks, when))
        bound = std::min(bound, static_cast<double>(through->duration));
    }
  }
  if (asked) {
    search(bound, false);
    walks.beyondSearched = std::max(walks.beyondSearched, bound);
  }
  extended(bound, access, fromPast, toPast);
  bool fresh = false;
  for (std::size_t f = all.from.size(); f < access.from.size(); ++f) fresh = fresh || !weighed.count({0, access.from[f].first});
  for (std::size_t t = all.to.size(); t < access.to.size(); ++t) fresh = fresh || !weighed.count({1, access.to[t].first});
  if (!fresh) return;
  if (pool.journeys.empty()) return weigh(pool, access, when, true, walks);
  // Only what could be quicker than the plans known.
  if (std::optional<Access> quicker = quickerAccess(access, fromPast, toPast, static_cast<long>(bound))) {
    const std::size_t before = pool.journeys.size();
    add(pool, rounds(*quicker, when, 1, 0, {}), true, walks);
    keepQuicker(pool, before, *quicker, bound);
  }
}

double TransitPlanner::leastSeconds(const Journey& j, const Access& access) const {
  const auto& lines = package.lines();
  auto walkAt = [](const std::vector<std::pair<int, double>>& ends, int stop) {
    for (auto [s, d] : ends)
      if (s == stop) return walkSeconds(d);
    return 0.0;
  };
  double seconds = walkAt(access.from, lines[j.rides.front().line].stops[j.rides.front().board]) +
                   walkAt(access.to, lines[j.rides.back().line].stops[j.rides.back().alight]);
  for (std::size_t i = 0; i < j.rides.size(); ++i) {
    const Ride& r = j.rides[i];
    seconds += lines[r.line].headway / 2.0 + static_cast<double>(rideSeconds(r));
    if (i + 1 == j.rides.size()) break;
    const int a = lines[r.line].stops[r.alight], b = lines[j.rides[i + 1].line].stops[j.rides[i + 1].board];
    for (auto [t, d] : near[static_cast<std::size_t>(a)])
      if (t == b) seconds += walkSeconds(d);
  }
  return seconds;
}

std::optional<TransitPlanner::Access> TransitPlanner::quickerAccess(const Access& all, const std::vector<char>& fromFar,
                                                                  const std::vector<char>& toFar, long quickest) const {
  // Per entry of each end: the least seconds from the start to the stop with a bus about to leave
  // (from), and from the stop to the end (to); then, through each stop, the least of a whole plan.
  std::vector<double> boarded(all.from.size()), left(all.to.size());
  for (std::size_t k = 0; k < all.from.size(); ++k)
    boarded[k] = walkSeconds(all.from[k].second) + stopWait[static_cast<std::size_t>(all.from[k].first)];
  for (std::size_t k = 0; k < all.to.size(); ++k) left[k] = walkSeconds(all.to[k].second);
  auto ride = [&](std::size_t f, std::size_t t) {
    return 0.9 *
           planeMetres(stopPlane[static_cast<std::size_t>(all.from[f].first)],
                       stopPlane[static_cast<std::size_t>(all.to[t].first)]) /
           kBusSpeed;
  };
  const double before = static_cast<double>(quickest) + 2;
  // The stops of the pairs, one of them farther, through which a plan could be quicker.
  std::vector<char> fromTaken(all.from.size()), toTaken(all.to.size());
  bool any = false;
  for (std::size_t f = 0; f < all.from.size(); ++f)
    for (std::size_t t = 0; t < all.to.size(); ++t)
      if ((fromFar[f] || toFar[t]) && boarded[f] + ride(f, t) + left[t] < before)
        fromTaken[f] = toTaken[t] = 1, any = true;
  if (!any) return std::nullopt;
  Access out;
  for (std::size_t f = 0; f < all.from.size(); ++f)
    if (fromTaken[f]) out.from.push_back(all.from[f]);
  for (std::size_t t = 0; t < all.to.size(); ++t)
    if (toTaken[t]) out.to.push_back(all.to[t]);
  return out;
}

TransitPlanner::Access TransitPlanner::laterAccess(Walks& walks) const {
  Access out = accessOf(walks, false);
  for (int side = 0; side < 2; ++side)
    if (walks.beyond[static_cast<std::size_t>(side)].started)
      for (const auto& entry : metWalks(walks, side, walks.beyondSearched)) (side ? out.to : out.from).push_back(entry);
  return out;
}

bool TransitPlanner::joinedAtAnyHour(Walks& walks) const {
  return !rounds(laterAccess(walks), When{0, true}, 1, 0, {}).empty();
}

TransitJourney TransitPlanner::legsOf(const Journey& j, Walks& walks, const When& when) const {
  const auto& stops = package.stops();
  const auto& lines = package.lines();
  TransitJourney out;
  double seconds = 0;
  int at = kStart;
  LonLat atPoint = walks.from;
  auto walkTo = [&](int end, LonLat endPoint) -> const Walk* {
    if (metres(atPoint, endPoint) < 1) return nullptr;
    const Walk& w = walkOf(walks, at, end);
    auto [distance, duration] = figuresOf(w);
    out.walking += distance, seconds += static_cast<double>(duration);
    return &w;
  };
  std::set<int> before;  // the routes of the lines the ride before offered
  for (const auto& r : j.rides) {
    const Line& line = lines[r.line];
    int boardStop = line.stops[r.board], alightStop = line.stops[r.alight];
    TransitLeg leg{walkTo(boardStop, stops[boardStop].at), r, {}};
    out.takeable = out.takeable && open(r.line, when, seconds);
    std::set<int> offered{routeOf[r.line]};
    for (const Ride& other : serving(boardStop, alightStop, when, seconds)) {
      if (other.line == r.line || before.count(routeOf[other.line])) continue;
      leg.others.push_back(other);
      offered.insert(routeOf[other.line]);
    }
    seconds += line.headway / 2.0 + static_cast<double>(rideSeconds(r));
    out.legs.push_back(std::move(leg));
    at = alightStop, atPoint = stops[alightStop].at;
    before = std::move(offered);
  }
  out.walkToEnd = walkTo(kEnd, walks.to);
  // Half a headway makes half seconds: the plan never claims less than its legs.
  out.duration = std::lround(std::ceil(seconds));
  return out;
}

std::vector<TransitJourney> TransitPlanner::plansAt(Walks& walks, int minute, bool asked) const {
  const When when{minute * 60.0};
  std::vector<TransitJourney> out;
  std::vector<int> tier;  // 0 near, 1 farther within the reach, 2 past it
  Pool pool = journeys(walks, when, asked);
  for (std::size_t k = 0; k < pool.journeys.size(); ++k)
    if (const TransitJourney& plan = planOf(pool, k, walks, when); plan.takeable)
      out.push_back(plan), tier.push_back(pool.journeys[k].beyond ? 2 : pool.journeys[k].farther ? 1 : 0);
  // A plan through a farther stop stays when quicker than every plan through nearer ones.
  for (int far : {1, 2}) {
    long quickestNearer = std::numeric_limits<long>::max();
    for (std::size_t k = 0; k < out.size(); ++k)
      if (tier[k] < far) quickestNearer = std::min(quickestNearer, out[k].duration);
    for (std::size_t k = out.size(); k-- > 0;)
      if (tier[k] == far && out[k].duration >= quickestNearer) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
        tier.erase(tier.begin() + static_cast<std::ptrdiff_t>(k));
      }
  }
  return out;
}

Record TransitPlanner::walkRecord(const Walk& w) const {
  auto [distance, duration] = figuresOf(w);
  return {{"origin", pointRecord(w.from)},
          {"destination", pointRecord(w.to)},
          {"distance", distance},
          {"duration", duration},
          {"steps", stepsRecord(w.steps, true, nullptr)}};
}

Record TransitPlanner::stopRecord(int s) const {
  // Fields set one by one: a record written as a list of pairs first builds each pair as a list.
  const auto& stop = package.stops()[static_cast<std::size_t>(s)];
  Record out = Record::object();
  auto& fields = out.get_ref<Record::object_t&>();
  fields.emplace("uid", stop.uid);
  fields.emplace("name", stop.name);
  fields.emplace("location", pointRecord(stop.at));
  return out;
}

Record TransitPlanner::lineRecord(const Ride& r) const {
  const auto& stops = package.stops();
  const Line& line = package.lines()[static_cast<std::size_t>(r.line)];
  Record via = Record::array();
  for (int i = r.board + 1; i < r.alight; ++i) via.push_back(stopRecord(line.stops[i]));
  // The part of the line's way between the two stops.
  double d0 = line.distances[r.board], d1 = line.distances[r.alight];
  // The points along the way within half a metre of that stretch (the metres along only grow).
  const auto& along = lineAlong[r.line];
  const auto first = static_cast<std::size_t>(std::lower_bound(along.begin(), along.end(), d0 - 0.5) - along.begin());
  const auto last = static_cast<std::size_t>(std::upper_bound(along.begin(), along.end(), d1 + 0.5) - along.begin());
  std::string part;
  if (last >= first + 2) {
    const auto& text = lineText[r.line];
    const auto& at = lineTextAt[r.line];
    part = text.substr(at[first], (last < at.size() ? at[last] - 1 : text.size()) - at[first]);
  } else {
    part = polylineOf({stops[line.stops[r.board]].at, stops[line.stops[r.alight]].at});
  }
  Record out = Record::object();
  auto& fields = out.get_ref<Record::object_t&>();
  fields.emplace("uid", line.uid);
  fields.emplace("name", line.name);
  fields.emplace("type", "普通公交");
  fields.emplace("departureStop", stopRecord(line.stops[r.board]));
  fields.emplace("arrivalStop", stopRecord(line.stops[r.alight]));
  fields.emplace("viaBusStops", std::move(via));
  fields.emplace("viaNum", r.alight - r.board - 1);
  fields.emplace("distance", std::round((d1 - d0) * 10) / 10);
  fields.emplace("duration", rideSeconds(r));
  fields.emplace("headway", line.headway);
  fields.emplace("polyline", std::move(part));
  return out;
}

Record TransitPlanner::transitRecord(const TransitJourney& j) const {
  const auto& lines = package.lines();
  Record segments = Record::array();
  double rideDistance = 0;
  for (const auto& leg : j.legs) {
    Record segment = Record::object();
    if (leg.walk) segment["walking"] = walkRecord(*leg.walk);
    Record buslines = Record::array();
    buslines.push_back(lineRecord(leg.ride));
    for (const Ride& other : leg.others) buslines.push_back(lineRecord(other));
    segment["buslines"] = std::move(buslines);
    const Line& line = lines[leg.ride.line];
    rideDistance += line.distances[leg.ride.alight] - line.distances[leg.ride.board];
    segments.push_back(std::move(segment));
  }
  if (j.walkToEnd) segments.push_back({{"walking", walkRecord(*j.walkToEnd)}, {"buslines", Record::array()}});
  return {{"duration", j.duration},
          {"walkingDistance", j.walking},
          {"distance", std::lround(rideDistance + static_cast<double>(j.walking))},
          {"changes", changesOf(j)},
          {"segments", std::move(segments)}};
}

bool TransitPlanner::beats(const TransitJourney& a, const TransitJourney& b) {
  return a.arrival <= b.arrival && a.walking <= b.walking && changesOf(a) <= changesOf(b);
}

std::pair<std::vector<TransitJourney>, int> TransitPlanner::plans(Walks& walks, int strategy, int minuteOfDay) const {
  int minute = minuteOfDay;
  std::vector<TransitJourney> found = plansAt(walks, minute, true);
  // Each time more lines begin to run, until plans are found; ends that no journey joins at any
  // hour search no further, and a time that runs no line the times before did not run finds
  // nothing new.
  if (found.empty() && joinedAtAnyHour(walks)) {
    std::vector<std::vector<bool>> tried;
    auto within = [](const std::vector<bool>& some, const std::vector<bool>& all) {
      for (std::size_t l = 0; l < some.size(); ++l)
        if (some[l] && !all[l]) return false;
      return true;
    };
    for (int start : startsAfter(minuteOfDay)) {
      std::vector<bool> then = runningAt(start);
      if (std::any_of(tried.begin(), tried.end(), [&](const auto& t) { return within(then, t); })) continue;
      tried.push_back(std::move(then));
      found = plansAt(walks, start, false);
      if (!found.empty()) {
        minute = start;
        break;
      }
    }
  }
  // Plans of a later service arrive after the wait for it.
  const long wait = (minute - minuteOfDay + kDayMinutes) % kDayMinutes * 60L;
  long latest = 0;
  for (auto& j : found) {
    j.arrival = wait + j.duration;
    latest = std::max(latest, j.arrival);
  }

  // Walking there. A plan that walks further and arrives later is no plan. The walk is a plan
  // itself when no plan shown arrives before it, whatever its length, as a plan is judged against
  // walking by when it arrives: before the first buses every walk would arrive first; with no plan
  // at all, when it takes at most an hour (a longer walk is no way to offer), or whatever its
  // length when every plan walked further. Beside the plans of a later service it stays whenever
  // none of them beats it. It is worked out only when it may matter: no street walk is shorter
  // than the straight line, give or take the rounding.
  constexpr long kHourWalk = 3600;
  std::optional<TransitJourney> walking;
  bool anyLength = false;  // every plan walked further than the walk and arrived later
  const double straight = metres(walks.from, walks.to);
  if (0.99 * straight / kWalkSpeed <= static_cast<double>(found.empty() ? kHourWalk : latest) + 1) {
    const bool anyPlan = !found.empty();
    const Walk& direct = walkOf(walks, kStart, kEnd);
    const auto [distance, duration] = figuresOf(direct);
    std::erase_if(found, [distance = distance, duration = duration](const TransitJourney& j) {
      return j.walking > distance && j.arrival > duration;
    });
    anyLength = anyPlan && found.empty();
    walking = TransitJourney{{}, &direct, duration, distance, duration};
  }

  // No plan that another beats or equals on arrival, walking and changes (of equal ones the first stays).
  std::vector<bool> beaten(found.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    for (std::size_t k = 0; k < found.size() && !beaten[i]; ++k)
      beaten[i] = k != i && beats(found[k], found[i]) && (k < i || !beats(found[i], found[k]));
  std::vector<TransitJourney> front;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (!beaten[i]) front.push_back(std::move(found[i]));

  // Fewest changes and least walking choose among the plans not much slower than the quickest;
  // the slower ones follow, soonest first.
  long quickest = std::numeric_limits<long>::max();
  for (const auto& j : front) quickest = std::min(quickest, j.duration);
  const double bound = std::max(static_cast<double>(quickest) * 1.5, static_cast<double>(quickest) + 600);
  std::stable_sort(front.begin(), front.end(), [strategy, bound](const TransitJourney& a, const TransitJourney& b) {
    bool aFits = strategy == 0 || static_cast<double>(a.duration) <= bound,
         bFits = strategy == 0 || static_cast<double>(b.duration) <= bound;
    if (aFits != bFits) return aFits;
    if (aFits && strategy == 2 && a.legs.size() != b.legs.size()) return a.legs.size() < b.legs.size();
    if (aFits && strategy == 3 && a.walking != b.walking) return a.walking < b.walking;
    return a.arrival < b.arrival;
  });
  // Plans riding the same lines in the same order are one plan to a rider: the best of them stays.
  std::set<std::vector<std::string>> riddenBefore;
  std::vector<TransitJourney> out;
  for (auto& j : front) {
    std::vector<std::string> refs;
    for (const auto& leg : j.legs) refs.push_back(refOf(leg.ride.line));
    if (riddenBefore.insert(std::move(refs)).second) out.push_back(std::move(j));
  }
  // Up to five; walking there, when it arrives no later than every one of them, comes first in
  // every strategy, and what it beats goes; beside a later service's plans, before the first that
  // arrives after it.
  constexpr std::size_t kMost = 5;
  if (out.size() > kMost) out.resize(kMost);
  const bool later = minute != minuteOfDay && !out.empty();
  if (walking && (!out.empty() || anyLength || walking->duration <= kHourWalk) &&
      std::none_of(out.begin(), out.end(), [&](const TransitJourney& j) { return beats(j, *walking); }) &&
      (later || std::all_of(out.begin(), out.end(),
                            [&](const TransitJourney& j) { return walking->arrival <= j.arrival; }))) {
    std::erase_if(out, [&](const TransitJourney& j) { return beats(*walking, j); });
    const auto at = std::find_if(out.begin(), out.end(), [&](const TransitJourney& j) { return j.arrival >= walking->arrival; });
    out.insert(at, std::move(*walking));
    if (out.size() > kMost) out.resize(kMost);
  }
  // Walking there alone is for now.
  if (std::all_of(out.begin(), out.end(), [](const TransitJourney& j) { return j.legs.empty(); })) minute = minuteOfDay;
  return {std::move(out), minute};
}

}  // namespace citysim::geo::routing
