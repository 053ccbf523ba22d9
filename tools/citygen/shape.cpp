#include "tools/citygen/shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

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

namespace {

// The grid of generated cities: a step of 0.0025 degrees, four steps to a block (server/citydata).
constexpr double kStep = 0.0025;

// The first node of the way of that name.
const citydata::Node& firstNodeOf(const citydata::OsmData& data, std::string_view name) {
  for (const auto& w : data.ways)
    for (const auto& [k, v] : w.tags)
      if (k == "name" && v == name)
        for (const auto& n : data.nodes)
          if (n.id == w.nodes.front()) return n;
  return data.nodes.front();
}

}  // namespace

citydata::OsmData winding(std::uint32_t seed, int nodes) {
  citydata::OsmData data = citydata::generateCity(citydata::CityCode::Hesha, seed);
  // The grid's south-west corner, where its western and southern ring roads meet.
  const double west = firstNodeOf(data, "环城西路").lon, south = firstNodeOf(data, "南环路").lat;
  // The river runs between the fourth block's south street and its lane, where no street runs
  // along it; three bridges: 文苑路, 中山路 and 石桥路 (every fourth street, from the third).
  const double river = south + 17.5 * kStep;
  const std::array<double, 3> bridges{west + 2 * 4 * kStep, west + 6 * 4 * kStep, west + 10 * 4 * kStep};
  // North of the seventh block the hillside: each step of a north-south street climbs it in three
  // switchbacks, swinging `swing` degrees east and west of the street's line.
  const double hillside = south + 28 * kStep - 1e-9, swing = 0.0012;

  std::map<std::int64_t, std::size_t> at;
  std::int64_t nextNode = 0, nextWay = 0;
  for (std::size_t i = 0; i < data.nodes.size(); ++i)
    at[data.nodes[i].id] = i, nextNode = std::max(nextNode, data.nodes[i].id);
  for (const auto& w : data.ways) nextWay = std::max(nextWay, w.id);
  std::vector<citydata::Way> added;
  std::map<std::int64_t, std::vector<std::int64_t>> piecesOf;  // a cut way: the ways it became after itself
  for (auto& w : data.ways) {
    if (!isStreet(w)) continue;
    std::vector<std::vector<std::int64_t>> pieces{{w.nodes.front()}};
    for (std::size_t i = 1; i < w.nodes.size(); ++i) {
      const citydata::Node a = data.nodes[at.at(w.nodes[i - 1])], b = data.nodes[at.at(w.nodes[i])];
      const bool crosses = (a.lat < river) != (b.lat < river);
      const double crossLon = crosses ? a.lon + (b.lon - a.lon) * (river - a.lat) / (b.lat - a.lat) : 0;
      if (crosses &&
          std::none_of(bridges.begin(), bridges.end(), [&](double x) { return std::abs(x - crossLon) < 1e-6; })) {
        pieces.push_back({w.nodes[i]});
        continue;
      }
      // A step up the hillside along a north-south street: three switchbacks between its two nodes.
      if (a.lat >= hillside && b.lat >= hillside && std::abs(a.lon - b.lon) < 1e-9 && std::abs(a.lat - b.lat) > 1e-9) {
        for (int k = 1; k <= 3; ++k) {
          const double t = static_cast<double>(k) / 4;
          data.nodes.push_back({++nextNode, a.lon + (k % 2 ? swing : -swing), a.lat + (b.lat - a.lat) * t, {}});
          at[nextNode] = data.nodes.size() - 1;
          pieces.back().push_back(nextNode);
        }
      }
      pieces.back().push_back(w.nodes[i]);
    }
    if (pieces.size() == 1) {
      w.nodes = std::move(pieces.front());
      continue;
    }
    w.nodes = std::move(pieces.front());
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      if (pieces[k].size() < 2) continue;
      added.push_back({++nextWay, std::move(pieces[k]), w.tags});
      piecesOf[w.id].push_back(nextWay);
    }
  }
  // A way a piece of the river cut away may end with its first node alone: no way at all.
  std::erase_if(data.ways, [](const citydata::Way& w) { return w.nodes.size() < 2; });
  data.ways.insert(data.ways.end(), added.begin(), added.end());
  // Relations naming a cut way name its pieces after it.
  for (auto& r : data.relations) {
    std::vector<citydata::Member> members;
    for (const auto& m : r.members) {
      members.push_back(m);
      if (m.type != 'w') continue;
      if (auto p = piecesOf.find(m.ref); p != piecesOf.end())
        for (std::int64_t piece : p->second) members.push_back({'w', piece, m.role});
    }
    r.members = std::move(members);
  }
  return cutDense(std::move(data), nodes);
}

}  // namespace citygen
