#include "src/bus/BusArrivalText.h"

#include <fmt/core.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ui/localization.h"

using platform::base::Record;
using platform::ui::localized;

namespace bus {

namespace {

constexpr const char* kNoData = "暂无数据";
constexpr const char* kNotStarted = "未发车";

// The integer value of a text as the screens read it: leading blanks and
// digits; 0 for none.
long long integerOf(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  long long value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return value;
}

std::optional<std::string> valueOf(const Record& record, const char* key) {
  if (!record.is_object() || platform::base::isMissing(record, key)) return std::nullopt;
  return platform::base::textOf(record, key);
}

// The strip's line for one arrival after its prefix ("下一班车 ").
std::string stripLine(const Record& arrival, const std::string& prefix) {
  auto dura = valueOf(arrival, "dura");
  if (!dura) return prefix + kNotStarted;
  if (*dura == "-1") return prefix + localized("No data");
  const long long seconds = integerOf(*dura);
  if (seconds < 0) return "";
  std::string line = fmt::format("{}约{}分 ", prefix, minutesOf(seconds));
  if (auto stations = valueOf(arrival, "stations")) line += "(" + *stations + "站)";
  return line;
}

}  // namespace

long long minutesOf(long long seconds) { return seconds / 60 + (seconds % 60 > 29 ? 1 : 0); }

std::string arrivalText(const Record& arrival) {
  if (!platform::base::isTrueFlag(arrival, "isReal")) return kNoData;
  auto dura = valueOf(arrival, "dura");
  if (!dura) return kNoData;
  if (*dura == "-1") return localized("No data");
  const long long minutes = minutesOf(integerOf(*dura));
  const long long stations = integerOf(valueOf(arrival, "stations").value_or("0"));
  if (stations == 0)
    return fmt::format("{}m，{}{}{}", valueOf(arrival, "distance").value_or("0"), localized("About "), minutes,
                       localized("Minute(s)"));
  return fmt::format("{}{}，{}{}{}", stations, localized(" stops"), localized("About "), minutes,
                     localized("Minute(s)"));
}

std::string stopDetailsText(const Record& entry) {
  auto dura = valueOf(entry, "dura");
  auto stations = valueOf(entry, "stations");
  if (!dura || !stations) return kNotStarted;
  const long long seconds = integerOf(*dura);
  if (seconds < 0) return *dura == "-1" ? localized("No data") : "";
  return fmt::format("剩余{}站，约{}分钟后到达", *stations, minutesOf(seconds));
}

std::pair<std::string, std::string> stripArrivalLines(const Record& arrivals) {
  if (!arrivals.is_array() || arrivals.empty()) return {"下一班车 加载中", "下下班车 加载中"};
  std::string first = stripLine(arrivals[0], "下一班车 ");
  std::string second =
      arrivals.size() < 2 ? std::string("下下班车 ") + kNotStarted : stripLine(arrivals[1], "下下班车 ");
  return {first, second};
}

}  // namespace bus
