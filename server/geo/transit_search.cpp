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
    const auto joined = snap(foot, point, 500);
    streetMetres(point, joined, *near, walked, true);
    for (std::size_t k = 0; k < near->size(); ++k)
      if (walked[k] <= radius) into->push_back({(*near)[k], walked[k]});
    // An end with no stop within its reach walks to those within the radius in a straight line,
    // however long the walk: a long walk to a bus is a plan, where walking all the way may be none.
    if (!into->empty()) continue;
    streetMetresBeyond(point, joined, *near, walked);
    for (std::size_t k = 0; k < near->size(); ++k)
      if (walked[k] < kInf) into->push_back({(*near)[k], walked[k]});
  }
  return out;
}

TransitPlanner::Access& TransitPlanner::accessOf(Walks& walks, bool near) const {
  if (!walks.all) walks.all = accessWithin(walks.from, walks.to);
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
  // A boarding at a call: its cost, when the bus leaves, the label boarded from, and whether
  // that is the stop's change walk rather than its ride.
  struct Boarding {
    double cost = kInf, seconds = kInf;
    const Reached* from = nullptr;
    bool walked = false;
  };
  std::vector<std::vector<Reached>> ride(kRounds + 1, std::vector<Reached>(n)), walk = ride;
  std::vector<std::vector<Ride>> rideFrom(kRounds + 1, std::vector<Ride>(n, {-1, -1, -1}));
  std::vector<std::vector<char>> rideAfterWalk(kRounds + 1, std::vector<char>(n, 0));
  std::vector<std::vector<int>> walkFrom(kRounds + 1, std::vector<int>(n, -1));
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
        if (from >= 0) {
          const Boarding& boarded = boardings[static_cast<std::size_t>(from)];
          const double cost = boarded.cost + rideTime[l][static_cast<std::size_t>(i)];
          if (cost < ride[k][s].cost) {
            ride[k][s] = {cost, boarded.seconds + static_cast<double>(rideSeconds({static_cast<int>(l), from, i})),
                          boarded.from->routes};
            ride[k][s].routes[static_cast<std::size_t>(k - 1)] = route;
            rideFrom[k][s] = {static_cast<int>(l), from, i};
            rideAfterWalk[k][s] = boarded.walked;
          }
        }
        const Reached &byWalk = walk[k - 1][s], &byRide = ride[k - 1][s];
        const bool walkFits = byWalk.cost < kInf && !rode(byWalk), rideFits = byRide.cost < kInf && !rode(byRide);
        const bool walked = walkFits && (!rideFits || byWalk.cost < byRide.cost);
        const Reached& here = walked ? byWalk : byRide;
        boardings[static_cast<std::size_t>(i)].cost = kInf;
        if ((walked || rideFits) && open(static_cast<int>(l), when, here.seconds)) {
          const double cost = here.cost + wait + (k > 1 ? changePenalty : 0) - rideTime[l][static_cast<std::size_t>(i)];
          boardings[static_cast<std::size_t>(i)] = {cost, here.seconds + wait, &here, walked};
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
    for (int r = k; r >= 1; --r) {
      Ride rd = rideFrom[r][s];
      if (rd.line < 0) break;
      const bool walked = rideAfterWalk[r][s];
      j.rides.push_back(rd);
      s = lines[rd.line].stops[rd.board];
      if (walked) s = walkFrom[r - 1][s];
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

std::vector<Journey> TransitPlanner::journeys(Walks& walks, const When& when) const {
  const auto& lines = package.lines();
  std::vector<Journey> pool;
  std::set<std::vector<int>> seen;
  auto add = [&](std::vector<Journey> found) {
    for (auto& j : found) {
      if (!settle(j)) continue;
      // A ride walked instead may leave two rides to join, or nothing to ride.
      if (walkBeaten(j, walks) && (j.rides.empty() || !settle(j))) continue;
      std::vector<int> key;
      for (const auto& r : j.rides)
        key.push_back(lines[r.line].stops[r.board]), key.push_back(lines[r.line].stops[r.alight]);
      if (seen.insert(std::move(key)).second) pool.push_back(std::move(j));
    }
  };
  auto candidates = [&](const Access& access) {
    add(rounds(access, when, 1, 0, {}));
    add(rounds(access, when, 4, 0, {}));
    add(rounds(access, when, 1, 900, {}));
    if (!pool.empty()) {
      std::vector<Ride> first = pool.front().rides;
      for (const auto& r : first) add(rounds(access, when, 1, 0, {r.line}));
    }
  };
  Access& near = accessOf(walks, true);
  Access& all = accessOf(walks, false);
  candidates(near);
  // A farther stop whenever it makes a plan quicker; every weighing when nothing nearer joins the ends.
  if (pool.empty()) {
    candidates(all);
  } else if (near.from.size() < all.from.size() || near.to.size() < all.to.size()) {
    long quickest = std::numeric_limits<long>::max();
    for (const auto& j : pool)
      if (TransitJourney plan = legsOf(j, walks, when); plan.takeable) quickest = std::min(quickest, plan.duration);
    if (std::optional<Access> quicker = quickerAccess(walks, quickest)) {
      const std::size_t before = pool.size();
      add(rounds(*quicker, when, 1, 0, {}));
      for (std::size_t k = before; k < pool.size(); ++k) pool[k].farther = true;
      // What the search found no quicker needs no walks worked out.
      pool.erase(std::remove_if(pool.begin() + static_cast<std::ptrdiff_t>(before), pool.end(),
                                [&](const Journey& j) { return leastSeconds(j, *quicker) >= quickest + 3; }),
                 pool.end());
    }
  }
  return pool;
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

std::optional<TransitPlanner::Access> TransitPlanner::quickerAccess(const Walks& walks, long quickest) const {
  const Access& all = *walks.all;
  // Per entry of each end: the least seconds from the start to the stop with a bus about to leave
  // (from), and from the stop to the end (to); then, through each stop, the least of a whole plan.
  std::vector<double> boarded(all.from.size()), left(all.to.size());
  for (std::size_t k = 0; k < all.from.size(); ++k) {
    double wait = kInf;
    for (auto [l, i] : linesAt[static_cast<std::size_t>(all.from[k].first)])
      wait = std::min(wait, package.lines()[static_cast<std::size_t>(l)].headway / 2.0);
    boarded[k] = walkSeconds(all.from[k].second) + wait;
  }
  for (std::size_t k = 0; k < all.to.size(); ++k) left[k] = walkSeconds(all.to[k].second);
  auto ride = [&](std::size_t f, std::size_t t) {
    return 0.9 *
           planeMetres(stopPlane[static_cast<std::size_t>(all.from[f].first)],
                       stopPlane[static_cast<std::size_t>(all.to[t].first)]) /
           kBusSpeed;
  };
  const double before = static_cast<double>(quickest) + 2;
  // The stops of the pairs, one of them farther, through which a plan could be quicker.
  const auto& stops = package.stops();
  std::vector<char> fromFar(all.from.size()), toFar(all.to.size()), fromTaken(all.from.size()), toTaken(all.to.size());
  for (std::size_t f = 0; f < all.from.size(); ++f)
    fromFar[f] = metres(walks.from, stops[static_cast<std::size_t>(all.from[f].first)].at) > kAccessMetres;
  for (std::size_t t = 0; t < all.to.size(); ++t)
    toFar[t] = metres(walks.to, stops[static_cast<std::size_t>(all.to[t].first)].at) > kAccessMetres;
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

bool TransitPlanner::joinedAtAnyHour(Walks& walks) const {
  return !rounds(accessOf(walks, false), When{0, true}, 1, 0, {}).empty();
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

std::vector<TransitJourney> TransitPlanner::plansAt(Walks& walks, int minute) const {
  const When when{minute * 60.0};
  std::vector<TransitJourney> out;
  std::vector<char> farther;
  long quickestNear = std::numeric_limits<long>::max();
  for (const auto& j : journeys(walks, when))
    if (TransitJourney plan = legsOf(j, walks, when); plan.takeable) {
      if (!j.farther) quickestNear = std::min(quickestNear, plan.duration);
      out.push_back(std::move(plan)), farther.push_back(j.farther);
    }
  for (std::size_t k = out.size(); k-- > 0;)
    if (farther[k] && out[k].duration >= quickestNear) out.erase(out.begin() + static_cast<std::ptrdiff_t>(k));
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
  const auto& stop = package.stops()[static_cast<std::size_t>(s)];
  return Record{{"uid", stop.uid}, {"name", stop.name}, {"location", pointRecord(stop.at)}};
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
  return Record{{"uid", line.uid},
                {"name", line.name},
                {"type", "普通公交"},
                {"departureStop", stopRecord(line.stops[r.board])},
                {"arrivalStop", stopRecord(line.stops[r.alight])},
                {"viaBusStops", std::move(via)},
                {"viaNum", r.alight - r.board - 1},
                {"distance", std::round((d1 - d0) * 10) / 10},
                {"duration", rideSeconds(r)},
                {"headway", line.headway},
                {"polyline", std::move(part)}};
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
  std::vector<TransitJourney> found = plansAt(walks, minute);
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
      found = plansAt(walks, start);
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
  // itself when no plan shown arrives before it and it takes at most an hour, or no longer than
  // the quickest plan shown takes once aboard (without its wait): before the first buses every
  // walk would arrive first, and a rider walks up to about an hour rather than wait for them,
  // with buses or without. Whatever its length when every plan walked further. It is worked out
  // only when it may matter: no street walk is shorter than the straight line, give or take
  // the rounding.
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
  // every strategy, and what it beats goes. The hour's alternative is the quickest of the plans
  // shown: a strategy that shows only a slower one judges the walk against that one.
  constexpr std::size_t kMost = 5;
  if (out.size() > kMost) out.resize(kMost);
  long quickestShown = std::numeric_limits<long>::max();
  for (const auto& j : out) quickestShown = std::min(quickestShown, j.duration);
  if (walking &&
      (anyLength || walking->duration <= kHourWalk || (!out.empty() && walking->duration <= quickestShown)) &&
      std::all_of(out.begin(), out.end(),
                  [&](const TransitJourney& j) { return walking->arrival <= j.arrival && !beats(j, *walking); })) {
    std::erase_if(out, [&](const TransitJourney& j) { return beats(*walking, j); });
    out.insert(out.begin(), std::move(*walking));
    if (out.size() > kMost) out.resize(kMost);
  }
  // Walking there alone is for now.
  if (std::all_of(out.begin(), out.end(), [](const TransitJourney& j) { return j.legs.empty(); })) minute = minuteOfDay;
  return {std::move(out), minute};
}

}  // namespace citysim::geo::routing
