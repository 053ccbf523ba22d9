// How the cost of a transit and of a walking route grows with the street
// graph: 禾沙 grown by hesha-citygen's rules to at least 1,000, 5,000, 25,000
// and 100,000 street nodes (its bus lines stay in the old streets, as a real
// city's lines cover part of its streets). For each city: the time to open the
// package and to ready its routing (what routing works out once per package),
// the memory that takes, and the thread CPU time per request of transit
// (strategy 0 at 08:20) and walking routes between the same pairs of places
// among the lines (each within 1,000 m of a stop, at least 1,500 m apart, drawn
// with a fixed seed), and transit with one end 1,000 to 2,500 m from every
// stop (far). Each pair is timed in a few runs and the least counts.
//
//   bench_transit_size [--dir DIR] [SIZE...]
// A negative SIZE is 禾沙 itself with its streets cut into pieces until the graph
// has about that many nodes: as dense as a real export (a real small city:
// 25,000 street nodes under about 100 stops), where the walks to the stops
// cross many more nodes than on the grown grid. DIR keeps the generated
// packages between runs (default: a folder in the temporary directory,
// removed at the end). One process per size gives the cleanest memory figures.
//
//   bench_transit_size --only near|far N [--dir DIR] SIZE
// asks only the transit requests of the near (100) or far (25) pairs, N times
// over, and prints nothing: for a profiler, e.g. instructions per request under
//   valgrind --tool=callgrind --toggle-collect='citysim::geo::Routing::transit*'
// (the total divided by N × the pairs; no timing noise from other work).
#include <fmt/core.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "server/citydata/city.h"
#include "server/geo/package.h"
#include "server/geo/routing.h"
#include "tools/citypack/citypack.h"

namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

constexpr int kPairs = 100;
constexpr int kRuns = 3;

double threadMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
  double median = 0, mean = 0;
};

Figures figuresOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size())};
}

// The least thread CPU time of each pair over the runs.
template <typename Ask>
Figures timePairs(const std::vector<std::pair<geo::LonLat, geo::LonLat>>& pairs, Ask ask) {
  std::vector<double> least(pairs.size(), 1e300);
  for (const auto& [a, b] : pairs) ask(a, b);  // warm
  for (int run = 0; run < kRuns; ++run)
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const double t0 = threadMs();
      ask(pairs[i].first, pairs[i].second);
      least[i] = std::min(least[i], threadMs() - t0);
    }
  return figuresOf(least);
}

// 禾沙 as it is, its streets cut into pieces of equal length until the graph has about `nodes`
// nodes: as dense as a real export, whose ways carry a node every few metres.
citydata::OsmData dense(int nodes) {
  citydata::OsmData data = citydata::generateCity(citydata::CityCode::Hesha, 1);
  std::map<std::int64_t, std::size_t> at;
  std::int64_t next = 0;
  for (std::size_t i = 0; i < data.nodes.size(); ++i) at[data.nodes[i].id] = i, next = std::max(next, data.nodes[i].id);
  auto street = [](const citydata::Way& w) {
    return std::any_of(w.tags.begin(), w.tags.end(), [](const auto& t) { return t.first == "highway"; });
  };
  auto pointOf = [&](std::int64_t id) {
    const auto& n = data.nodes[at.at(id)];
    return geo::LonLat{n.lon, n.lat};
  };
  double length = 0;
  std::set<std::int64_t> onStreets;
  for (const auto& w : data.ways)
    if (street(w)) {
      onStreets.insert(w.nodes.begin(), w.nodes.end());
      for (std::size_t i = 1; i < w.nodes.size(); ++i)
        length += geo::metres(pointOf(w.nodes[i - 1]), pointOf(w.nodes[i]));
    }
  const double step = length / std::max(1.0, static_cast<double>(nodes) - static_cast<double>(onStreets.size()));
  for (auto& w : data.ways) {
    if (!street(w)) continue;
    std::vector<std::int64_t> cut{w.nodes.front()};
    for (std::size_t i = 1; i < w.nodes.size(); ++i) {
      const geo::LonLat a = pointOf(w.nodes[i - 1]), b = pointOf(w.nodes[i]);
      const int pieces = static_cast<int>(std::ceil(geo::metres(a, b) / step));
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

// Only transit requests of one set of pairs, so many times over (see the top of the file).
struct Only {
  bool far = false;
  int times = 0;
};

// size: the grown city of at least that many street nodes; negative: 禾沙 cut as dense as that.
void measure(const fs::path& dir, int size, const Only& only) {
  const fs::path file = dir / fmt::format("{}-{}.citypack", size < 0 ? "dense" : "grown", std::abs(size));
  if (!fs::exists(file)) {
    const fs::path osm = dir / fmt::format("city-{}.osm", size);
    std::ofstream(osm, std::ios::binary) << citydata::toOsmXml(
        size < 0 ? dense(-size) : citydata::generateCity(citydata::CityCode::Hesha, 1, size));
    citypack::buildPackage(osm, file, {"grown", "禾沙市", "禾江省", 1});
    fs::remove(osm);
  }
  const long before = hesha::bench::residentKb();
  auto t0 = std::chrono::steady_clock::now();
  geo::CityPackage package(file);
  const double openMs = wallMs(t0);
  t0 = std::chrono::steady_clock::now();
  geo::Routing routing(package);
  const double routingMs = wallMs(t0);
  const long memoryKb = hesha::bench::residentKb() - before;

  // Places among the lines: graph nodes within 1,000 m of a stop; and beyond them, 1,000 to 2,500 m
  // from the nearest stop.
  std::vector<geo::LonLat> among, beyond;
  for (auto n : package.nodes()) {
    double nearest = 1e18;
    for (const auto& stop : package.stops()) nearest = std::min(nearest, geo::metres(n, stop.at));
    if (nearest <= 1000) among.push_back(n);
    if (nearest > 1000 && nearest <= 2500) beyond.push_back(n);
  }
  std::mt19937 random(11);
  std::vector<std::pair<geo::LonLat, geo::LonLat>> pairs, farPairs;
  while (static_cast<int>(pairs.size()) < kPairs) {
    const auto a = among[random() % among.size()], b = among[random() % among.size()];
    if (geo::metres(a, b) >= 1500) pairs.push_back({a, b});
  }
  while (!beyond.empty() && static_cast<int>(farPairs.size()) < kPairs / 4) {
    const auto a = beyond[random() % beyond.size()], b = among[random() % among.size()];
    if (geo::metres(a, b) >= 1500) farPairs.push_back(random() % 2 ? std::pair{a, b} : std::pair{b, a});
  }
  if (only.times > 0) {
    for (int n = 0; n < only.times; ++n)
      for (const auto& [a, b] : only.far ? farPairs : pairs) routing.transit(a, b, 0, 8 * 60 + 20);
    return;
  }
  std::size_t plans = 0;
  for (const auto& [a, b] : pairs) plans += routing.transit(a, b, 0, 8 * 60 + 20)["transits"].size();
  auto transitAt = [&](geo::LonLat a, geo::LonLat b) { routing.transit(a, b, 0, 8 * 60 + 20); };
  const Figures transit = timePairs(pairs, transitAt);
  const Figures walking = timePairs(pairs, [&](geo::LonLat a, geo::LonLat b) { routing.walking(a, b); });
  const Figures far = farPairs.empty() ? Figures{} : timePairs(farPairs, transitAt);
  fmt::print(
      "{:>7} | {:>7} | {:>5} | {:>8.1f} | {:>8.1f} | {:>7.1f} | {:>6.3f} {:>6.3f} | {:>6.3f} {:>6.3f} | {:>6.3f} "
      "{:>6.3f} "
      "| {:.2f}\n",
      size, package.nodes().size(), package.stops().size(), openMs, routingMs, static_cast<double>(memoryKb) / 1024,
      transit.median, transit.mean, walking.median, walking.mean, far.median, far.mean,
      static_cast<double>(plans) / static_cast<double>(pairs.size()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  bool keep = false;
  Only only;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc)
      dir = argv[++i], keep = true;
    else if (arg == "--only" && i + 2 < argc)
      only.far = std::string(argv[i + 1]) == "far", only.times = std::atoi(argv[i + 2]), i += 2;
    else
      sizes.push_back(std::atoi(arg.c_str()));
  }
  if (sizes.empty()) sizes = {1000, 5000, 25000, 100000};
  if (dir.empty()) dir = fs::temp_directory_path() / fmt::format("hesha-bench-transit-size-{}", ::getpid());
  fs::create_directories(dir);
  if (only.times == 0)
    fmt::print(
        "   size |   nodes | stops |  open ms | ready ms |  mem MB | transit ms med mean | walking ms med mean | "
        "far transit ms med mean | plans\n");
  for (int size : sizes) measure(dir, size, only);
  if (!keep) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
