#include "tools/citygen/shape.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "server/citydata/geo.h"

namespace citygen {

namespace {

bool isStreet(const citydata::Way& w) {
  return std::any_of(w.tags.begin(), w.tags.end(), [](const auto& t) { return t.first == "highway"; });
}

double eastmost(const citydata::OsmData& data) {
  double east = -180;
  for (const auto& n : data.nodes) east = std::max(east, n.lon);
  return east;
}

}  // namespace

citydata::OsmData cutDense(citydata::OsmData data, int nodes) {
  std::map<std::int64_t, std::size_t> at;
  std::int64_t next = 0;
  for (std::size_t i = 0; i < data.nodes.size(); ++i) at[data.nodes[i].id] = i, next = std::max(next, data.nodes[i].id);
  auto metresBetween = [&](std::int64_t a, std::int64_t b) {
    const auto &p = data.nodes[at.at(a)], &q = data.nodes[at.at(b)];
    return citydata::metres(p.lon, p.lat, q.lon, q.lat);
  };
  double length = 0;
  std::set<std::int64_t> onStreets;
  for (const auto& w : data.ways)
    if (isStreet(w)) {
      onStreets.insert(w.nodes.begin(), w.nodes.end());
      for (std::size_t i = 1; i < w.nodes.size(); ++i) length += metresBetween(w.nodes[i - 1], w.nodes[i]);
    }
  const double step = length / std::max(1.0, static_cast<double>(nodes) - static_cast<double>(onStreets.size()));
  for (auto& w : data.ways) {
    if (!isStreet(w)) continue;
    std::vector<std::int64_t> cut{w.nodes.front()};
    for (std::size_t i = 1; i < w.nodes.size(); ++i) {
      const int pieces = static_cast<int>(std::ceil(metresBetween(w.nodes[i - 1], w.nodes[i]) / step));
      const citydata::Node a = data.nodes[at.at(w.nodes[i - 1])], b = data.nodes[at.at(w.nodes[i])];
      for (int k = 1; k < pieces; ++k) {
        const double t = static_cast<double>(k) / pieces;
        data.nodes.push_back({++next, a.lon + (b.lon - a.lon) * t, a.lat + (b.lat - a.lat) * t, {}});
        at[next] = data.nodes.size() - 1;
        cut.push_back(next);
      }
      cut.push_back(w.nodes[i]);
    }
    w.nodes = std::move(cut);
  }
  return data;
}

citydata::OsmData realShaped(std::uint32_t seed, int nodes, int outskirtsKm) {
  // The least growth that adds the outskirts: the grid grows a kilometre's block east and north
  // at a time, and its size in nodes is all generateCity is told.
  const double east = eastmost(citydata::generateCity(citydata::CityCode::Hesha, seed));
  const double wanted = east + (outskirtsKm - 0.5) * 0.01;  // a block is 0.01° east
  int low = 0, high = 1024;
  while (eastmost(citydata::generateCity(citydata::CityCode::Hesha, seed, high)) < wanted) low = high, high *= 2;
  while (low + 1 < high) {
    const int mid = low + (high - low) / 2;
    (eastmost(citydata::generateCity(citydata::CityCode::Hesha, seed, mid)) >= wanted ? high : low) = mid;
  }
  return cutDense(citydata::generateCity(citydata::CityCode::Hesha, seed, high), nodes);
}

}  // namespace citygen
