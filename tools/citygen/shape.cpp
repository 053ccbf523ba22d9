#include "tools/citygen/shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

#include <fmt/core.h>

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

citydata::OsmData hill(std::uint32_t seed, int nodes) {
  citydata::OsmData data = citydata::generateCity(citydata::CityCode::Hesha, seed);
  const double west = firstNodeOf(data, "环城西路").lon, south = firstNodeOf(data, "南环路").lat;
  std::int64_t nextNode = 0, nextWay = 0, nextRelation = 0;
  std::map<std::pair<long, long>, std::int64_t> at;  // by grid position in tenths of a step
  auto key = [](double x, double y) { return std::pair{std::lround(x * 10), std::lround(y * 10)}; };
  for (const auto& n : data.nodes) {
    nextNode = std::max(nextNode, n.id);
    const double x = (n.lon - west) / kStep, y = (n.lat - south) / kStep;
    if (std::abs(x * 10 - std::round(x * 10)) < 1e-6 && std::abs(y * 10 - std::round(y * 10)) < 1e-6)
      at.emplace(key(x, y), n.id);
  }
  for (const auto& w : data.ways) nextWay = std::max(nextWay, w.id);
  for (const auto& r : data.relations) nextRelation = std::max(nextRelation, r.id);
  // The node at a grid position: the city's own where it has one (北环路 runs along y = 40).
  auto node = [&](double x, double y) {
    auto [it, added] = at.try_emplace(key(x, y), nextNode + 1);
    if (added) data.nodes.push_back({++nextNode, west + x * kStep, south + y * kStep, {}});
    return it->second;
  };
  auto way = [&](std::vector<std::pair<double, double>> points, citydata::Tags tags) {
    std::vector<std::int64_t> ids;
    for (auto [x, y] : points) ids.push_back(node(x, y));
    data.ways.push_back({++nextWay, std::move(ids), std::move(tags)});
    return nextWay;
  };
  auto street = [](const std::string& name) { return citydata::Tags{{"highway", "residential"}, {"name", name}}; };

  // The hilltop: a grid of lanes a step apart above the cliff north of 北环路, no line up there.
  constexpr int kWest = 18, kEast = 30, kCliff = 43, kTop = 47;
  for (int x = kWest; x <= kEast; ++x) {
    std::vector<std::pair<double, double>> points;
    for (int y = kCliff; y <= kTop; ++y) points.push_back({x, y});
    way(std::move(points), street(fmt::format("云岭{}巷", x - kWest + 1)));
  }
  for (int y = kCliff; y <= kTop; ++y) {
    std::vector<std::pair<double, double>> points;
    for (int x = kWest; x <= kEast; ++x) points.push_back({x, y});
    way(std::move(points), street(fmt::format("山顶{}街", y - kCliff + 1)));
  }
  // The one way down: switchbacks from the cliff's edge at 27 to 北环路 below, about 3 km.
  way({{27, 43}, {28.2, 42.5}, {25.8, 42}, {28.2, 41.5}, {25.8, 41}, {28.2, 40.5}, {27, 40}}, street("盘山路"));

  // A line along 北环路 under the cliff, stops every second step.
  std::int64_t ringRoad = 0;
  for (const auto& w : data.ways)
    for (const auto& [k, v] : w.tags)
      if (k == "name" && v == "北环路") ringRoad = w.id;
  std::vector<std::int64_t> underCliff;
  for (int x = 12; x <= 36; x += 2) {
    underCliff.push_back(node(x, 40));
    auto& n = *std::find_if(data.nodes.begin(), data.nodes.end(), [&](const auto& m) { return m.id == underCliff.back(); });
    if (n.tags.empty())
      n.tags = {{"bus", "yes"}, {"highway", "bus_stop"}, {"name", fmt::format("山下{}站", x / 2 - 5)},
                {"public_transport", "stop_position"}};
  }

  // The fenced port west of the cliff, below it: its quays are walked to only through its gate on
  // 环城西路's north end; buses come up from 北环路 by two one-way ramps closed to walkers.
  way({{0, 40}, {0, 43}, {11, 43}}, street("港区通道"));
  const std::int64_t quay = way({{11, 43}, {12, 43}, {13, 43}, {14, 43}, {15, 43}, {16, 43}, {17, 43}}, street("港区码头路"));
  way({{11, 43}, {11, 44.5}, {17, 44.5}, {17, 43}}, street("港区仓储路"));
  const citydata::Tags ramp{{"highway", "service"}, {"foot", "no"}, {"oneway", "yes"}};
  const std::int64_t up = way({{14, 40}, {14.3, 41.5}, {14, 43}}, ramp);
  const std::int64_t down = way({{16, 43}, {16.3, 41.5}, {16, 40}}, ramp);
  // Its line comes up 保俶路 from 文一路 (9路) and turns along 北环路 to the ramps; none of its stops
  // but the ends of its way are another line's, so that no line is taken for its way back.
  for (auto [x, y, name] : {std::tuple{14, 43, "港区一站"}, {16, 43, "港区二站"}, {20, 38, "保俶路港区路口"}}) {
    const std::int64_t id = node(x, y);
    std::find_if(data.nodes.begin(), data.nodes.end(), [&](const auto& m) { return m.id == id; })->tags = {
        {"bus", "yes"}, {"highway", "bus_stop"}, {"name", name}, {"public_transport", "stop_position"}};
  }

  auto line = [&](const std::vector<std::int64_t>& stops, const std::vector<std::int64_t>& ways, const char* ref,
                  const char* label, int minutes) {
    std::vector<citydata::Member> members;
    for (auto s : stops) members.push_back({'n', s, "stop"});
    for (auto w : ways) members.push_back({'w', w, ""});
    data.relations.push_back({++nextRelation,
                              std::move(members),
                              {{"type", "route"},
                               {"route", "bus"},
                               {"ref", ref},
                               {"name", fmt::format("{}({})", ref, label)},
                               {"interval", std::to_string(minutes)},
                               {"opening_hours", "05:30-23:00"},
                               {"public_transport:version", "2"}}});
  };
  std::vector<std::int64_t> back(underCliff.rbegin(), underCliff.rend());
  line(underCliff, {ringRoad}, "北环线", "学院路--秋涛路", 6);
  line(back, {ringRoad}, "北环线", "秋涛路--学院路", 6);
  line({node(20, 36), node(20, 38), node(20, 40), node(14, 43), node(16, 43)}, {up, quay}, "港口线", "文一路--港区", 12);
  line({node(16, 43), node(20, 40), node(20, 38), node(20, 36)}, {down}, "港口线", "港区--文一路", 12);
  return cutDense(std::move(data), nodes);
}

}  // namespace citygen
