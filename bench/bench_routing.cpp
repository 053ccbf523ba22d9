// Routing on a large generated city (禾沙's street grid grown to at least
// 25,000 graph nodes) beside Boost.Graph's own A* (boost::astar_search) on
// the same graph: the same arcs, the same weights, the same straight-line
// estimate of what is left in the same plane, the same ends (graph vertices,
// so snapping adds nothing). Ours also bounds what is left by its landmarks,
// which the baseline has no counterpart of. Ours answers the whole request
// with the steps of each path, asked two ways: the server's way, up to three
// paths (the best and its alternatives), and for one path, the same work as
// the baseline's. Goal: median at most 1.5x the baseline and at most 10 ms
// per route with alternatives. The summary prints each median and the ratio;
// each pair is timed in thread CPU time, the least of a few runs, so other
// work on the machine weighs little.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <vector>

#include "server/citydata/city.h"
#include "server/geo/package.h"
#include "server/geo/routing.h"
#include "tools/citypack/citypack.h"

namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

constexpr int kMinNodes = 25000;
constexpr int kPairs = 200;
// As the routing weighs the shortest way: a metre, and a tenth of one for each second of driving.
constexpr double kShortestSecond = 0.1;

struct City {
  fs::path dir;
  std::unique_ptr<geo::CityPackage> package;
  std::unique_ptr<geo::Routing> routing;
  std::vector<std::pair<int, int>> pairs;  // vertex indices
  ~City() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void build(City& out) {
  out.dir = fs::temp_directory_path() / fmt::format("hesha-bench-routing-{}", ::getpid());
  fs::create_directories(out.dir);
  {
    std::ofstream osm(out.dir / "large.osm", std::ios::binary);
    osm << citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1, kMinNodes));
  }
  auto stats =
      citypack::buildPackage(out.dir / "large.osm", out.dir / "large.citypack", {"large", "禾沙市", "禾江省", 1});
  out.package = std::make_unique<geo::CityPackage>(out.dir / "large.citypack");
  out.routing = std::make_unique<geo::Routing>(*out.package);
  // Ends: vertices that cars reach, drawn with a fixed seed, at least 2 km apart.
  std::vector<int> drivable;
  std::vector<char> seen(out.package->nodes().size(), 0);
  for (const auto& e : out.package->edges())
    if (e.carForward || e.carBackward)
      for (int v : {e.source, e.target})
        if (!seen[v]) seen[v] = 1, drivable.push_back(v);
  std::mt19937 random(7);
  const auto& nodes = out.package->nodes();
  while (static_cast<int>(out.pairs.size()) < kPairs) {
    int a = drivable[random() % drivable.size()], b = drivable[random() % drivable.size()];
    if (geo::metres(nodes[a], nodes[b]) >= 2000) out.pairs.push_back({a, b});
  }
  fmt::print("large city: {} graph nodes, {} edges\n", stats.nodes, stats.edges);
}

City& city() {
  static City c;
  static bool built = (build(c), true);
  (void)built;
  return c;
}

// The baseline's graph: one arc per direction a car may take, weighted as
// the route's strategy weighs it.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, double>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct Baseline {
  Graph graph;
  std::vector<double> x, y;  // the plane the estimate measures in
  double scale = 1;          // weight per plane metre of the estimate
};

// The plane and the estimate as the routing uses them: metres east at the
// latitude farthest from the equator, a hair under the ground's metres.
Baseline baseline(bool shortest, bool walking) {
  const auto& package = *city().package;
  Baseline b;
  b.graph = Graph(package.nodes().size());
  double maxLat = 0, maxSpeed = 30;
  for (auto n : package.nodes()) maxLat = std::max(maxLat, std::abs(n.lat));
  const double north = 6371000.0 * std::numbers::pi / 180 * 0.9999;
  const double east = north * std::cos(maxLat * std::numbers::pi / 180);
  for (auto n : package.nodes()) b.x.push_back(n.lon * east), b.y.push_back(n.lat * north);
  for (const auto& e : package.edges()) {
    bool along = walking ? e.foot : e.carForward, against = walking ? e.foot : e.carBackward;
    double w = walking    ? e.length
               : shortest ? e.length + kShortestSecond * e.length / (e.speed / 3.6)
                          : e.length / (e.speed / 3.6);
    if (along) boost::add_edge(e.source, e.target, w, b.graph);
    if (against) boost::add_edge(e.target, e.source, w, b.graph);
    if (!walking && (along || against)) maxSpeed = std::max(maxSpeed, e.speed / 3.6);
  }
  b.scale = walking ? 1.0 : shortest ? 1.0 + kShortestSecond / maxSpeed : 1.0 / maxSpeed;
  return b;
}

struct FoundGoal {};

struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  explicit GoalVisitor(Vertex g) : goal(g) {}
  void examine_vertex(Vertex u, const Graph&) const {
    if (u == goal) throw FoundGoal{};
  }
};

class Estimate : public boost::astar_heuristic<Graph, double> {
 public:
  Estimate(const Baseline& b, Vertex goal) : b_(&b), goal_(goal) {}
  double operator()(Vertex v) const {
    double dx = b_->x[v] - b_->x[goal_], dy = b_->y[v] - b_->y[goal_];
    return std::sqrt(dx * dx + dy * dy) * b_->scale;
  }

 private:
  const Baseline* b_;
  Vertex goal_;
};

// One path by boost::astar_search, read back from the predecessors.
std::size_t boostPath(const Baseline& b, Vertex from, Vertex to) {
  const std::size_t n = boost::num_vertices(b.graph);
  std::vector<Vertex> pred(n);
  std::vector<double> dist(n);
  try {
    boost::astar_search(
        b.graph, from, Estimate(b, to),
        boost::predecessor_map(
            boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, b.graph)))
            .distance_map(boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, b.graph)))
            .visitor(GoalVisitor(to)));
  } catch (const FoundGoal&) {
  }
  std::size_t steps = 0;
  for (Vertex v = to; v != from && pred[v] != v; v = pred[v]) ++steps;
  return steps > 0 || from == to ? dist[to] : std::numeric_limits<double>::infinity();
}

struct Kind {
  const char* label;
  int strategy;  // driving strategy; -1 walking
};
constexpr Kind kKinds[] = {{"driving, fastest", 0}, {"driving, shortest", 2}, {"walking", -1}};

// The server asks for three paths; one path is the baseline's work.
constexpr int kWithAlternatives = 3, kOnePath = 1;

platform::base::Record route(const Kind& kind, geo::LonLat a, geo::LonLat b, int paths) {
  return kind.strategy < 0 ? city().routing->walking(a, b, paths) : city().routing->driving(a, b, kind.strategy, paths);
}

void routeBenchmark(benchmark::State& state, int most) {
  const Kind& kind = kKinds[state.range(0)];
  const auto& nodes = city().package->nodes();
  std::size_t i = 0, paths = 0;
  for (auto _ : state) {
    auto [a, b] = city().pairs[i++ % city().pairs.size()];
    auto r = route(kind, nodes[a], nodes[b], most);
    paths += r["paths"].size();
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(kind.label);
  state.counters["paths_per_route"] = static_cast<double>(paths) / static_cast<double>(state.iterations());
}

void BM_OursWithAlternatives(benchmark::State& state) { routeBenchmark(state, kWithAlternatives); }
BENCHMARK(BM_OursWithAlternatives)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_OursOnePath(benchmark::State& state) { routeBenchmark(state, kOnePath); }
BENCHMARK(BM_OursOnePath)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_BoostAstarOnePath(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  Baseline b = baseline(kind.strategy == 2, kind.strategy < 0);
  std::size_t i = 0;
  for (auto _ : state) {
    auto [from, to] = city().pairs[i++ % city().pairs.size()];
    benchmark::DoNotOptimize(boostPath(b, static_cast<Vertex>(from), static_cast<Vertex>(to)));
  }
  state.SetLabel(kind.label);
}
BENCHMARK(BM_BoostAstarOnePath)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double threadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The least time of a few runs of one piece of work, and what it gave.
template <typename Work>
auto leastOf(double& ms, Work work) {
  constexpr int kRuns = 3;
  ms = std::numeric_limits<double>::infinity();
  decltype(work()) out{};
  for (int run = 0; run < kRuns; ++run) {
    const double t0 = threadMilliseconds();
    out = work();
    ms = std::min(ms, threadMilliseconds() - t0);
  }
  return out;
}

// Whether the best path of a reply weighs more than the baseline's.
bool longer(const Kind& kind, const platform::base::Record& r, double weight) {
  // Fastest weighs seconds, shortest metres and a little time, walking metres; the reply rounds each
  // step to whole ones.
  double best = 0;
  if (!r["paths"].empty())
    for (const auto& step : r["paths"][0]["steps"])
      best += kind.strategy == 0   ? step["duration"].get<double>()
              : kind.strategy == 2 ? step["distance"].get<double>() + kShortestSecond * step["duration"].get<double>()
                                   : step["distance"].get<double>();
  // (An end on the expressway has no walk to it, either way.)
  return weight < 1e18 &&
         (r["paths"].empty() || best > weight + 0.5 * static_cast<double>(r["paths"][0]["steps"].size()) + 1);
}

// Each pair timed each way, side by side; the medians over the pairs and their ratios.
void printSummary() {
  const auto& nodes = city().package->nodes();
  for (const Kind& kind : kKinds) {
    Baseline b = baseline(kind.strategy == 2, kind.strategy < 0);
    std::vector<double> withAlternatives, onePath, theirs;
    int longerWith = 0, longerOne = 0;  // routes whose best path weighs more than the baseline's
    for (auto [from, to] : city().pairs) {
      double ms = 0;
      auto r = leastOf(ms, [&] { return route(kind, nodes[from], nodes[to], kWithAlternatives); });
      withAlternatives.push_back(ms);
      auto one = leastOf(ms, [&] { return route(kind, nodes[from], nodes[to], kOnePath); });
      onePath.push_back(ms);
      double weight = leastOf(ms, [&] { return boostPath(b, static_cast<Vertex>(from), static_cast<Vertex>(to)); });
      theirs.push_back(ms);
      longerWith += longer(kind, r, weight) ? 1 : 0;
      longerOne += longer(kind, one, weight) ? 1 : 0;
    }
    const double baselineMs = median(theirs);
    fmt::print(
        "{}: boost::astar_search one path {:.2f} ms; ours with alternatives (up to {} paths) {:.2f} ms, ratio "
        "{:.2f}; ours one path {:.2f} ms, ratio {:.2f}; best path longer than the baseline's in {} and {} of {} "
        "routes\n",
        kind.label, baselineMs, kWithAlternatives, median(withAlternatives), median(withAlternatives) / baselineMs,
        median(onePath), median(onePath) / baselineMs, longerWith, longerOne, theirs.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  city();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  return 0;
}
