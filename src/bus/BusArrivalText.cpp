/*
 * Turns the arrivals the server sends into the rider's texts. arrivalState fixes the order of the
 * checks; arrivalText and stopDetailsText word only the Coming case and otherwise share stateText.
 * The strip's lines go through stripLine, which keeps its own, shorter checks.
 */
#include "src/bus/BusArrivalText.h"

#include <fmt/core.h>

#include "platform/ui/localization.h"

using platform::ui::localized;

namespace bus {

namespace {

constexpr const char* kNotStarted = "未发车";

// The strip's line for one arrival after its prefix ("下一班车 ").
std::string stripLine(const Arrival& arrival, const std::string& prefix) {
  const auto& dura = arrival.seconds;
  // Unlike arrivalState, the live flag and the stop count are not checked here; a missing time
  // reads as not started.
  if (!dura) return prefix + kNotStarted;
  if (*dura == "-1") return prefix + localized("No data");
  const long long seconds = leadingInteger(*dura);
  // Any other negative time leaves the line empty.
  if (seconds < 0) return "";
  std::string line = fmt::format("{}约{}分 ", prefix, minutesOf(seconds));
  if (arrival.stops) line += "(" + *arrival.stops + "站)";
  return line;
}

}  // namespace

// A remainder of 30 seconds or more rounds up: 89 s gives 1, 90 s gives 2. For negative counts the
// remainder is not positive, so nothing is added.
long long minutesOf(long long seconds) { return seconds / 60 + (seconds % 60 > 29 ? 1 : 0); }

ArrivalState arrivalState(const Arrival& arrival) {
  if (arrival.live == false || arrival.seconds == "-1") return ArrivalState::NoData;
  if (!arrival.seconds || !arrival.stops) return ArrivalState::NoBus;
  // A time whose leading number is negative but not "-1" ends up here.
  if (leadingInteger(*arrival.seconds) < 0) return ArrivalState::Unreadable;
  return ArrivalState::Coming;
}

namespace {

// The words of an arrival that gives no minutes.
std::string stateText(ArrivalState state) {
  switch (state) {
    case ArrivalState::NoData:
      return localized("No data");
    case ArrivalState::NoBus:
      return localized(kNotStarted);
    case ArrivalState::Unreadable:
    case ArrivalState::Coming:
      break;
  }
  // Callers return before reaching this with Coming, so only Unreadable yields the empty text.
  return "";
}

}  // namespace

std::string arrivalText(const Arrival& arrival) {
  const auto state = arrivalState(arrival);
  if (state != ArrivalState::Coming) return stateText(state);
  // Coming guarantees both the time and the stop count are present, so dereferencing them is
  // valid.
  const long long minutes = minutesOf(leadingInteger(*arrival.seconds));
  const long long stations = leadingInteger(*arrival.stops);
  // The joint and "about" after it go with the language: "3 stops, about 2 min", "3站，约2分钟".
  const std::string minutesPart =
      localized("，") + localized("about ") + std::to_string(minutes) + localized("Minute(s)");
  // Zero stops means the bus is at the stop: the distance is shown in metres, "0" when absent.
  if (stations == 0) return fmt::format("{}m{}", arrival.distance.value_or("0"), minutesPart);
  return fmt::format("{}{}{}", stations, localized(stations == 1 ? " stop" : " stops"), minutesPart);
}

std::string stopDetailsText(const Arrival& arrival) {
  const auto state = arrivalState(arrival);
  if (state != ArrivalState::Coming) return stateText(state);
  // The table words it for each language, the stops first and the minutes second.
  return localized("剩余%@站，约%@分钟后到达",
                   {*arrival.stops, std::to_string(minutesOf(leadingInteger(*arrival.seconds)))});
}

std::pair<std::string, std::string> stripArrivalLines(const std::vector<Arrival>& arrivals) {
  // No arrivals means no reply has come yet.
  if (arrivals.empty()) return {"下一班车 加载中", "下下班车 加载中"};
  std::string first = stripLine(arrivals[0], "下一班车 ");
  std::string second =
      arrivals.size() < 2 ? std::string("下下班车 ") + kNotStarted : stripLine(arrivals[1], "下下班车 ");
  return {first, second};
}

}  // namespace bus
