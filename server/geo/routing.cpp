#include "server/geo/routing.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

#include "server/citydata/geo.h"

namespace citysim::geo {

using platform::base::Record;

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_index_t, std::size_t>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

constexpr double kWalkSpeed = 1.2;      // m/s
constexpr double kBusSpeed = 5.0;       // m/s between stops
constexpr double kDwell = 20;           // s at each stop passed
constexpr double kAccessMetres = 1000;  // walk to or from a stop, straight line
constexpr double kChangeMetres = 300;   // walk between stops of a change
constexpr double kDetour = 1.25;        // walked metres per straight metre, for estimates

// One direction of one road edge in a graph.
struct Arc {
  int edge;
  bool forward;
};

struct Mode {
  Graph graph;
  std::vector<Arc> arcs;      // by boost edge index
  std::vector<bool> hasArcs;  // vertex touches the mode
};

struct FoundGoal {};

struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  explicit GoalVisitor(Vertex g) : goal(g) {}
  void examine_vertex(Vertex u, const Graph&) const {
    if (u == goal) throw FoundGoal{};
  }
};

class Heuristic : public boost::astar_heuristic<Graph, double> {
 public:
  Heuristic(const std::vector<LonLat>& nodes, LonLat goal, double scale) : nodes_(&nodes), goal_(goal), scale_(scale) {}
  double operator()(Vertex v) const { return metres((*nodes_)[v], goal_) * scale_; }

 private:
  const std::vector<LonLat>* nodes_;
  LonLat goal_;
  double scale_;
};

double bearing(LonLat a, LonLat b) {
  double dx = (b.lon - a.lon) * std::cos(a.lat * std::numbers::pi / 180), dy = b.lat - a.lat;
  double deg = std::atan2(dx, dy) * 180 / std::numbers::pi;
  return deg < 0 ? deg + 360 : deg;
}

const char* orientation(double deg) {
  static const char* kNames[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
  return kNames[static_cast<int>(std::floor((deg + 22.5) / 45)) % 8];
}

std::string distanceText(double m) {
  if (m < 1000) return fmt::format("{}米", std::lround(m));
  return fmt::format("{:.1f}公里", std::round(m / 100) / 10);
}

std::string polylineOf(const std::vector<LonLat>& points) {
  std::string out;
  for (auto p : points) citydata::appendPoint(out, p.lon, p.lat);
  return out;
}

struct PathResult {
  std::vector<int> arcs;  // arc indices in order
  double cost = 0;
};

struct StepOut {
  std::string road;
  double distance = 0, duration = 0;
  bool toll = false;
  std::vector<LonLat> points;
};

}  // namespace

struct Routing::Impl {
  const CityPackage& package;
  Mode car, foot;
  double maxSpeed = 30;  // m/s, for the driving heuristic
  // Transit
  std::vector<std::vector<std::pair<int, int>>> linesAt;  // per stop: (line, position)
  std::vector<std::vector<std::pair<int, double>>> near;  // per stop: stops within 300 m, straight metres
  std::vector<std::vector<double>> rideTime;              // per line: seconds from stop 0 to stop i
  std::vector<std::vector<LonLat>> linePoints;            // per line: its polyline
  std::vector<std::vector<double>> lineAlong;             // per line: metres along, per point

  explicit Impl(const CityPackage& p) : package(p) {
    const auto& edges = package.edges();
    auto build = [&](Mode& mode, bool forCar) {
      mode.graph = Graph(package.nodes().size());
      mode.hasArcs.assign(package.nodes().size(), false);
      for (std::size_t e = 0; e < edges.size(); ++e) {
        const RoadEdge& edge = edges[e];
        bool along = forCar ? edge.carForward : edge.foot, against = forCar ? edge.carBackward : edge.foot;
        for (bool forward : {true, false}) {
          if (!(forward ? along : against)) continue;
          int from = forward ? edge.source : edge.target, to = forward ? edge.target : edge.source;
          boost::add_edge(static_cast<Vertex>(from), static_cast<Vertex>(to), mode.arcs.size(), mode.graph);
          mode.arcs.push_back({static_cast<int>(e), forward});
          mode.hasArcs[from] = mode.hasArcs[to] = true;
        }
        if (forCar && (along || against)) maxSpeed = std::max(maxSpeed, edge.speed / 3.6);
      }
    };
    build(car, true);
    build(foot, false);

    const auto& stops = package.stops();
    const auto& lines = package.lines();
    linesAt.assign(stops.size(), {});
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::vector<double> times;
      for (std::size_t i = 0; i < lines[l].stops.size(); ++i) {
        linesAt[lines[l].stops[i]].push_back({static_cast<int>(l), static_cast<int>(i)});
        times.push_back(
            i == 0 ? 0 : times.back() + (lines[l].distances[i] - lines[l].distances[i - 1]) / kBusSpeed + kDwell);
      }
      rideTime.push_back(std::move(times));
      linePoints.push_back(parsePolyline(lines[l].polyline));
      std::vector<double> along{0};
      for (std::size_t i = 1; i < linePoints.back().size(); ++i)
        along.push_back(along.back() + metres(linePoints.back()[i - 1], linePoints.back()[i]));
      lineAlong.push_back(std::move(along));
    }
    near.assign(stops.size(), {});
    for (std::size_t a = 0; a < stops.size(); ++a)
      for (std::size_t b = 0; b < stops.size(); ++b) {
        if (a == b) continue;
        double d = metres(stops[a].at, stops[b].at);
        if (d <= kChangeMetres) near[a].push_back({static_cast<int>(b), d});
      }
  }

  int nearestVertex(LonLat p, const Mode& mode, double maxMetres) const {
    int best = -1;
    double bestD = maxMetres;
    const auto& nodes = package.nodes();
    for (std::size_t v = 0; v < nodes.size(); ++v) {
      if (!mode.hasArcs[v]) continue;
      double d = metres(p, nodes[v]);
      if (d < bestD) bestD = d, best = static_cast<int>(v);
    }
    return best;
  }

  double arcLength(const Mode& mode, int arc) const { return package.edges()[mode.arcs[arc].edge].length; }
  double arcSeconds(const Mode& mode, int arc, bool walking) const {
    const RoadEdge& e = package.edges()[mode.arcs[arc].edge];
    return e.length / (walking ? kWalkSpeed : e.speed / 3.6);
  }

  std::optional<PathResult> astar(const Mode& mode, int from, int to, const std::vector<double>& weights,
                                  double scale) const {
    std::size_t n = boost::num_vertices(mode.graph);
    std::vector<Vertex> pred(n);
    std::vector<double> dist(n, std::numeric_limits<double>::infinity());
    auto index = boost::get(boost::vertex_index, mode.graph);
    bool found = from == to;
    if (!found) {
      try {
        boost::astar_search(mode.graph, static_cast<Vertex>(from),
                            Heuristic(package.nodes(), package.nodes()[to], scale),
                            boost::weight_map(boost::make_iterator_property_map(
                                                  weights.begin(), boost::get(boost::edge_index, mode.graph)))
                                .predecessor_map(boost::make_iterator_property_map(pred.begin(), index))
                                .distance_map(boost::make_iterator_property_map(dist.begin(), index))
                                .visitor(GoalVisitor(static_cast<Vertex>(to))));
      } catch (const FoundGoal&) {
        found = true;
      }
    }
    if (!found) return std::nullopt;
    PathResult result;
    result.cost = from == to ? 0 : dist[to];
    if (!std::isfinite(result.cost) || result.cost >= 1e11) return std::nullopt;
    for (Vertex v = static_cast<Vertex>(to); v != static_cast<Vertex>(from);) {
      Vertex u = pred[v];
      if (u == v) return std::nullopt;
      // The cheapest arc from u to v is the one taken.
      int bestArc = -1;
      for (auto [it, end] = boost::out_edges(u, mode.graph); it != end; ++it) {
        if (boost::target(*it, mode.graph) != v) continue;
        int a = static_cast<int>(boost::get(boost::edge_index, mode.graph, *it));
        if (bestArc < 0 || weights[a] < weights[bestArc]) bestArc = a;
      }
      result.arcs.push_back(bestArc);
      v = u;
    }
    std::reverse(result.arcs.begin(), result.arcs.end());
    return result;
  }

  // Up to `count` paths: the best, then others found by making the earlier ones dearer.
  std::vector<PathResult> paths(const Mode& mode, int from, int to, std::vector<double> weights, double scale,
                                int count) const {
    std::vector<PathResult> out;
    std::vector<double> base = weights;
    for (int attempt = 0; attempt < count + 3 && static_cast<int>(out.size()) < count; ++attempt) {
      auto path = astar(mode, from, to, weights, scale);
      if (!path) break;
      double real = 0;
      for (int a : path->arcs) real += base[a];
      path->cost = real;
      std::set<int> edgesOf;
      for (int a : path->arcs) edgesOf.insert(mode.arcs[a].edge);
      bool distinct = std::all_of(out.begin(), out.end(), [&](const PathResult& earlier) {
        std::size_t shared = 0;
        for (int a : earlier.arcs) shared += edgesOf.count(mode.arcs[a].edge);
        return shared < 0.8 * static_cast<double>(std::max(earlier.arcs.size(), path->arcs.size()));
      });
      bool reasonable = out.empty() || real <= out.front().cost * 2.0;
      if (distinct && reasonable) out.push_back(*path);
      if (!reasonable) break;
      for (int a : path->arcs)
        for (std::size_t b = 0; b < mode.arcs.size(); ++b)
          if (mode.arcs[b].edge == mode.arcs[a].edge) weights[b] *= 1.6;
    }
    return out;
  }

  std::vector<StepOut> steps(const Mode& mode, const PathResult& path, LonLat from, LonLat to, bool walking) const {
    std::vector<StepOut> out;
    const auto& nodes = package.nodes();
    for (int a : path.arcs) {
      const RoadEdge& e = package.edges()[mode.arcs[a].edge];
      LonLat p = nodes[mode.arcs[a].forward ? e.source : e.target],
             q = nodes[mode.arcs[a].forward ? e.target : e.source];
      if (out.empty() || out.back().road != e.name) {
        out.push_back({e.name, 0, 0, false, {p}});
      }
      out.back().distance += e.length;
      out.back().duration += arcSeconds(mode, a, walking);
      out.back().toll = out.back().toll || e.toll;
      out.back().points.push_back(q);
    }
    // The ends of the request join the graph on foot or by a short drive.
    auto addEnd = [&](LonLat end, bool atStart) {
      if (out.empty()) out.push_back({"", 0, 0, false, {}});
      StepOut& step = atStart ? out.front() : out.back();
      LonLat joined = step.points.empty() ? end : (atStart ? step.points.front() : step.points.back());
      double d = metres(end, joined);
      if (step.points.empty())
        step.points.push_back(end);
      else if (d >= 0.5) {
        if (atStart)
          step.points.insert(step.points.begin(), end);
        else
          step.points.push_back(end);
      }
      step.distance += d;
      step.duration += d / (walking ? kWalkSpeed : 5.0);
    };
    addEnd(from, true);
    addEnd(to, false);
    if (out.back().points.size() == 1) out.back().points.push_back(to);
    return out;
  }

  Record stepsRecord(const std::vector<StepOut>& steps, bool walking, double* tollDistance) const {
    Record list = Record::array();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const StepOut& s = steps[i];
      double heading = bearing(s.points.front(), s.points.back());
      std::string action;
      if (i + 1 < steps.size() && steps[i + 1].points.size() >= 2 && s.points.size() >= 2) {
        double out = bearing(s.points[s.points.size() - 2], s.points.back());
        double in = bearing(steps[i + 1].points[0], steps[i + 1].points[1]);
        double turn = std::fmod(in - out + 540, 360) - 180;
        action = turn > 30 ? "右转" : turn < -30 ? "左转" : "直行";
      }
      std::string road = s.road.empty() ? "无名道路" : s.road;
      if (tollDistance && s.toll) *tollDistance += s.distance;
      list.push_back({{"instruction", fmt::format("沿{}向{}{}{}", road, orientation(heading), walking ? "步行" : "行驶",
                                                  distanceText(s.distance))},
                      {"road", s.road},
                      {"orientation", orientation(heading)},
                      {"action", action},
                      {"distance", std::lround(s.distance)},
                      {"duration", std::lround(s.duration)},
                      {"tolls", s.toll ? std::round(s.distance / 1000 * 0.5 * 10) / 10 : 0.0},
                      {"polyline", polylineOf(s.points)}});
    }
    return list;
  }

  Record pathRecord(const std::vector<StepOut>& steps, bool walking, int strategy) const {
    double distance = 0, duration = 0, tollDistance = 0;
    for (const auto& s : steps) distance += s.distance, duration += s.duration;
    Record list = stepsRecord(steps, walking, &tollDistance);
    return {{"distance", std::lround(distance)},
            {"duration", std::lround(duration)},
            {"strategy", strategy},
            {"tolls", std::round(tollDistance / 1000 * 0.5 * 10) / 10},
            {"tollDistance", std::lround(tollDistance)},
            {"steps", std::move(list)}};
  }

  // A walk between two points: its steps, or one straight step when the graph has no way.
  Record walkLeg(LonLat from, LonLat to) const {
    double straight = metres(from, to);
    std::vector<StepOut> legSteps;
    int a = nearestVertex(from, foot, 500), b = nearestVertex(to, foot, 500);
    std::optional<PathResult> path;
    if (a >= 0 && b >= 0) {
      std::vector<double> weights(foot.arcs.size());
      for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = arcLength(foot, static_cast<int>(i));
      path = astar(foot, a, b, weights, 1.0);
    }
    // Joining the graph must not be longer than walking straight there.
    if (path && straight > 60)
      legSteps = steps(foot, *path, from, to, true);
    else
      legSteps = {{"", straight, straight / kWalkSpeed, false, {from, to}}};
    double distance = 0, duration = 0;
    for (const auto& s : legSteps) distance += s.distance, duration += s.duration;
    return {{"origin", pointRecord(from)},
            {"destination", pointRecord(to)},
            {"distance", std::lround(distance)},
            {"duration", std::lround(duration)},
            {"steps", stepsRecord(legSteps, true, nullptr)}};
  }
};

Routing::Routing(const CityPackage& package) : impl_(std::make_unique<Impl>(package)) {}
Routing::~Routing() = default;

namespace {

Record routeShell(LonLat from, LonLat to) {
  double d = metres(from, to);
  return {{"origin", pointRecord(from)},
          {"destination", pointRecord(to)},
          {"distance", std::lround(d)},
          {"taxiCost", std::round((10 + std::max(0.0, d * 1.3 - 3000) / 1000 * 2.5) * 10) / 10}};
}

}  // namespace

Record Routing::walking(LonLat from, LonLat to) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  int a = impl_->nearestVertex(from, impl_->foot, 1000), b = impl_->nearestVertex(to, impl_->foot, 1000);
  if (a < 0 || b < 0) return route;
  std::vector<double> weights(impl_->foot.arcs.size());
  for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = impl_->arcLength(impl_->foot, static_cast<int>(i));
  for (const auto& path : impl_->paths(impl_->foot, a, b, weights, 1.0, 3))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(impl_->foot, path, from, to, true), true, 0));
  return route;
}

Record Routing::driving(LonLat from, LonLat to, int strategy) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  const Mode& car = impl_->car;
  int a = impl_->nearestVertex(from, car, 1000), b = impl_->nearestVertex(to, car, 1000);
  if (a < 0 || b < 0) return route;
  std::vector<double> weights(car.arcs.size());
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const RoadEdge& e = impl_->package.edges()[car.arcs[i].edge];
    weights[i] = strategy == 2 ? e.length : e.length / (e.speed / 3.6);
    // Cheapest: toll roads only when nothing else gets there.
    if (strategy == 1 && e.toll) weights[i] += 1e6;
  }
  double scale = strategy == 2 ? 1.0 : 1.0 / impl_->maxSpeed;
  for (const auto& path : impl_->paths(car, a, b, weights, scale, 3))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(car, path, from, to, false), false, strategy));
  return route;
}

namespace {

// One ride of a journey: a line from one position to a later one.
struct Ride {
  int line, board, alight;
};

struct Journey {
  std::vector<Ride> rides;
  double duration = 0, walking = 0;
  std::string key() const {
    std::string k;
    for (const auto& r : rides) k += fmt::format("{}:{}:{};", r.line, r.board, r.alight);
    return k;
  }
};

}  // namespace

Record Routing::transit(LonLat from, LonLat to, int strategy, int minuteOfDay) const {
  const Impl& m = *impl_;
  const auto& stops = m.package.stops();
  const auto& lines = m.package.lines();
  Record route = routeShell(from, to);
  route["transits"] = Record::array();

  auto minutesOf = [](const std::string& hhmm) { return std::atoi(hhmm.c_str()) * 60 + std::atoi(hhmm.c_str() + 3); };
  std::vector<bool> running(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l)
    running[l] = minuteOfDay >= minutesOf(lines[l].firstBus) && minuteOfDay <= minutesOf(lines[l].lastBus);

  std::vector<std::pair<int, double>> access, egress;
  for (std::size_t s = 0; s < stops.size(); ++s) {
    double a = metres(from, stops[s].at), e = metres(to, stops[s].at);
    if (a <= kAccessMetres) access.push_back({static_cast<int>(s), a * kDetour});
    if (e <= kAccessMetres) egress.push_back({static_cast<int>(s), e * kDetour});
  }

  constexpr int kRounds = 3;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::size_t n = stops.size();

  // Rounds of rides: in round k the best cost of reaching each stop with k rides, by bus (ride) or
  // by a change walk after it (walk). Cost is seconds, walking weighed by walkFactor.
  auto search = [&](double walkFactor, double changePenalty, const std::set<int>& banned) {
    std::vector<std::vector<double>> ride(kRounds + 1, std::vector<double>(n, kInf)), walk = ride;
    std::vector<std::vector<Ride>> rideFrom(kRounds + 1, std::vector<Ride>(n, {-1, -1, -1}));
    std::vector<std::vector<int>> walkFrom(kRounds + 1, std::vector<int>(n, -1));
    for (auto [s, d] : access) ride[0][s] = d / kWalkSpeed * walkFactor;
    for (int k = 1; k <= kRounds; ++k) {
      for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!running[l] || banned.count(static_cast<int>(l))) continue;
        const auto& seq = lines[l].stops;
        double boarded = kInf;
        int boardAt = -1;
        for (std::size_t i = 0; i < seq.size(); ++i) {
          int s = seq[i];
          if (boardAt >= 0) {
            double cost = boarded + m.rideTime[l][i];
            if (cost < ride[k][s])
              ride[k][s] = cost, rideFrom[k][s] = {static_cast<int>(l), boardAt, static_cast<int>(i)};
          }
          double here = std::min(ride[k - 1][s], walk[k - 1][s]);
          if (here < kInf) {
            double cost = here + lines[l].headway / 2.0 + (k > 1 ? changePenalty : 0) - m.rideTime[l][i];
            if (cost < boarded) boarded = cost, boardAt = static_cast<int>(i);
          }
        }
      }
      for (std::size_t s = 0; s < n; ++s) {
        if (ride[k][s] == kInf) continue;
        for (auto [t, d] : m.near[s]) {
          double cost = ride[k][s] + d * kDetour / kWalkSpeed * walkFactor;
          if (cost < walk[k][t] && cost < ride[k][t]) walk[k][t] = cost, walkFrom[k][t] = static_cast<int>(s);
        }
      }
    }
    // The best journey with at most k rides, for each k.
    std::vector<Journey> found;
    for (int k = 1; k <= kRounds; ++k) {
      double best = kInf;
      int at = -1;
      for (auto [s, d] : egress) {
        double cost = ride[k][s] + d / kWalkSpeed * walkFactor;
        if (cost < best) best = cost, at = s;
      }
      if (at < 0) continue;
      Journey j;
      int s = at;
      for (int r = k; r >= 1; --r) {
        Ride rd = rideFrom[r][s];
        if (rd.line < 0) break;
        j.rides.push_back(rd);
        int boardStop = lines[rd.line].stops[rd.board];
        s = boardStop;
        if (r > 1 && ride[r - 1][s] > walk[r - 1][s] && walkFrom[r - 1][s] >= 0) s = walkFrom[r - 1][s];
      }
      if (static_cast<int>(j.rides.size()) != k) continue;
      std::reverse(j.rides.begin(), j.rides.end());
      found.push_back(std::move(j));
    }
    return found;
  };

  // Candidates from several weighings, and with the best journey's lines left out in turn.
  std::vector<Journey> pool;
  std::set<std::string> seen;
  auto add = [&](std::vector<Journey> found) {
    for (auto& j : found)
      if (seen.insert(j.key()).second) pool.push_back(std::move(j));
  };
  add(search(1, 0, {}));
  add(search(4, 0, {}));
  add(search(1, 900, {}));
  if (!pool.empty()) {
    std::vector<Ride> first = pool.front().rides;
    for (const auto& r : first) add(search(1, 0, {r.line}));
  }
  // Real figures of each candidate: walking metres and the time door to door.
  for (auto& j : pool) {
    LonLat at = from;
    j.duration = 0, j.walking = 0;
    for (const auto& r : j.rides) {
      const Line& line = lines[r.line];
      double w = metres(at, stops[line.stops[r.board]].at) * kDetour;
      j.walking += w;
      j.duration += w / kWalkSpeed + line.headway / 2.0 + m.rideTime[r.line][r.alight] - m.rideTime[r.line][r.board];
      at = stops[line.stops[r.alight]].at;
    }
    double w = metres(at, to) * kDetour;
    j.walking += w;
    j.duration += w / kWalkSpeed;
  }
  std::stable_sort(pool.begin(), pool.end(), [strategy](const Journey& a, const Journey& b) {
    if (strategy == 2 && a.rides.size() != b.rides.size()) return a.rides.size() < b.rides.size();
    if (strategy == 3 && std::lround(a.walking) != std::lround(b.walking)) return a.walking < b.walking;
    return a.duration < b.duration;
  });
  if (pool.size() > 5) pool.resize(5);

  auto stopRecord = [&](int s) {
    return Record{{"uid", stops[s].uid}, {"name", stops[s].name}, {"location", pointRecord(stops[s].at)}};
  };
  auto lineRecord = [&](int l, int board, int alight) {
    const Line& line = lines[l];
    Record via = Record::array();
    for (int i = board + 1; i < alight; ++i) via.push_back(stopRecord(line.stops[i]));
    // The part of the line's way between the two stops.
    double d0 = line.distances[board], d1 = line.distances[alight];
    const auto& pts = m.linePoints[l];
    const auto& along = m.lineAlong[l];
    std::vector<LonLat> part;
    for (std::size_t i = 0; i < pts.size(); ++i)
      if (along[i] >= d0 - 0.5 && along[i] <= d1 + 0.5) part.push_back(pts[i]);
    if (part.size() < 2) part = {stops[line.stops[board]].at, stops[line.stops[alight]].at};
    return Record{{"uid", line.uid},
                  {"name", line.name},
                  {"type", "普通公交"},
                  {"departureStop", stopRecord(line.stops[board])},
                  {"arrivalStop", stopRecord(line.stops[alight])},
                  {"viaBusStops", std::move(via)},
                  {"viaNum", alight - board - 1},
                  {"distance", std::round((d1 - d0) * 10) / 10},
                  {"duration", std::lround(m.rideTime[l][alight] - m.rideTime[l][board])},
                  {"headway", line.headway},
                  {"polyline", polylineOf(part)}};
  };

  for (const auto& j : pool) {
    Record segments = Record::array();
    LonLat at = from;
    double rideDistance = 0;
    for (const auto& r : j.rides) {
      const Line& line = lines[r.line];
      int boardStop = line.stops[r.board], alightStop = line.stops[r.alight];
      Record segment = Record::object();
      if (metres(at, stops[boardStop].at) >= 1) segment["walking"] = m.walkLeg(at, stops[boardStop].at);
      Record buslines = Record::array();
      buslines.push_back(lineRecord(r.line, r.board, r.alight));
      // Other lines serving the same two stops follow the ridden one.
      for (std::size_t l = 0; l < lines.size(); ++l) {
        if (static_cast<int>(l) == r.line || !running[l]) continue;
        const auto& seq = lines[l].stops;
        auto b = std::find(seq.begin(), seq.end(), boardStop);
        if (b == seq.end()) continue;
        auto a = std::find(b + 1, seq.end(), alightStop);
        if (a != seq.end())
          buslines.push_back(
              lineRecord(static_cast<int>(l), static_cast<int>(b - seq.begin()), static_cast<int>(a - seq.begin())));
      }
      segment["buslines"] = std::move(buslines);
      rideDistance += line.distances[r.alight] - line.distances[r.board];
      segments.push_back(std::move(segment));
      at = stops[alightStop].at;
    }
    if (metres(at, to) >= 1) segments.push_back({{"walking", m.walkLeg(at, to)}, {"buslines", Record::array()}});
    double walked = 0;
    for (const auto& s : segments)
      if (s.contains("walking")) walked += s["walking"]["distance"].get<double>();
    route["transits"].push_back({{"duration", std::lround(j.duration)},
                                 {"walkingDistance", std::lround(walked)},
                                 {"distance", std::lround(rideDistance + walked)},
                                 {"changes", static_cast<int>(j.rides.size()) - 1},
                                 {"segments", std::move(segments)}});
  }
  return route;
}

}  // namespace citysim::geo
