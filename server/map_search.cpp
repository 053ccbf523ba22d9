/*
 * Answers a map point search: the request's key and table id are checked against system parameters
 * read from the store, then centre, radius, limit, page and keywords are parsed, searchPoints runs
 * over the sample city and each hit becomes one JSON record. The store is held only while those
 * parameters are read, not during the search. Any bad input answers with status 0 and a message
 * instead of failing the request, and numbers out of range are clamped rather than refused.
 */
#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

// Bounds for the request's radius and limit, used where they are clamped below.
constexpr double kDefaultRadius = 1000, kMaxRadius = 50000;
constexpr int kDefaultLimit = 10, kMaxLimit = 100;

// Trims only spaces, not tabs; the rest must parse completely, so " 12 " gives 12 while "12a" and
// "" give nothing.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars accepts "inf" and "nan" for floating types, so those are turned away here.
  if constexpr (std::is_floating_point_v<Number>)
    if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The search centre, "longitude,latitude".
std::optional<std::pair<double, double>> parseCentre(std::string_view text) {
  // Splits at the first comma: "120.1,30.2" gives longitude 120.1 and latitude 30.2, while a
  // second comma leaves the latitude text unparsable.
  auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto lon = parseNumber<double>(text.substr(0, comma)), lat = parseNumber<double>(text.substr(comma + 1));
  if (!lon || !lat || std::abs(*lon) > 180 || std::abs(*lat) > 90) return std::nullopt;
  return std::pair{*lon, *lat};
}

Reply refused(std::string_view message) { return Reply::json({{"status", 0}, {"message", message}}); }

Record pointRecord(const MapPoint& point, double distance) {
  Record row = {
      {"_id", point.id},
      {"_name", point.name},
      {"_location", fmt::format("{},{}", point.lon, point.lat)},
      {"_distance", std::lround(distance)},
      // The point screens read "_address"; the plain key is there for readers of the usual form.
      {"_address", point.address},
      {"address", point.address},
      {"tel", point.tel},
  };
  switch (point.table) {
    case PointTable::Parking:
      row["park_id"] = point.code;
      row["park_sys_code"] = point.sysCode;
      if (point.capacityListed) row["total_num"] = point.capacity;
      break;
    // "123" becomes the number 123, while "0012" and "12a" stay text; an empty code fails
    // parseNumber first, so front() is never read on it.
    case PointTable::Bicycle:
      // Codes of digits alone (no leading zero) come as numbers, the others as texts.
      if (auto number = parseNumber<long>(point.code); number && point.code.front() != '0')
        row["bike_site_code"] = *number;
      else
        row["bike_site_code"] = point.code;
      if (point.capacityListed) row["total_num"] = point.capacity;
      break;
    case PointTable::Service:
      row["servPosType"] = point.type;
      break;
  }
  return row;
}

}  // namespace

void addMapSearch(Router& router, Store& store, const SampleCity& city) {
  router.onMapSearch([&store, &city](const Request& request) {
    // The key and the table ids, read under one hold of the store: a search waits for the store
    // once, not once for each.
    auto guard = store.lock();
    auto key = store.systemParam(param::kMapCloudKey);
    // A store without the key parameter refuses every search.
    if (!key || request.param("key") != *key) return refused("密钥无效");

    std::optional<PointTable> table;
    std::string tableId = request.param("tableid");
    // All three tables are checked, so when two of their ids are equal the later one in this list
    // wins; an empty tableid never matches.
    for (auto [t, name] :
         {std::pair{PointTable::Parking, param::kParkingTable}, std::pair{PointTable::Bicycle, param::kBicycleTable},
          std::pair{PointTable::Service, param::kServiceTable}}) {
      if (!tableId.empty() && store.systemParam(name) == tableId) table = t;
    }
    guard.unlock();
    if (!table) return refused("数据表无效");

    auto centre = parseCentre(request.param("center"));
    if (!centre) return refused("中心点坐标无效");

    PointSearch search{*table, centre->first, centre->second, kDefaultRadius, kDefaultLimit, 1, {}};
    // An unparsable value keeps the default, while a parsed one is clamped: radius 80000 gives
    // 50000, limit 0 gives 1, page -3 gives 1.
    if (auto r = parseNumber<double>(request.param("radius"))) search.radius = std::clamp(*r, 0.0, kMaxRadius);
    if (auto l = parseNumber<int>(request.param("limit"))) search.limit = std::clamp(*l, 1, kMaxLimit);
    if (auto p = parseNumber<int>(request.param("page"))) search.page = std::max(1, *p);
    // Once "keywords" is present it is used even when empty, and "q" is read only in its absence.
    search.keywords = request.has("keywords") ? request.param("keywords") : request.param("q");

    PointPage page = searchPoints(city, search);
    Record datas = Record::array();
    for (const auto& hit : page.hits) datas.push_back(pointRecord(*hit.point, hit.distance));
    return Reply::json({{"status", 1}, {"count", page.count}, {"datas", std::move(datas)}});
  });
}

}  // namespace citysim
