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
//   bench_transit_size [--dir DIR] [CITY...]
// CITY is a number of street nodes: positive, the grown city; negative, 禾沙
// itself with its streets cut into pieces until the graph has about that many
// nodes, as dense as a real export (a real small city: 25,000 street nodes
// under about 100 stops), where the walks to the stops cross many more nodes
// than on the grown grid; "realN", 禾沙 with a kilometre of outskirts no line
// reaches, cut as dense as N nodes (hesha-citygen --shape real): its 300 pairs
// are drawn from every street place within 2,500 m of a stop, as riders ask,
// and a fifth of those places lie beyond 1,000 m of every stop (the far column
// is the pairs with such an end, "far" their count); "windingN", 禾沙 whose streets
// wind as a hilly town's (a river crossed by three bridges, a hillside of
// switchbacks; hesha-citygen --shape winding), cut as dense as N nodes, its pairs
// drawn as the real-shaped city's; "hillN", 禾沙 with a hilltop above a cliff whose
// one way down is 3 km of switchbacks, beside a fenced port (hesha-citygen --shape
// hill), cut as dense as N nodes, its pairs drawn as the real-shaped city's. For
// every city the detours: of the pairs' ends (up to 150) and every stop within
// 2,500 m of each in a straight line, the walking route's metres against the
// straight line's (the median, the shares under 1.5 times, from 1.5 to 3.5 times
// and beyond, and the share of walks longer than 2,500 m); and the share of the
// transit column's ends with no stop within 2,500 m on foot ("unreached", what
// the planner's readied walks do not cover), and their pairs' count and thread
// CPU time per transit request. DIR keeps each city's map
// (.osm) and package between runs (default: a folder in the temporary
// directory, removed at the end); another build's benchmark pointed at the
// same DIR with the maps alone builds its packages from the same maps. One
// process per city gives the cleanest memory figures.
//
//   bench_transit_size --only pairs|far|reached|unreached|walking N [--dir DIR] CITY
// asks only the transit requests of the transit column's pairs, of the far
// ones, of those whose two ends each have a stop within 2,500 m on foot or of
// those with an end that has none, or the walking requests of the transit
// column's pairs, N times over, and prints nothing (which ends have a stop
// within 2,500 m on foot is kept in DIR beside the city's map, so that a run
// under a profiler need not work it out): for a profiler, e.g. instructions
// per request under
//   valgrind --tool=callgrind --toggle-collect='citysim::geo::Routing::transit*'
// (Routing::walking* for walking; the total divided by N × the pairs; no
// timing noise from other work).
#include <fmt/core.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "server/citydata/city.h"
#include "server/geo/package.h"
#include "server/geo/routing.h"
#include "tools/citygen/shape.h"
#include "tools/citypack/citypack.h"

namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

constexpr int kPairs = 100;
constexpr int kRealPairs = 300;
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

// Only transit requests of one set of pairs, so many times over (see the top of the file).
struct Only {
  bool far = false, walking = false;
  int reach = -1;  // 1: pairs whose ends each have a stop within 2,500 m on foot, 0: the others
  int times = 0;
};

// A city measured: grown to at least `nodes` street nodes, 禾沙 cut as dense as that, or shaped
// as a real one (tools/citygen/shape.h).
enum class Shape { Grown, Dense, Real, Winding, Hill };
struct City {
  Shape shape = Shape::Grown;
  int nodes = 0;
};

// "25000": grown; "-25000": dense; "real25000": shaped as a real city; "winding25000": its streets winding;
// "hill25000": a hill above a cliff beside a fenced port.
std::optional<City> cityOf(const std::string& arg) {
  City city;
  std::string number = arg;
  if (number.rfind("real", 0) == 0) city.shape = Shape::Real, number = number.substr(4);
  if (number.rfind("winding", 0) == 0) city.shape = Shape::Winding, number = number.substr(7);
  if (number.rfind("hill", 0) == 0) city.shape = Shape::Hill, number = number.substr(4);
  int n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size() || n == 0) return std::nullopt;
  if (city.shape != Shape::Grown && n < 0) return std::nullopt;
  if (n < 0) city.shape = Shape::Dense;
  city.nodes = std::abs(n);
  return city;
}

// How much further than the straight line the walks from the pairs' ends to the stops within
// kReach of them are: the walking route's metres over the straight line's.
struct Detours {
  double median = 0, under = 0, within = 0, beyond = 0, longer = 0;  // shares in per cent
};
Detours detoursOf(const geo::Routing& routing, const geo::CityPackage& package,
                  const std::vector<std::pair<geo::LonLat, geo::LonLat>>& pairs) {
  constexpr double kReach = 2500;
  constexpr std::size_t kEnds = 150;
  std::vector<double> ratios;
  std::size_t longer = 0;
  for (std::size_t k = 0; k < std::min(kEnds, pairs.size() * 2); ++k) {
    const geo::LonLat end = k % 2 ? pairs[k / 2].second : pairs[k / 2].first;
    for (const auto& stop : package.stops()) {
      const double straight = geo::metres(end, stop.at);
      // A stop beside the end is walked straight: no detour to speak of.
      if (straight > kReach || straight < 100) continue;
      const auto paths = routing.walking(end, stop.at, 1)["paths"];
      if (paths.empty()) continue;
      const double walked = paths[0]["distance"].get<double>();
      ratios.push_back(walked / straight);
      longer += walked > kReach ? 1 : 0;
    }
  }
  if (ratios.empty()) return {};
  const double n = static_cast<double>(ratios.size());
  auto share = [&](auto in) {
    return 100.0 * static_cast<double>(std::count_if(ratios.begin(), ratios.end(), in)) / n;
  };
  std::sort(ratios.begin(), ratios.end());
  return {ratios[ratios.size() / 2], share([](double r) { return r < 1.5; }),
          share([](double r) { return r >= 1.5 && r <= 3.5; }), share([](double r) { return r > 3.5; }),
          100.0 * static_cast<double>(longer) / n};
}

void measure(const fs::path& dir, const City& city, const Only& only) {
  static constexpr const char* kNames[] = {"grown", "dense", "real", "winding", "hill"};
  const char* name = kNames[static_cast<int>(city.shape)];
  const fs::path file = dir / fmt::format("{}-{}.citypack", name, city.nodes);
  // The city's map stays beside its package: another build's benchmark pointed at the folder
  // builds its package from the same map.
  const fs::path osm = dir / fmt::format("{}-{}.osm", name, city.nodes);
  if (!fs::exists(osm))
    std::ofstream(osm, std::ios::binary) << citydata::toOsmXml(
        city.shape == Shape::Dense ? citygen::cutDense(citydata::generateCity(citydata::CityCode::Hesha, 1), city.nodes)
        : city.shape == Shape::Real    ? citygen::realShaped(1, city.nodes)
        : city.shape == Shape::Winding ? citygen::winding(1, city.nodes)
        : city.shape == Shape::Hill    ? citygen::hill(1, city.nodes)
                                       : citydata::generateCity(citydata::CityCode::Hesha, 1, city.nodes));
  if (!fs::exists(file)) citypack::buildPackage(osm, file, {"grown", "禾沙市", "禾江省", 1});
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
  if (city.shape == Shape::Real || city.shape == Shape::Winding || city.shape == Shape::Hill) {
    // As riders ask: any street place within 2,500 m of a stop, the far ones those of them beyond 1,000 m.
    const std::size_t places = among.size() + beyond.size();
    auto place = [&](std::size_t k) { return k < among.size() ? among[k] : beyond[k - among.size()]; };
    while (static_cast<int>(pairs.size()) < kRealPairs) {
      const std::size_t a = random() % places, b = random() % places;
      if (geo::metres(place(a), place(b)) < 1500) continue;
      pairs.push_back({place(a), place(b)});
      if (a >= among.size() || b >= among.size()) farPairs.push_back(pairs.back());
    }
  } else {
    while (static_cast<int>(pairs.size()) < kPairs) {
      const auto a = among[random() % among.size()], b = among[random() % among.size()];
      if (geo::metres(a, b) >= 1500) pairs.push_back({a, b});
    }
    while (!beyond.empty() && static_cast<int>(farPairs.size()) < kPairs / 4) {
      const auto a = beyond[random() % beyond.size()], b = among[random() % among.size()];
      if (geo::metres(a, b) >= 1500) farPairs.push_back(random() % 2 ? std::pair{a, b} : std::pair{b, a});
    }
  }
  // Per end of each pair of the transit column: whether it has a stop within 2,500 m on foot. Kept
  // beside the map: a run under a profiler reads it rather than asking thousands of walks.
  const fs::path reachFile = dir / fmt::format("{}-{}.reach", name, city.nodes);
  std::string reached;
  if (std::ifstream in(reachFile); in) std::getline(in, reached);
  if (reached.size() != 2 * pairs.size()) {
    auto reaches = [&](geo::LonLat end) {
      std::vector<std::pair<double, geo::LonLat>> near;
      for (const auto& stop : package.stops())
        if (const double d = geo::metres(end, stop.at); d <= 2500) near.push_back({d, stop.at});
      std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [d, at] : near) {
        const auto paths = routing.walking(end, at, 1)["paths"];
        if (!paths.empty() && paths[0]["distance"].get<double>() <= 2500) return true;
      }
      return false;
    };
    reached.clear();
    for (const auto& [a, b] : pairs) reached += std::string{reaches(a) ? '1' : '0', reaches(b) ? '1' : '0'};
    std::ofstream(reachFile) << reached << "\n";
  }
  std::vector<std::pair<geo::LonLat, geo::LonLat>> reachedPairs, unreachedPairs;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    (reached[2 * i] == '1' && reached[2 * i + 1] == '1' ? reachedPairs : unreachedPairs).push_back(pairs[i]);
  const double unreachedEnds =
      100.0 * static_cast<double>(std::count(reached.begin(), reached.end(), '0')) / static_cast<double>(reached.size());
  if (only.times > 0) {
    const auto& asked = only.reach == 1 ? reachedPairs : only.reach == 0 ? unreachedPairs : only.far ? farPairs : pairs;
    for (int n = 0; n < only.times; ++n)
      for (const auto& [a, b] : asked) {
        if (only.walking)
          routing.walking(a, b);
        else
          routing.transit(a, b, 0, 8 * 60 + 20);
      }
    return;
  }
  std::size_t plans = 0;
  for (const auto& [a, b] : pairs) plans += routing.transit(a, b, 0, 8 * 60 + 20)["transits"].size();
  auto transitAt = [&](geo::LonLat a, geo::LonLat b) { routing.transit(a, b, 0, 8 * 60 + 20); };
  const Figures transit = timePairs(pairs, transitAt);
  const Figures walking = timePairs(pairs, [&](geo::LonLat a, geo::LonLat b) { routing.walking(a, b); });
  const Figures far = farPairs.empty() ? Figures{} : timePairs(farPairs, transitAt);
  const Figures unreached = unreachedPairs.empty() ? Figures{} : timePairs(unreachedPairs, transitAt);
  const Detours detours = detoursOf(routing, package, pairs);
  fmt::print(
      "{:>10} | {:>7} | {:>5} | {:>8.1f} | {:>8.1f} | {:>7.1f} | {:>6.3f} {:>6.3f} | {:>6.3f} {:>6.3f} | {:>6.3f} "
      "{:>6.3f} | {:>3} | {:>5.2f} | {:>4.2f} {:>5.1f} {:>5.1f} {:>5.1f} {:>5.1f} | {:>5.1f} {:>3} {:>6.3f} {:>6.3f}\n",
      fmt::format("{}{}",
                  city.shape == Shape::Real      ? "real"
                  : city.shape == Shape::Winding ? "winding"
                  : city.shape == Shape::Hill    ? "hill"
                  : city.shape == Shape::Dense   ? "-"
                                                 : "",
                  city.nodes),
      package.nodes().size(), package.stops().size(), openMs, routingMs, static_cast<double>(memoryKb) / 1024,
      transit.median, transit.mean, walking.median, walking.mean, far.median, far.mean, farPairs.size(),
      static_cast<double>(plans) / static_cast<double>(pairs.size()), detours.median, detours.under, detours.within,
      detours.beyond, detours.longer, unreachedEnds, unreachedPairs.size(), unreached.median, unreached.mean);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  bool keep = false;
  Only only;
  std::vector<City> cities;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i], keep = true;
    } else if (arg == "--only" && i + 2 < argc) {
      const std::string which = argv[i + 1];
      only.far = which == "far", only.walking = which == "walking";
      only.reach = which == "reached" ? 1 : which == "unreached" ? 0 : -1;
      only.times = std::atoi(argv[i + 2]), i += 2;
    } else if (auto city = cityOf(arg)) {
      cities.push_back(*city);
    } else {
      std::fprintf(stderr, "bench_transit_size: not a city: %s\n", arg.c_str());
      return 2;
    }
  }
  if (cities.empty())
    for (const char* c :
         {"1000", "5000", "25000", "100000", "-25000", "real25000", "real100000", "winding25000", "hill25000"})
      cities.push_back(*cityOf(c));
  if (dir.empty()) dir = fs::temp_directory_path() / fmt::format("hesha-bench-transit-size-{}", ::getpid());
  fs::create_directories(dir);
  if (only.times == 0)
    fmt::print(
        "      city |   nodes | stops |  open ms | ready ms |  mem MB | transit ms med mean | walking ms med mean | "
        "far transit ms med mean | far | plans | detour med  <1.5% 1.5-3.5% >3.5% >2.5km% | unreached% pairs ms med mean\n");
  for (const City& city : cities) measure(dir, city, only);
  if (!keep) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
