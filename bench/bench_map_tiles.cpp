// One map tile of central 禾沙 drawn from its package at zoom 14 and 16:
// cold (a new source: the package opens, is checked and queried for the
// first time) and warm (the source already open), beside the bare SQLite
// R*Tree query for the same tile's features. Prints the medians and the
// ratio of a warm tile to its query.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/map/package_tile_source.h"
#include "platform/render/image.h"

namespace fs = std::filesystem;
using namespace platform::map;

namespace {

constexpr double kScale = 2;

fs::path package() { return fs::path(HESHA_GENERATED_DIR) / "maps" / "hesha.citypack"; }

PackageTileSource::PackageList packageList() {
  return [] { return std::vector<fs::path>{package()}; };
}

// The tile over the city's centre.
TileKey centralTile(int zoom) {
  MapPoint p = mapPointForCoordinate({30.274, 120.16});
  double side = kWorldMapPoints / std::ldexp(1.0, zoom);
  return {static_cast<int>(p.x / side), static_cast<int>(p.y / side), zoom};
}

// The R*Tree query a tile makes, alone: every feature whose box meets the
// tile with the drawing margin, its geometry text read but not parsed.
class BareQuery {
 public:
  BareQuery() {
    sqlite3_open_v2(package().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db_,
                       "SELECT f.id, f.kind, f.class, f.name, f.shape, f.layer, f.oneway, f.geometry, "
                       "r.min_lon, r.max_lon, r.min_lat, r.max_lat FROM features_rtree r JOIN features f "
                       "ON f.id = r.id WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND "
                       "r.min_lat <= ?4",
                       -1, &stmt_, nullptr);
  }
  ~BareQuery() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  size_t run(TileKey key) {
    MapRect r = mapRectForTile(key);
    double margin = 24 * r.size.width / kTilePoints;
    Coordinate nw = coordinateForMapPoint({r.minX() - margin, r.minY() - margin});
    Coordinate se = coordinateForMapPoint({r.maxX() + margin, r.maxY() + margin});
    sqlite3_reset(stmt_);
    sqlite3_bind_double(stmt_, 1, nw.longitude);
    sqlite3_bind_double(stmt_, 2, se.longitude);
    sqlite3_bind_double(stmt_, 3, se.latitude);
    sqlite3_bind_double(stmt_, 4, nw.latitude);
    size_t bytes = 0;
    while (sqlite3_step(stmt_) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(stmt_, 7));
    return bytes;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

void BM_TileCold(benchmark::State& state) {
  TileKey key = centralTile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PackageTileSource source(packageList());
    benchmark::DoNotOptimize(source.drawTile(key, kScale));
  }
}
BENCHMARK(BM_TileCold)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TileWarm(benchmark::State& state) {
  TileKey key = centralTile(static_cast<int>(state.range(0)));
  PackageTileSource source(packageList());
  source.drawTile(key, kScale);
  for (auto _ : state) benchmark::DoNotOptimize(source.drawTile(key, kScale));
}
BENCHMARK(BM_TileWarm)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TileBareQuery(benchmark::State& state) {
  TileKey key = centralTile(static_cast<int>(state.range(0)));
  BareQuery query;
  for (auto _ : state) benchmark::DoNotOptimize(query.run(key));
}
BENCHMARK(BM_TileBareQuery)->Arg(14)->Arg(16)->Unit(benchmark::kMicrosecond);

template <typename Fn>
double medianMs(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The medians side by side, and how much the drawing costs beyond the query.
void printSummary() {
  BareQuery query;
  for (int zoom : {14, 16}) {
    TileKey key = centralTile(zoom);
    double cold = medianMs(9, [&] {
      PackageTileSource source(packageList());
      benchmark::DoNotOptimize(source.drawTile(key, kScale));
    });
    PackageTileSource source(packageList());
    source.drawTile(key, kScale);
    double warm = medianMs(31, [&] { benchmark::DoNotOptimize(source.drawTile(key, kScale)); });
    double bare = medianMs(101, [&] { benchmark::DoNotOptimize(query.run(key)); });
    fmt::print("zoom {}: tile cold {:.2f} ms, warm {:.2f} ms; bare R*Tree query {:.3f} ms; warm/query {:.1f}\n", zoom,
               cold, warm, bare, warm / bare);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  return 0;
}
