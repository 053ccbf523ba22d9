#pragma once
// The arrival texts of the bus screens, from the arrivals the server sends: the expanded stop row of the
// real-time screen, a direction row of the stop details, and the two lines of
// a bus stop in the home favourites strip. One place decides the minutes and
// the order of the checks, so the three screens cannot drift apart. A missing
// value never shows as a text of its own ("(null)").
#include <string>
#include <utility>
#include <vector>

#include "src/bus/BusValues.h"

namespace bus {

// Whole minutes of a seconds count, a remainder of 30 seconds or more adding one.
long long minutesOf(long long seconds);

// The expanded row's text of one arrival: no live data, no or "-1" seconds
// first; then "120m，约1分钟" at the stop itself, else "3站，约1分钟" (localised).
std::string arrivalText(const Arrival& arrival);

// A direction row of the stop details: "剩余3站，约2分钟后到达"; "未发车" with
// no bus coming; the localised "No data" for "-1".
std::string stopDetailsText(const Arrival& arrival);

// The strip's two lines for a stop, from the arrivals stored for it (none
// before any reply): "下一班车 约2分 (2站)" and "下下班车 …".
std::pair<std::string, std::string> stripArrivalLines(const std::vector<Arrival>& arrivals);

}  // namespace bus
