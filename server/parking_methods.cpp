// Driving's point maps on the stand-in server: the live free spaces of the
// car parks of the guidance system and the best taxi points around a place.
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "server/geo/package.h"
#include "server/geo/routing.h"
#include "server/method_support.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

// Shifts epoch seconds by eight hours to the city's day; the second modulo keeps the hour within 0
// to 23 for times before the epoch: t = -3600 gives (25200 % 86400 + 86400) % 86400 / 3600 = 7.
int cityHour(std::int64_t t) { return static_cast<int>(((t + 8 * 3600) % 86400 + 86400) % 86400 / 3600); }

// ---- Live free spaces ------------------------------------------------------

// How the live counters know the car parks: by their id, as a number where it
// is one ("007" is 7). One car park has no counter, one counter is offline,
// and three central car parks stay in one band of the pins at every hour.
constexpr std::string_view kNoCounter = "E006";
// This car park is still answered, but with a null freePos (see parkingLive).
constexpr std::string_view kOffline = "E010";
enum class Band { None, Full, Few, Many };
// Only these three ids are pinned; freeSpaces draws their count within the band instead of from
// the hour's occupancy.
Band bandOf(std::string_view id) {
  if (id == "E001") return Band::Full;  // 0–19
  if (id == "E002") return Band::Few;   // 20–39
  if (id == "E007") return Band::Many;  // 40 and more
  return Band::None;
}

// A code of "007" answers "7"; a code parseInteger refuses, such as "P7", is sent back as it
// stands.
std::string liveIdOf(const MapPoint& park) {
  auto number = parseInteger(park.code);
  return number ? std::to_string(*number) : park.code;
}

// Ids match as texts, or as integers when both are whole numbers.
bool sameParkId(std::string_view a, std::string_view b) {
  // Trimmed texts match first (" E01" and "E01"); otherwise both must read as integers, so "007"
  // matches "7" but "7a" does not.
  if (trimmed(a) == trimmed(b)) return true;
  auto x = parseInteger(a), y = parseInteger(b);
  return x && y && *x == *y;
}

// Occupancy by the hour of the city's day.
double usualOccupancy(int hour) {
  // The share of spaces taken; freeSpaces moves it by up to 0.10 either way.
  if (hour < 7) return 0.3;
  if (hour < 10) return 0.6;
  if (hour < 18) return 0.85;
  if (hour < 22) return 0.7;
  return 0.45;
}

int freeSpaces(const MapPoint& park, std::uint32_t seed, std::int64_t t) {
  // The park id, the seed in the upper bits and the five-minute slot t / 300 feed one hash, so
  // every request within a slot gets the same count.
  const std::uint64_t h = mixBits(stableHash(park.id) ^ (static_cast<std::uint64_t>(seed) << 32) ^
                                  static_cast<std::uint64_t>(t / 300) * 0x9e3779b97f4a7c15ULL);
  switch (bandOf(park.id)) {
    case Band::Full:
      return static_cast<int>(h % 20);
    case Band::Few:
      return 20 + static_cast<int>(h % 20);
    case Band::Many:
      // The divisor is at least 1, so a car park of 40 spaces or fewer in this band always shows
      // exactly 40.
      return 40 + static_cast<int>(h % static_cast<std::uint64_t>(std::max(1, park.capacity - 40)));
    case Band::None:
      break;
  }
  // At noon the occupancy is 0.85; with h % 21 = 3 it becomes 0.78, and a capacity of 200 gives
  // lround(200 × 0.22) = 44 free. The clamp leaves at most 98% free and at least none.
  const double occupancy =
      std::clamp(usualOccupancy(cityHour(t)) + (static_cast<double>(h % 21) - 10) / 100.0, 0.02, 1.0);
  return static_cast<int>(std::lround(park.capacity * (1 - occupancy)));
}

// A blank input gives no items rather than one empty one; "a,,b" gives "a", "", "b", each trimmed,
// so positions still pair with the other list.
std::vector<std::string> splitList(std::string_view all) {
  std::vector<std::string> out;
  if (trimmed(all).empty()) return out;
  for (std::size_t start = 0;;) {
    auto comma = all.find(',', start);
    out.emplace_back(trimmed(all.substr(start, comma == std::string_view::npos ? all.npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The i-th parkId pairs with the i-th parkSysCode. An id with no matching car park, or whose code
// is missing or differs, adds no entry, so the list may be shorter than the ids sent; only the
// first matching car park of an id is tried.
Reply parkingLive(const Request& request, const SampleCity& city, std::uint32_t seed, std::int64_t now) {
  const std::string ids = request.param("parkId"), codes = request.param("parkSysCode");
  const auto parkIds = splitList(ids), sysCodes = splitList(codes);
  Record list = Record::array();
  for (std::size_t i = 0; i < parkIds.size(); ++i) {
    if (parkIds[i].empty()) continue;
    for (const auto& point : city.points()) {
      if (point.table != PointTable::Parking || point.id == kNoCounter || !sameParkId(point.code, parkIds[i])) continue;
      // The code sent at the same place must be that car park's.
      if (i >= sysCodes.size() || sysCodes[i] != point.sysCode) break;
      // The id is answered in the counter's form, not as the client wrote it.
      Record entry = {{"parkId", liveIdOf(point)}, {"freePos", nullptr}};
      if (point.id != kOffline) entry["freePos"] = freeSpaces(point, seed, now);
      list.push_back(std::move(entry));
      break;
    }
  }
  return Reply::json({{"success", true}, {"parkInfoList", std::move(list)}});
}

// ---- Best taxi points ------------------------------------------------------

constexpr double kTaxiReach = 600, kTaxiSpacing = 100;
// At most five points, each within 600 m in a straight line of the place asked and at least 100 m
// from each other.
constexpr std::size_t kTaxiPoints = 5;
constexpr std::string_view kNoTaxiData = "该区域暂无打车数据";

// The sample city's centre picks the district whose taxi data the server has.
struct TaxiArea {
  std::unique_ptr<geo::CityPackage> package;
  std::unique_ptr<geo::Routing> routing;
  const geo::Area* district = nullptr;
  // Each node keeps the highest class of any edge that touches it; a node of class 0 is never a
  // taxi point.
  std::vector<int> roadClass;  // per node: 3 trunk, 2 primary, 1 secondary, 0 none
};

// A package that cannot be read still yields an area, with a null package and district, so callers
// may dereference it; bestTaxiPoints then refuses every question.
std::unique_ptr<TaxiArea> loadTaxiArea(const std::filesystem::path& file) {
  auto area = std::make_unique<TaxiArea>();
  try {
    area->package = std::make_unique<geo::CityPackage>(file);
  } catch (const std::exception& e) {
    platform::base::logError("citysim: no taxi points: {}", e.what());
    return area;
  }
  area->routing = std::make_unique<geo::Routing>(*area->package);
  for (const auto& a : area->package->areas())
    if (a.level == 6 && a.contains({kCentreLon, kCentreLat})) {
      area->district = &a;
      break;
    }
  area->roadClass.assign(area->package->nodes().size(), 0);
  for (const auto& e : area->package->edges()) {
    int rank = e.cls == "trunk" ? 3 : e.cls == "primary" ? 2 : e.cls == "secondary" ? 1 : 0;
    for (int n : {e.source, e.target}) {
      auto& best = area->roadClass[static_cast<std::size_t>(n)];
      best = std::max(best, rank);
    }
  }
  return area;
}

// Base 75, 65 or 50 by class, plus 15 in the rush hours (7 to 10, 17 to 20), minus 25 before 6,
// then ±10 from a hash that changes each hour; a trunk node at 8:00 with h % 21 = 0 scores 75 + 15
// - 10 = 80.
int taxiScore(int rank, std::int64_t node, std::uint32_t seed, std::int64_t t) {
  const int hour = cityHour(t);
  int score = rank == 3 ? 75 : rank == 2 ? 65 : 50;
  if ((hour >= 7 && hour < 10) || (hour >= 17 && hour < 20)) score += 15;
  if (hour < 6) score -= 25;
  const std::uint64_t h = mixBits(static_cast<std::uint64_t>(node) * 0x9e3779b97f4a7c15ULL ^
                                  (static_cast<std::uint64_t>(seed) << 32) ^ static_cast<std::uint64_t>(t / 3600));
  return std::clamp(score + static_cast<int>(h % 21) - 10, 0, 100);
}

Reply bestTaxiPoints(const Request& request, const TaxiArea& area, std::uint32_t seed, std::int64_t now) {
  auto refuse = [] { return Reply::json({{"success", false}, {"message", kNoTaxiData}}); };
  auto lat = parseDegrees(request.param("geoLat"), 90);
  auto lon = parseDegrees(request.param("geoLon"), 180);
  // Both the place and every candidate must lie in the one district.
  if (!lat || !lon || !area.district || !area.district->contains({*lon, *lat})) return refuse();
  const geo::LonLat asked{*lon, *lat};
  struct Candidate {
    int node, score;
    double straight;
  };
  std::vector<Candidate> candidates;
  const auto& nodes = area.package->nodes();
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (area.roadClass[n] == 0) continue;
    const double d = geo::metres(asked, nodes[n]);
    if (d > kTaxiReach || !area.district->contains(nodes[n])) continue;
    candidates.push_back(
        {static_cast<int>(n), taxiScore(area.roadClass[n], static_cast<std::int64_t>(n), seed, now), d});
  }
  // Score, then nearness, then node index make a total order, so the same inputs always give the
  // same points.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.score != b.score         ? a.score > b.score
           : a.straight != b.straight ? a.straight < b.straight
                                      : a.node < b.node;
  });
  Record result = Record::array();
  std::vector<geo::LonLat> chosen;
  for (const auto& c : candidates) {
    if (chosen.size() == kTaxiPoints) break;
    const geo::LonLat at = nodes[static_cast<std::size_t>(c.node)];
    // Greedy pick: a candidate near one already chosen, or with no walking path, is skipped, so
    // fewer than five points, or none, may come back with success true.
    if (std::any_of(chosen.begin(), chosen.end(), [&](geo::LonLat p) { return geo::metres(p, at) < kTaxiSpacing; }))
      continue;
    Record walk = area.routing->walking(asked, at);
    if (walk["paths"].empty()) continue;
    chosen.push_back(at);
    result.push_back({{"geoLat", fmt::format("{:.6f}", at.lat)},
                      {"geoLon", fmt::format("{:.6f}", at.lon)},
                      {"score", std::to_string(c.score)},
                      {"distance", std::to_string(std::lround(walk["paths"][0]["distance"].get<double>()))}});
  }
  return Reply::json({{"success", true}, {"result", std::move(result)}});
}

}  // namespace

void addParkingMethods(Router& router, ParkingContext context) {
  // The city is held by reference and must outlive the router; the clock is read per request.
  router.on("Hesha_ParkingReal_Query", [&city = context.city, seed = context.seed, now = context.now](
                                           const Request& request) { return parkingLive(request, city, seed, now()); });
  // The package and its router are read at the first taxi question.
  auto once = std::make_shared<std::once_flag>();
  // Shared so that copies of the handler share one load; call_once makes concurrent first
  // questions wait for it, and a failed load is kept, never retried.
  auto area = std::make_shared<std::unique_ptr<TaxiArea>>();
  router.on("Hesha_BestCar_Query", [once, area, file = context.mapsDir / "hesha.citypack", seed = context.seed,
                                    now = context.now](const Request& request) {
    std::call_once(*once, [&] { *area = loadTaxiArea(file); });
    return bestTaxiPoints(request, **area, seed, now());
  });
}

std::string taxiDistrict(const std::filesystem::path& mapsDir) {
  // Loads its own package each call, apart from the one the taxi handler keeps.
  auto area = loadTaxiArea(mapsDir / "hesha.citypack");
  return area->district ? area->district->name : std::string();
}

}  // namespace citysim
