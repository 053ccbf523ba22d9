#pragma once
// What a rider can hold a transit reply to, checked from the reply alone: every
// line boarded runs when the rider reaches its stop, no route is boarded
// twice, no ride is one that walking between its stops beats, no plan is
// beaten or equalled by another of the reply on arrival, walking and changes,
// walking there, when it arrives first, is offered first, and plans of a later
// service come with walking there beside them. The tests hold the server to
// these; hesha-plan-audit counts them over a running server.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"

namespace planaudit {

struct Point {
  double lon = 0, lat = 0;
};

// A line's hours (minutes of the day; a last bus before the first runs past midnight) and its route's name.
struct LineHours {
  int first = 0, last = 0;
  std::string route;
};

// A walk along the streets, as the planner would walk it.
struct Walk {
  long distance = 0, duration = 0;  // metres, seconds
};

struct Context {
  std::function<const LineHours*(const std::string& uid)> line;      // null for a line it does not know
  std::function<std::optional<Walk>(Point from, Point to)> walk;     // none when there is no way
};

enum class Rule { Service, RouteOnce, WalkBeatsRide, Dominated, WalkFirst, LaterWithoutWalk };
inline constexpr int kRules = 6;
const char* nameOf(Rule rule);

struct Fault {
  Rule rule;
  std::string what;
};

// The faults of one reply: `route` is the reply's route record, asked the minute of the day asked for.
// WalkFirst: the walk arrives first (counting the plans' wait until route.time), is one the planner
// offers (beside plans that ride, whatever its length; alone, an hour at most), and is not the first
// plan. LaterWithoutWalk: the plans ride at a later service (route.time is not the time asked), none
// of them beats or equals walking there, and the walk is not among them.
std::vector<Fault> audit(const platform::base::Record& route, int asked, const Context& context);

// "HH:MM" as a minute of the day; -1 when it is not one.
int minuteOf(const std::string& hhmm);

// The bus lines of a city as the package gives them, for a search of its own.
struct Network {
  struct Line {
    std::string uid, route;         // route: the line's ref, one route whichever way it runs
    std::vector<int> stops;         // indices into `stops`, in calling order
    std::vector<double> distances;  // metres along the line, per call
    int headway = 600;              // seconds
    LineHours hours;
  };
  std::vector<Point> stops;
  std::vector<Line> lines;
};

// The quickest plan that rides, found by trying every one under the documented model with
// constants of its own: the ends walk to stops whose walk is at most 2500 m (the reach) and, past it,
// to those whose walk is shorter than walking between the ends, a change walks up to 300 m
// (straight) or stays at the stop, up to three rides, each route boarded once, a line boarded only
// while it runs when the rider reaches its stop, a wait of half its headway, a ride of its metres
// at 18 km/h and 20 s at each stop it reaches, and no ride that walking between its stops beats.
// A plan through a stop past the reach counts when it arrives before walking there (the planner
// offers no other): else the quickest within the reach. Walks take what `walk` says. Seconds from
// `minute`.
struct Best {
  long duration = 0;
  std::string what;  // the plan, in words
  long walking = 0;  // metres
};
std::optional<Best> quickestRide(const Network& network, Point from, Point to, int minute,
                                 const std::function<std::optional<Walk>(Point, Point)>& walk);

// The quickest plan of a transit reply (walking there included), in seconds from the time asked,
// counting the wait until route.time; none when it has no plan. ridesOnly: of the plans that ride.
std::optional<long> quickestOf(const platform::base::Record& route, int asked, bool ridesOnly = false);

}  // namespace planaudit
