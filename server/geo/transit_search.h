#pragma once
// The transit search of one request (docs/city-package.md, route/transit): the
// stops within the ends' reach, the stops past it through which a plan could
// be the quickest (one search along the streets from an end, as far as such a
// plan could walk), rounds of rides over the readied lines, the walks of the
// plans found, and the plans as the reply gives them. What it reads was worked
// out once per package (transit_index.h). Routing's own: included by the
// routing files only.
#include <array>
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
  // Found only by walking past the reach, or (before the first buses) to a farther first stop: a
  // plan only when quicker than every other.
  bool beyond = false;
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
  mutable std::atomic<std::uint64_t> streetSettled{0};  // street vertices the searches past the reach settled so far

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

  // One end's search along the streets for the stops past its reach, kept for the request and
  // taken further when a later search needs it. It settles the streets in order of the walk from
  // the end plus the least a bus from there could take to the other end, so that once that order
  // passes a stop's own limit (see further()) the stop's walk is exact, or a plan through it could
  // not be quick enough. Its marks per vertex and stop are the thread's own (one request at a time).
  struct Queued {
    double key, metres;
    int vertex;
    bool operator>(const Queued& o) const { return key > o.key; }
  };
  struct Beyond {
    bool started = false;
    double searched = 0;       // the key the search has settled the streets up to
    std::vector<Queued> heap;  // key: metres walked plus kRideMetres per plane metre to the other end
    std::vector<int> met;      // the stops past the reach it has met
    // The stops past the reach through which a plan could be quick enough, as aim() last found them,
    // with the least seconds of the rest of such a plan (restOf()).
    std::vector<std::pair<int, double>> aims;
  };
  // Walking metres a bus takes at least per plane metre: a tenth less than a straight line at its
  // speed (stops stand off their line's way), as a walker would cover them.
  static constexpr double kRideMetres = 0.9 * kWalkSpeed / kBusSpeed;

  // The walks of one request, each worked out once: plans share their first and last walks, and
  // walks between the same stops.
  static constexpr int kStart = -1, kEnd = -2;

  struct Walks {
    Walks(LonLat start, LonLat end) : from(start), to(end) {}
    LonLat from, to;
    std::map<std::pair<int, int>, Walk> known;  // by their ends: stops, kStart or kEnd
    std::optional<Access> all, near;            // the same for every time searched
    std::array<std::optional<Snap>, 2> joined;  // where the start and the end join the streets
    std::array<Beyond, 2> beyond{};             // from the start, from the end
    double beyondSearched = 0;                  // seconds: stops past the reach are known for plans quicker than this
  };

  // The stops within kFarAccessMetres of the ends, or (near) within kAccessMetres.
  Access& accessOf(Walks& walks, bool near) const;

  // Per stop, the least seconds of a plan's rest beyond one end's walk to it: from the start's stop
  // (side 0) its wait there, up to three rides with change walks and the walk to the end; to the
  // end's stop (side 1) the walk from the start, its wait and the rides there. Waits at changes,
  // hours and the rounding of the rides are left out, so it is never more than a plan takes. The
  // other end's walks: those within its reach; past it, with `otherKnown`, those its search met,
  // else any stop's as one past the reach.
  std::vector<double> restOf(const Walks& walks, int side, bool otherKnown) const;

  // The stops past one end's reach through which a plan could take less than `seconds`, before its
  // search: a plan walks there further than the reach and than the straight line, then takes at
  // least restOf().
  void aim(Walks& walks, int side, double seconds, bool otherKnown) const;

  // Takes one end's search along the streets on until every stop aim() found is settled or could
  // give no plan taking less than `seconds` (or, with `first`, until a few minutes' walk past the
  // first of them it meets).
  void further(Walks& walks, int side, double seconds, bool first) const;

  // The stops past one end's reach its search has met through which a plan could take less than
  // `seconds`, with their walks' metres, as walk() walks them (exact: the search has settled every
  // vertex such a walk could pass).
  std::vector<std::pair<int, double>> metWalks(const Walks& walks, int side, double seconds) const;

  // The journeys a search has found, each between the same stops once, and their plans once worked out.
  struct Pool {
    std::vector<Journey> journeys;
    std::vector<std::optional<TransitJourney>> plans;
    std::set<std::vector<int>> seen;  // their stops, boarded and left
  };

  // Adds journeys to the pool as settle() and walkBeaten() leave them; `beyond`: found past the reach.
  void add(Pool& pool, std::vector<Journey> found, bool beyond, Walks& walks) const;

  // The journeys of three weighings: by time, walking weighed four times, and a change as 15 minutes.
  void weigh(Pool& pool, const Access& access, const When& when, bool beyond, Walks& walks) const;

  // Of the journeys from `from` on, those whose leastSeconds() could not be quicker than `seconds`
  // go before their walks are worked out.
  void keepQuicker(Pool& pool, std::size_t from, const Access& access, double seconds) const;

  // The plan of a journey of the pool (legsOf()), worked out once.
  const TransitJourney& planOf(Pool& pool, std::size_t k, Walks& walks, const When& when) const;

  // The quickest plan of the pool a rider can take, if any.
  const TransitJourney* quickestOf(Pool& pool, Walks& walks, const When& when) const;

  // The journeys through stops past the reach of an end, when they could be quicker than every
  // plan through the stops within it, or when those give none (then, at the time asked, through
  // those where a plan could arrive before walking there): added to the pool.
  void beyondJourneys(Walks& walks, const When& when, bool asked, Pool& pool) const;

  const Walk& walkOf(Walks& walks, int from, int to) const;

  // Rounds of rides: in round k the best cost of reaching each stop with k rides, by bus (ride) or
  // by a change walk after it (walk), with the seconds it takes the rider to get there, and, where
  // a line there begins to run during the journey, the best ride reaching it no sooner than that
  // (late). Cost is seconds, walking weighed by walkFactor. A line is boarded only while it runs as
  // the rider reaches its stop. The best journey with exactly k rides, for each k.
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

  // The journeys between the two ends from a time (`asked`: the time of the request, not a later
  // service's): candidates from several weighings, and with the best journey's lines left out in
  // turn, each between the same stops once; then those through stops past the reach; and, when
  // lines begin to run during the journey, those from farther first stops.
  Pool journeys(Walks& walks, const When& when, bool asked) const;

  // The least seconds a journey's plan can take: its waits and rides, and the walks the search
  // weighed at its ends and changes (one it did not weigh, as none; the plan's own walks may
  // differ from those by the rounding).
  double leastSeconds(const Journey& j, const Access& access) const;

  // The stops of the ends through which a plan walking to or from a farther one (marked far: beyond
  // kAccessMetres, or past the reach) could arrive before `quickest` seconds, if any: a plan walks to
  // its first stop, waits at least half the least headway there, rides at most the bus's speed in a
  // straight line to its last stop (less a tenth, for stops standing off their line's way) and walks
  // from there (a second or two spared for the rounding of the plan's walks).
  std::optional<Access> quickerAccess(const Access& all, const std::vector<char>& fromFar,
                                      const std::vector<char>& toFar, long quickest) const;

  // Whether any journey joins the two ends at some hour, through the stops within their reach and
  // those past it the search at the time asked met: if none does, no later service is worth a search.
  bool joinedAtAnyHour(Walks& walks) const;

  // The stops each end may walk to at a later service: those within the reach, and those past it
  // the search at the time asked met.
  Access laterAccess(Walks& walks) const;

  // A journey as a rider takes it: the walks along the streets, and beside each ride the other
  // lines between its two stops, with the figures of what the reply tells. A line of a route the
  // ride before offered is not offered again: a rider on it stays on rather than boarding it anew.
  // The rider reaches each stop after the walks, waits and rides before it; a line that does not
  // run then makes the plan one nobody can take.
  TransitJourney legsOf(const Journey& j, Walks& walks, const When& when) const;

  // The plans a rider can take from a minute of the day (`asked`: the time of the request).
  std::vector<TransitJourney> plansAt(Walks& walks, int minute, bool asked) const;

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
