#pragma once
// What a rider can hold a transit reply to, checked from the reply alone: every
// line boarded runs when the rider reaches its stop, no route is boarded
// twice, no ride is one that walking between its stops beats, no plan is
// beaten or equalled by another of the reply on arrival, walking and changes,
// and walking there, when it arrives first, is offered first. The tests hold
// the server to these; hesha-plan-audit counts them over a running server.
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

enum class Rule { Service, RouteOnce, WalkBeatsRide, Dominated, WalkFirst };
inline constexpr int kRules = 5;
const char* nameOf(Rule rule);

struct Fault {
  Rule rule;
  std::string what;
};

// The faults of one reply: `route` is the reply's route record, asked the minute of the day asked for.
// WalkFirst: the walk arrives first (counting the plans' wait until route.time), is one the planner
// offers (an hour at most, or no slower than the quickest plan shown once aboard, whether or not any rides),
// and is not the first plan.
std::vector<Fault> audit(const platform::base::Record& route, int asked, const Context& context);

// "HH:MM" as a minute of the day; -1 when it is not one.
int minuteOf(const std::string& hhmm);

}  // namespace planaudit
