/*
 * Audits one transit reply from the server against faults a rider would notice, and runs a
 * separate exhaustive search on the package's network to compare with. audit walks each plan's
 * segments, keeping the seconds elapsed since the reply's start to check line hours, routes
 * boarded twice and rides that walking beats. It then compares the plans with one another and with
 * a direct walk fetched through the context. quickestOf reduces a reply to its earliest arrival
 * counted from the time asked. quickestRide builds a Search, which indexes line calls and nearby
 * stops, then explores up to three rides depth-first from the stops reachable on foot, pruning
 * against the best plan found so far.
 */
#include "tools/plan-audit/plan_audit.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace planaudit {

using platform::base::Record;

namespace {

// Seconds in a day, used to wrap times of day.
constexpr int kDay = 24 * 60 * 60;
// The documented walk a rider takes rather than wait or ride: about an hour, with buses or without.
constexpr long kHourWalk = 3600;

// Reads a location object's longitude and latitude into a Point.
Point pointOf(const Record& location) { return {location["longitude"], location["latitude"]}; }

// Metres on the ground, for telling rides that walking cannot beat without asking for the walk.
double metres(Point a, Point b) {
  // Haversine on a sphere of radius 6371 km. The min keeps rounding from pushing asin's argument
  // past 1.
  constexpr double kRadius = 6371000, kDegree = 3.14159265358979323846 / 180;
  const double dLat = (b.lat - a.lat) * kDegree, dLon = (b.lon - a.lon) * kDegree;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.lat * kDegree) * std::cos(b.lat * kDegree) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// Hours are minutes of the day, compared in seconds and inclusive at both ends. When last < first
// the service runs past midnight: first 06:00 and last 01:00 give 23:30 in service and 03:00 out.
bool inService(const LineHours& hours, double secondOfDay) {
  const double first = hours.first * 60.0, last = hours.last * 60.0;
  return last >= first ? secondOfDay >= first && secondOfDay <= last : secondOfDay >= first || secondOfDay <= last;
}

// One plan's figures: when it arrives (seconds from the time asked), its walking and changes.
struct Plan {
  // duration and walking come from the reply; arrival adds the wait for plans that ride.
  long arrival = 0, duration = 0, walking = 0;
  int changes = 0;
  bool walkOnly = false;
};

// No worse in arrival, walking and changes. Two identical plans beat each other, so both are
// counted dominated.
bool beats(const Plan& a, const Plan& b) {
  return a.arrival <= b.arrival && a.walking <= b.walking && a.changes <= b.changes;
}

}  // namespace

const char* nameOf(Rule rule) {
  switch (rule) {
    case Rule::Service: return "boarding outside its line's service";
    case Rule::RouteOnce: return "route boarded twice";
    case Rule::WalkBeatsRide: return "ride that walking beats";
    case Rule::Dominated: return "plan beaten or equalled by another";
    case Rule::WalkFirst: return "walk arrives first, not offered first";
    case Rule::LaterWithoutWalk: return "later service without the walk beside it";
  }
  return "";
}

// Requires exactly five characters with ':' in the middle and an hour of 0–23 and a minute of
// 0–59. For example "21:55" gives 1315 and "24:00" gives -1.
int minuteOf(const std::string& hhmm) {
  if (hhmm.size() != 5 || hhmm[2] != ':') return -1;
  const int h = std::atoi(hhmm.c_str()), m = std::atoi(hhmm.c_str() + 3);
  return h >= 0 && h < 24 && m >= 0 && m < 60 ? h * 60 + m : -1;
}

std::vector<Fault> audit(const Record& route, int asked, const Context& context) {
  std::vector<Fault> faults;
  const int start = minuteOf(route.value("time", ""));
  // Seconds from the time asked to the reply's start, wrapping past midnight. Asked 23:50 with a
  // start of 00:10 gives 20 minutes, or 1200 s; no start gives 0.
  const long wait = start < 0 ? 0 : (start - asked + 24 * 60) % (24 * 60) * 60L;
  std::vector<Plan> plans;
  // Stays at the maximum when no plan rides, which later tells that case apart.
  long quickestRide = std::numeric_limits<long>::max();
  for (std::size_t p = 0; p < route["transits"].size(); ++p) {
    const Record& transit = route["transits"][p];
    // Each plan counts as walking only until one of its segments has a bus.
    Plan plan{0, transit["duration"], transit["walkingDistance"], transit["changes"], true};
    double elapsed = 0;
    std::set<std::string> boarded;
    for (const auto& segment : transit["segments"]) {
      // A segment's walk comes before its bus, so it is added before the boarding is checked.
      if (segment.contains("walking")) elapsed += segment["walking"]["duration"].get<double>();
      if (segment["buslines"].empty()) continue;
      plan.walkOnly = false;
      const Record& line = segment["buslines"][0];
      const std::string name = line["name"];
      // Expected seconds of waiting and riding: half the headway plus the ride. Headway 600 and
      // duration 900 give 1200.
      const double bus = line["headway"].get<double>() / 2 + line["duration"].get<double>();
      const std::string at = fmt::format("plan {}: {} from {}", p, name, line["departureStop"]["name"].get<std::string>());
      // Only the first busline of a segment is checked.
      const LineHours* hours = context.line(line["uid"]);
      if (!hours) {
        faults.push_back({Rule::Service, at + ": a line the package lacks"});
      } else {
        // The time of day the boarding stop is reached, wrapped into one day.
        const double reach = std::fmod(start * 60.0 + elapsed, kDay);
        if (!inService(*hours, reach))
          faults.push_back({Rule::Service, fmt::format("{} reached at {:02d}:{:02d}:{:02d}", at,
                                                       static_cast<int>(reach) / 3600, static_cast<int>(reach) / 60 % 60,
                                                       static_cast<int>(reach) % 60)});
        // boarded holds this plan's routes; a second boarding of one fails the insert.
        if (!boarded.insert(hours->route).second) faults.push_back({Rule::RouteOnce, at + ": " + hours->route + " again"});
      }
      const Point from = pointOf(line["departureStop"]["location"]), to = pointOf(line["arrivalStop"]["location"]);
      // Walkers keep to 1.2 m/s and no street is shorter than the straight line: only near stops need the walk.
      if (0.95 * metres(from, to) / 1.2 <= bus) {
        if (auto walk = context.walk(from, to); walk && static_cast<double>(walk->duration) <= bus)
          faults.push_back({Rule::WalkBeatsRide, fmt::format("{} to {}: {} s on foot, {} s waiting and riding", at,
                                                             line["arrivalStop"]["name"].get<std::string>(),
                                                             walk->duration, bus)});
      }
      // Later segments are reached after this ride's expected seconds.
      elapsed += bus;
    }
    // Arrival counts from the time asked: riding plans wait for the reply's start, while a walk
    // can leave at once.
    plan.arrival = plan.duration + (plan.walkOnly ? 0 : wait);
    // The quickest ride is kept by duration; it only tells whether any plan rides.
    if (!plan.walkOnly) quickestRide = std::min(quickestRide, plan.duration);
    plans.push_back(plan);
  }
  // Each plan is flagged at most once, naming the first plan that beats it.
  for (std::size_t i = 0; i < plans.size(); ++i)
    for (std::size_t k = 0; k < plans.size(); ++k)
      if (k != i && beats(plans[k], plans[i])) {
        faults.push_back({Rule::Dominated, fmt::format("plan {} ({} s, {} m, {} changes) by plan {} ({} s, {} m, {} changes)", i,
                                                       plans[i].arrival, plans[i].walking, plans[i].changes, k,
                                                       plans[k].arrival, plans[k].walking, plans[k].changes)});
        break;
      }
  // The direct walk between the reply's own ends; without it the walk rules are not judged.
  if (auto walk = context.walk(pointOf(route["origin"]), pointOf(route["destination"]))) {
    const bool rides = quickestRide != std::numeric_limits<long>::max();
    // Beside plans that ride the walk is judged by when it arrives, whatever its length.
    const bool offered = walk->duration <= kHourWalk || rides;
    // The walk as a plan that arrives at its duration, walks its distance and makes no change.
    const Plan walking{walk->duration, walk->duration, walk->distance, 0, true};
    // A plan arriving with it that walks no more without a change beats or equals it.
    const bool unbeaten =
        std::none_of(plans.begin(), plans.end(), [&](const Plan& p) { return !p.walkOnly && beats(p, walking); });
    // The walk arrives no later than every plan that rides.
    const bool first = unbeaten && std::all_of(plans.begin(), plans.end(), [&](const Plan& p) {
                         return p.walkOnly || walking.arrival <= p.arrival;
                       });
    // The walk should lead when offered, unbeaten and first; any reply whose first plan is not the
    // walk is flagged, including a reply with no plans.
    if (offered && first && (plans.empty() || !plans.front().walkOnly))
      faults.push_back({Rule::WalkFirst, fmt::format("a walk of {} m in {} s; the first plan arrives in {} s",
                                                     walk->distance, walk->duration,
                                                     plans.empty() ? 0 : plans.front().arrival)});
    const bool walkShown = std::any_of(plans.begin(), plans.end(), [](const Plan& p) { return p.walkOnly; });
    // A later service was given, with riding plans, while an unbeaten walk that could leave now is
    // missing.
    if (rides && wait > 0 && unbeaten && !walkShown)
      faults.push_back({Rule::LaterWithoutWalk,
                        fmt::format("plans for {} without a walk of {} m in {} s", route.value("time", ""),
                                    walk->distance, walk->duration)});
  }
  return faults;
}

// The earliest arrival from the time asked: riding plans add the wait to the reply's start,
// walk-only plans count their duration. ridesOnly skips walk-only plans, and with no plan left the
// result is nullopt.
std::optional<long> quickestOf(const Record& route, int asked, bool ridesOnly) {
  const int start = minuteOf(route.value("time", ""));
  const long wait = start < 0 ? 0 : (start - asked + 24 * 60) % (24 * 60) * 60L;
  std::optional<long> best;
  for (const auto& transit : route["transits"]) {
    bool rides = false;
    for (const auto& segment : transit["segments"]) rides = rides || !segment["buslines"].empty();
    if (ridesOnly && !rides) continue;
    const long arrival = transit["duration"].get<long>() + (rides ? wait : 0);
    if (!best || arrival < *best) best = arrival;
  }
  return best;
}

namespace {

// The model's own figures.
constexpr double kAccessMetres = 2500, kChangeMetres = 300;
// 18 km/h is 5 m/s for buses, plus 20 s for each stop a ride passes.
constexpr double kBusMetresPerSecond = 18 / 3.6, kStopSeconds = 20, kWalkMetresPerSecond = 1.2;
// board stops once three rides are taken, so a plan rides at most three times.
constexpr int kMostRides = 3;

class Search {
 public:
  // Indexes every call of every line by stop, and for each stop itself and every stop within
  // kChangeMetres. That comparison is quadratic in the number of stops.
  Search(const Network& network, Point from, Point to, int minute,
         const std::function<std::optional<Walk>(Point, Point)>& walk)
      : n_(network), from_(from), to_(to), start_(minute * 60.0), walk_(walk) {
    for (std::size_t l = 0; l < n_.lines.size(); ++l)
      for (std::size_t i = 0; i < n_.lines[l].stops.size(); ++i)
        calls_.emplace(n_.lines[l].stops[i], std::pair{static_cast<int>(l), static_cast<int>(i)});
    near_.resize(n_.stops.size());
    for (std::size_t a = 0; a < n_.stops.size(); ++a)
      for (std::size_t c = 0; c < n_.stops.size(); ++c)
        if (a == c || metres(n_.stops[a], n_.stops[c]) <= kChangeMetres) near_[a].push_back(static_cast<int>(c));
  }

  std::optional<Best> run() {
    // A stop is within an end's reach when the walk there is at most kAccessMetres along the
    // streets (no walk is shorter than the straight line). Past it, a stop counts for a plan that
    // arrives before walking there, and before the quickest plan within the reach: only stops
    // through which one could (walking there, then a bus straight on at its speed) need their walks.
    std::map<int, Walk> fromPast, toPast;
    // Fills within with stops in straight reach whose street walk is at most kAccessMetres. Given
    // past, it also keeps the other stops whose walk beats limit, skipping any whose lower bound
    // cannot.
    auto reached = [&](bool start, std::map<int, Walk>& within, std::map<int, Walk>* past, double limit) {
      const Point end = start ? from_ : to_, other = start ? to_ : from_;
      for (std::size_t s = 0; s < n_.stops.size(); ++s) {
        const double straight = metres(n_.stops[s], end);
        const bool near = straight <= kAccessMetres;
        // The lower bound: the straight walk at 1.2 m/s plus 90% of the straight line to the other
        // end at bus speed.
        if (!near && (!past || straight / kWalkMetresPerSecond + metres(n_.stops[s], other) * 0.9 /
                                                                      kBusMetresPerSecond >= limit))
          continue;
        if (auto w = start ? walkOf(from_, n_.stops[s]) : walkOf(n_.stops[s], to_)) {
          if (w->distance <= kAccessMetres) {
            if (near) within[static_cast<int>(s)] = *w;
          } else if (past && static_cast<double>(w->duration) < limit) {
            (*past)[static_cast<int>(s)] = *w;
          }
        }
      }
    };
    std::map<int, Walk> fromWithin;
    // Egress is filled first, since board finishes plans from it.
    reached(false, egress_, nullptr, 0);
    reached(true, fromWithin, nullptr, 0);
    for (const auto& [s, w] : fromWithin)
      board(s, static_cast<double>(w.duration), w.distance, 0, {}, fmt::format("walk {} s", w.duration));
    // The best plan using only stops within reach, kept in case the wider search adds nothing.
    const std::optional<Best> within = best_;
    const auto direct = walkOf(from_, to_);
    if (!direct) return within;
    // A wider plan must beat both the direct walk and the best plan within reach.
    const double limit = std::min(static_cast<double>(direct->duration),
                                  within ? static_cast<double>(within->duration) : 1e18);
    reached(false, egress_, &toPast, limit);
    reached(true, fromWithin, &fromPast, limit);
    if (fromPast.empty() && toPast.empty()) return within;
    // The quickest through every stop, past the reach too, where it arrives before the limit.
    best_ = Best{static_cast<long>(std::ceil(limit)), "", 0};
    egress_.insert(toPast.begin(), toPast.end());
    fromWithin.insert(fromPast.begin(), fromPast.end());
    // Boards again from every start stop, within reach or past it, now that egress also holds the
    // stops past it.
    for (const auto& [s, w] : fromWithin)
      board(s, static_cast<double>(w.duration), w.distance, 0, {}, fmt::format("walk {} s", w.duration));
    return best_->what.empty() ? within : best_;
  }

 private:
  std::optional<Walk> walkOf(Point a, Point b) {
    // Points under 1 m apart count as no walk, without asking the server.
    if (metres(a, b) < 1) return Walk{};
    return walk_(a, b);
  }
  long rideSeconds(const Network::Line& line, int i, int j) const {
    // For example, calls 2 to 5 that are 1500 m apart give 1500 / 5 + 20 × 3 = 360 s.
    return std::lround((line.distances[static_cast<std::size_t>(j)] - line.distances[static_cast<std::size_t>(i)]) /
                           kBusMetresPerSecond +
                       kStopSeconds * (j - i));
  }
  // At stop s after `elapsed` seconds, with `rides` rides taken on the routes `used`: every line
  // calling there that runs now, to every later call, then the end or a change.
  void board(int s, double elapsed, long walked, int rides, std::vector<std::string> used, const std::string& words) {
    if (rides >= kMostRides) return;
    // Nothing reaches the end faster than a bus straight there.
    if (best_ && elapsed + metres(n_.stops[static_cast<std::size_t>(s)], to_) / kBusMetresPerSecond >=
                     static_cast<double>(best_->duration))
      return;
    auto [first, last] = calls_.equal_range(s);
    for (auto it = first; it != last; ++it) {
      const auto [l, i] = it->second;
      const auto& line = n_.lines[static_cast<std::size_t>(l)];
      // A route is ridden at most once per plan, as audit requires.
      if (std::find(used.begin(), used.end(), line.route) != used.end()) continue;
      // The line must be running at the moment the stop is reached.
      if (!inService(line.hours, std::fmod(start_ + elapsed, kDay))) continue;
      const double wait = line.headway / 2.0;
      std::vector<std::string> now = used;
      now.push_back(line.route);
      for (std::size_t j = static_cast<std::size_t>(i) + 1; j < line.stops.size(); ++j) {
        const int a = line.stops[j];
        // A line that loops back to the boarding stop is not ridden there.
        if (a == s) continue;
        const double bus = wait + static_cast<double>(rideSeconds(line, i, static_cast<int>(j)));
        const Point at = n_.stops[static_cast<std::size_t>(a)];
        // As in audit, a leg that walking beats is skipped, both as an end and as a place to
        // change.
        if (metres(n_.stops[static_cast<std::size_t>(s)], at) / kWalkMetresPerSecond <= bus)
          if (auto w = walkOf(n_.stops[static_cast<std::size_t>(s)], at); w && static_cast<double>(w->duration) <= bus)
            continue;
        const double there = elapsed + bus;
        const std::string said = fmt::format("{}, {} to stop {} ({:.0f} s)", words, line.uid, a, there);
        if (auto e = egress_.find(a); e != egress_.end()) {
          // The walk to the end is added and the total is rounded up to whole seconds.
          const long total = static_cast<long>(std::ceil(there + static_cast<double>(e->second.duration)));
          if (!best_ || total < best_->duration)
            best_ = Best{total, said + fmt::format(", walk {} s", e->second.duration), walked + e->second.distance};
        }
        // Changes to the stop itself at no walk, or to a nearby stop on foot, then rides again
        // with one more ride counted.
        for (int c : near_[static_cast<std::size_t>(a)]) {
          auto w = c == a ? std::optional<Walk>(Walk{}) : walkOf(at, n_.stops[static_cast<std::size_t>(c)]);
          if (w) board(c, there + static_cast<double>(w->duration), walked + w->distance, rides + 1, now, said);
        }
      }
    }
  }

  const Network& n_;
  Point from_, to_;
  double start_;
  // A reference to the caller's function, used only while quickestRide runs.
  const std::function<std::optional<Walk>(Point, Point)>& walk_;
  std::multimap<int, std::pair<int, int>> calls_;  // stop -> (line, call)
  std::vector<std::vector<int>> near_;              // per stop: itself and the stops a change may walk to
  // Stops from which the end is reached on foot, with those walks.
  std::map<int, Walk> egress_;
  // The quickest plan found so far, also the bound that board prunes against.
  std::optional<Best> best_;
};

}  // namespace

std::optional<Best> quickestRide(const Network& network, Point from, Point to, int minute,
                                 const std::function<std::optional<Walk>(Point, Point)>& walk) {
  // A fresh Search is built for every query, so its indexes are rebuilt each time.
  return Search(network, from, to, minute, walk).run();
}

}  // namespace planaudit
