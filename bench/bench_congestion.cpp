// The congestion map of the whole city: the geographic service's traffic
// answer for every road of 禾沙 at the morning rush (server time and the
// size of its JSON), and one 320 x 568 frame at scale 2 and zoom 12 over the
// whole city drawn from its package with every road coloured by that answer,
// cold (a new source: the package opens) and warm (the source open), beside
// the same frame without the layer. The goal is a warm coloured frame within
// 16.7 ms; the ratio is coloured over plain.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/map/package_tile_source.h"
#include "platform/map/tile_cache.h"
#include "platform/map/traffic.h"
#include "platform/render/image.h"
#include "server/geo/geo_service.h"

namespace fs = std::filesystem;
using namespace platform::map;
using citysim::geo::GeoService;
using citysim::geo::LonLat;

namespace {

constexpr double kScale = 2;
constexpr double kZoom = 12;
// 2026-01-05 08:00 city time, a Monday: the morning peak.
constexpr std::int64_t kRushHour = 1'767'571'200;

fs::path mapsDir() { return fs::path(HESHA_GENERATED_DIR) / "citysim-maps"; }

const GeoService& service() {
  static GeoService s(mapsDir(), 1, [] { return kRushHour; });
  return s;
}

// Far beyond the city on every side: every simulated road.
platform::base::Record wholeCity() { return service().traffic({119.5, 29.7}, {120.8, 30.9}, 5); }

std::vector<TrafficRoad> roadsOf(const platform::base::Record& answer) {
  std::vector<TrafficRoad> roads;
  for (const auto& road : answer["roads"])
    roads.push_back({parsePolylineText(road["polyline"].get<std::string>()), road["status"].get<int>()});
  return roads;
}

// The tiles a 320 x 568 frame at zoom 12 shows over the city's centre.
std::vector<TileKey> frameTiles() {
  const MapPoint c = mapPointForCoordinate({30.274, 120.16});
  const double perPoint = kWorldMapPoints / (256 * std::ldexp(1.0, static_cast<int>(kZoom)));
  const MapRect frame{{c.x - 160 * perPoint, c.y - 284 * perPoint}, {320 * perPoint, 568 * perPoint}};
  return tilesCovering(frame, static_cast<int>(kZoom));
}

PackageTileSource::PackageList packages() {
  return [] { return std::vector<fs::path>{mapsDir() / "hesha.citypack"}; };
}

void drawFrame(PackageTileSource& source, const std::vector<TileKey>& tiles) {
  for (const auto& key : tiles) benchmark::DoNotOptimize(source.drawTile(key, kScale));
}

void BM_TrafficAnswerWholeCity(benchmark::State& state) {
  size_t bytes = 0, roads = 0;
  for (auto _ : state) {
    auto answer = wholeCity();
    roads = answer["roads"].size();
    bytes = answer.dump().size();
  }
  state.counters["roads"] = static_cast<double>(roads);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TrafficAnswerWholeCity)->Unit(benchmark::kMillisecond);

// range(0): 1 with the traffic layer, 0 without.
void BM_FrameZoom12Cold(benchmark::State& state) {
  const auto roads = state.range(0) ? roadsOf(wholeCity()) : std::vector<TrafficRoad>{};
  const auto tiles = frameTiles();
  for (auto _ : state) {
    PackageTileSource source(packages());
    if (!roads.empty()) source.setTraffic(roads);
    drawFrame(source, tiles);
  }
  state.counters["tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_FrameZoom12Cold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrameZoom12Warm(benchmark::State& state) {
  const auto roads = state.range(0) ? roadsOf(wholeCity()) : std::vector<TrafficRoad>{};
  const auto tiles = frameTiles();
  PackageTileSource source(packages());
  if (!roads.empty()) source.setTraffic(roads);
  drawFrame(source, tiles);
  for (auto _ : state) drawFrame(source, tiles);
  state.counters["tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_FrameZoom12Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
