/*
 * Builds one bicycle station's live record from a hash of its id mixed with the seed. The city
 * hour (UTC+8 here) and the station's own phase drive a sine curve for the share of docks that
 * hold bikes, and per-minute noise is added. One station id gives no record at all and another
 * gives fixed "-1" counts; for every other station, bikes plus free docks equal the docks.
 */
#include "server/bicycle_live.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>

#include "server/method_support.h"

namespace citysim {

namespace {

constexpr std::string_view kNeverListed = "C008";
constexpr std::string_view kCounterDown = "C003";

}  // namespace

std::optional<platform::base::Record> bicycleFigures(const MapPoint& station, std::uint32_t seed, std::int64_t now) {
  if (station.id == kNeverListed) return std::nullopt;
  // The seed is shifted into the high half before the XOR, so the same station gets different
  // phases and noise under different seeds.
  const std::uint64_t own = stableHash(station.id) ^ (static_cast<std::uint64_t>(seed) << 32);
  // Stations whose code is a number give their figures as numbers.
  const bool asNumbers = !station.code.empty() && std::all_of(station.code.begin(), station.code.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; });
  auto figure = [asNumbers](int value) -> platform::base::Record {
    if (asNumbers) return value;
    return std::to_string(value);
  };
  platform::base::Record out = {{"servPosCode", station.code}};
  if (station.id == kCounterDown) {
    out["realCount"] = "-1";
    out["berth"] = "-1";
    out["vacancyCount"] = "-1";
    out["statusNo"] = "0";
    return out;
  }
  // Stations fill and empty over the day, each at its own phase, with a little noise every minute.
  const double hour = static_cast<double>(((now + 8 * 3600) % 86400 + 86400) % 86400) / 3600.0;
  const double phase = static_cast<double>(own % 24);
  // This gives a noise value from -0.10 to +0.10 in steps of 0.01. It hashes now / 60, so the
  // value stays fixed for a whole minute.
  const double noise =
      static_cast<double>(mixBits(own ^ static_cast<std::uint64_t>(now / 60) * 0x9e3779b97f4a7c15ULL) % 21) / 100.0 -
      0.1;
  // At the peak the share is 0.5 + 0.35 + 0.1 = 0.95, so 20 docks give lround(19.0) = 19 bikes and
  // 1 free dock. The clamp keeps the share in [0, 1].
  const double share = std::clamp(0.5 + 0.35 * std::sin(2 * std::numbers::pi * (hour + phase) / 24) + noise, 0.0, 1.0);
  // A capacity of zero or less still reports one dock.
  const int docks = std::max(1, station.capacity);
  const int bikes = static_cast<int>(std::lround(docks * share));
  out["realCount"] = figure(bikes);
  out["berth"] = figure(docks);
  out["vacancyCount"] = figure(docks - bikes);
  out["statusNo"] = "1";
  return out;
}

}  // namespace citysim
