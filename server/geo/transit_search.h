#pragma once
// The transit search of one request (docs/city-package.md, route/transit): the
// stops within the ends' reach, rounds of rides over the readied lines, the
// walks of the plans found, and the plans as the reply gives them. What it
// reads was worked out once per package (transit_index.h). Routing's own:
// included by the routing files only.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "server/geo/transit_index.h"

namespace citysim::geo::routing {

// A transit journey as the search finds it: its rides.
struct Journey {
  std::vector<Ride> rides;
  bool farther = false;  // found only by walking further than the near stops: a plan only when quicker
};

// One ride of a plan: the walk to the stop (none when the rider is there already), the line
// ridden, and the other lines between the same two stops a rider may take instead.
struct TransitLeg {
  const Walk* walk;
  Ride ride;
  std::vector<Ride> others;
};

// A plan as the reply tells it, with its figures as the reply gives them: the seconds of its walks,
// of a wait of half a headway at each boarding and of its rides, and the metres of its walks. A
// plan without legs walks all the way.
struct TransitJourney {
  std::vector<TransitLeg> legs;
  const Walk* walkToEnd = nullptr;  // none when the last stop is the end
  long duration = 0, walking = 0;
  long arrival = 0;      // seconds from the time asked: the wait for the plan's service, then its duration
  bool takeable = true;  // every line boarded runs when the rider reaches its stop
};

struct TransitPlanner : TransitIndex {
  using TransitIndex::TransitIndex;
  mutable std::atomic<std::uint64_t> searches{0};      // rounds of rides searched so far
  mutable std::atomic<std::uint64_t> walkSearches{0};  // walks of transit plans worked out so far

  static constexpr int kDayMinutes = 24 * 60;

  // The lines running at a minute of the city's day; a last bus before the first runs past midnight.
  std::vector<bool> runningAt(int minuteOfDay) const;

  // The minutes after the given one at which lines begin to run, soonest first, a day round.
  std::vector<int> startsAfter(int minuteOfDay) const;

  // When a plan starts, in seconds of the city's day; a search for any hour reads no line's hours.
  struct When {
    double start = 0;
    bool anyHour = false;
  };

  // Whether a line's buses run when the rider reaches its stop, `elapsed` seconds after the plan
  // starts: from its first bus to its last, past midnight when the last is earlier than the first.
  bool open(int l, const When& when, double elapsed) const;

  // The lines running when the rider is at one stop that call there and later at another, each
  // by its shortest ride between them: a line calling at a stop twice is boarded at the call
  // nearer the other.
  std::vector<Ride> serving(int board, int alight, const When& when, double elapsed) const;

  // The stops each end may walk to, with the metres of the walk the plan would take there along
  // the streets: those whose walk is at most kFarAccessMetres (readying knows every such walk's
  // metres, so no street is searched here).
  struct Access {
    std::vector<std::pair<int, double>> from, to;
  };

  Access accessWithin(LonLat from, LonLat to) const;

  // The walks of one request, each worked out once: plans share their first and last walks, and
  // walks between the same stops.
  static constexpr int kStart = -1, kEnd = -2;

  struct Walks {
    LonLat from, to;
    std::map<std::pair<int, int>, Walk> known;  // by their ends: stops, kStart or kEnd
    std::optional<Access> all, near;            // the same for every time searched
  };

  // The stops within kFarAccessMetres of the ends, or (near) within kAccessMetres.
  Access& accessOf(Walks& walks, bool near) const;

  const Walk& walkOf(Walks& walks, int from, int to) const;

  // Rounds of rides: in round k the best cost of reaching each stop with k rides, by bus (ride) or
  // by a change walk after it (walk), with the seconds it takes the rider to get there. Cost is
  // seconds, walking weighed by walkFactor. A line is boarded only while it runs as the rider
  // reaches its stop. The best journey with exactly k rides, for each k.
  std::vector<Journey> rounds(const Access& access, const When& when, double walkFactor, double changePenalty,
                              const std::set<int>& banned) const;

  // A change is no change when the line just left goes on to where the next
  // ride ends (the rider stays on), or when the next line already called at
  // the stop where the first ride began (the rider boards it there). What is
  // left boards a route at most once, and never next a route with a line between the two stops
  // of the ride just taken (whatever the hour: the rider would have stayed on that line): a line
  // is known by its route.
  bool settle(Journey& j) const;

  // Rides that walking between their two stops beats (no slower than the wait and the ride) are
  // walked instead: nobody waits five minutes to ride across the street. Whether any was.
  bool walkBeaten(Journey& j, Walks& walks) const;

  // The journeys between the two ends from a time: candidates from several weighings, and with
  // the best journey's lines left out in turn, each between the same stops once.
  std::vector<Journey> journeys(Walks& walks, const When& when) const;

  // The least seconds a journey's plan can take: its waits and rides, and the walks the search
  // weighed at its ends and changes (one it did not weigh, as none; the plan's own walks may
  // differ from those by the rounding).
  double leastSeconds(const Journey& j, const Access& access) const;

  // The stops of the ends through which a plan walking to or from a farther one (beyond
  // kAccessMetres) could arrive before `quickest` seconds, if any: a plan walks to its first stop,
  // waits at least half the least headway there, rides at most the bus's speed in a straight line
  // to its last stop (less a tenth, for stops standing off their line's way) and walks from there
  // (a second or two spared for the rounding of the plan's walks).
  std::optional<Access> quickerAccess(const Walks& walks, long quickest) const;

  // Whether any journey joins the two ends at some hour: if none does, no later service is worth a search.
  bool joinedAtAnyHour(Walks& walks) const;

  // A journey as a rider takes it: the walks along the streets, and beside each ride the other
  // lines between its two stops, with the figures of what the reply tells. A line of a route the
  // ride before offered is not offered again: a rider on it stays on rather than boarding it anew.
  // The rider reaches each stop after the walks, waits and rides before it; a line that does not
  // run then makes the plan one nobody can take.
  TransitJourney legsOf(const Journey& j, Walks& walks, const When& when) const;

  // The plans a rider can take from a minute of the day.
  std::vector<TransitJourney> plansAt(Walks& walks, int minute) const;

  // The reply's transit plan for a journey.

  Record walkRecord(const Walk& w) const;

  Record stopRecord(int s) const;

  Record lineRecord(const Ride& r) const;

  Record transitRecord(const TransitJourney& j) const;

  static int changesOf(const TransitJourney& j) { return std::max(0, static_cast<int>(j.legs.size()) - 1); }

  // One plan beats or equals another: it arrives no later, walks no further and changes no more.
  static bool beats(const TransitJourney& a, const TransitJourney& b);

  // The plans between two points at a minute of the city's day, the best first by the strategy,
  // and the minute they are for: when none can be taken then, the first plans of the next service.
  std::pair<std::vector<TransitJourney>, int> plans(Walks& walks, int strategy, int minuteOfDay) const;
};

}  // namespace citysim::geo::routing
