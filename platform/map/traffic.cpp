/*
 * Reads a live-traffic reply into roads: parseTrafficReply checks the reply's JSON and status, and
 * parsePolylineText turns each road's "lon,lat;…" text into coordinates.
 */
#include "platform/map/traffic.h"

#include <nlohmann/json.hpp>

#include "platform/base/record_reader.h"
#include "platform/net/response.h"

namespace platform::map {

std::vector<Coordinate> parsePolylineText(std::string_view text) {
  std::vector<Coordinate> points;
  // Worked example: "116.4,39.9;abc;200,10" gives one point, (39.9, 116.4); "abc" has no comma and
  // 200 is out of range.
  while (!text.empty()) {
    size_t semi = text.find(';');
    std::string_view pair = text.substr(0, semi);
    // With no ';' left, the rest of the text is the last pair, and emptying the text ends the
    // loop.
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    size_t comma = pair.find(',');
    if (comma == std::string_view::npos) continue;
    auto lon = platform::base::read::numberIn(pair.substr(0, comma));
    auto lat = platform::base::read::numberIn(pair.substr(comma + 1));
    if (lon && lat && *lat >= -90 && *lat <= 90 && *lon >= -180 && *lon <= 180) points.push_back({*lat, *lon});
  }
  return points;
}

std::optional<std::vector<TrafficRoad>> parseTrafficReply(const platform::net::Response& response) {
  if (!response.ok()) return std::nullopt;
  const auto& json = response.json();
  if (!json.is_object() || !json.contains("status") || !json["status"].is_number() || json["status"].get<int>() != 1)
    return std::nullopt;
  std::vector<TrafficRoad> roads;
  // A status-1 reply with no roads array is an empty list, not a failure.
  if (!json.contains("roads") || !json["roads"].is_array()) return roads;
  for (const auto& road : json["roads"]) {
    if (!road.is_object() || !road.contains("polyline") || !road["polyline"].is_string()) continue;
    TrafficRoad r;
    r.points = parsePolylineText(road["polyline"].get<std::string>());
    // A missing or non-integer status means 1; roads with fewer than two points or a status
    // outside 1 to 4 are dropped.
    if (road.contains("status") && road["status"].is_number_integer()) r.status = road["status"].get<int>();
    if (r.points.size() >= 2 && r.status >= 1 && r.status <= 4) roads.push_back(std::move(r));
  }
  return roads;
}

}  // namespace platform::map
