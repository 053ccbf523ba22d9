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

// What an arrival tells the rider, decided here for the real-time line and
// the stop details alike, so that the two pages at one stop at one moment
// say the same. In this order: an estimate the server marks as not live, or
// the "-1" of no data, is NoData ("暂无数据", "No data"); no time or no stop
// count is NoBus: none on its way, before the first bus or after the last of
// the day ("未发车"); another negative time says nothing (Unreadable); else
// the bus is Coming, in minutes.
enum class ArrivalState { NoData, NoBus, Unreadable, Coming };
ArrivalState arrivalState(const Arrival& arrival);

// The expanded row's text of one arrival: "120m，约1分钟" at the stop itself,
// else "3站，约1分钟" (localised); the state's words when no bus is coming.
std::string arrivalText(const Arrival& arrival);

// A direction row of the stop details: "剩余3站，约2分钟后到达"; the state's
// words when no bus is coming.
std::string stopDetailsText(const Arrival& arrival);

// The strip's two lines for a stop, from the arrivals stored for it (none
// before any reply): "下一班车 约2分 (2站)" and "下下班车 …".
std::pair<std::string, std::string> stripArrivalLines(const std::vector<Arrival>& arrivals);

}  // namespace bus
