// The geographic service on the sample city: a transit plan across 禾沙 on
// the server (goal: median at most 5 ms; p95 printed), keyword search of
// places through the service beside a bare FTS5 query on the same package
// (both figures and their ratio), and building 禾沙's package from its .osm
// (time and size).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "server/citydata/city.h"
#include "server/geo/geo_service.h"
#include "tools/citypack/citypack.h"

namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

fs::path mapsDir() { return fs::path(HESHA_GENERATED_DIR) / "citysim-maps"; }

const geo::GeoService& service() {
  static geo::GeoService s(mapsDir(), 1, [] { return std::int64_t{1700000000}; });  // 06:13 city time
  return s;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_TransitAcrossHesha(benchmark::State& state) {
  service().packages();  // loading is not part of a plan
  // From the south-west of the city to the north-east, at 08:00.
  geo::RouteQuery q{{120.115, 30.229}, {120.205, 30.314}, 0, "禾沙市", 8 * 60};
  std::size_t transits = 0;
  for (auto _ : state) {
    auto r = service().transit(q);
    transits = r["route"]["transits"].size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["transits"] = static_cast<double>(transits);
}
BENCHMARK(BM_TransitAcrossHesha)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); });

void BM_PoiKeywordService(benchmark::State& state) {
  service().packages();
  for (auto _ : state) benchmark::DoNotOptimize(service().pois({"加油站", "禾沙市", {}, 3000, 1, 20}));
}
BENCHMARK(BM_PoiKeywordService)->Unit(benchmark::kMicrosecond);

void BM_PoiKeywordBareFts(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((mapsDir() / "hesha.citypack").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, name FROM places_fts WHERE places_fts MATCH '\"加油站\"' LIMIT 20", -1, &stmt,
                     nullptr);
  for (auto _ : state) {
    sqlite3_reset(stmt);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_PoiKeywordBareFts)->Unit(benchmark::kMicrosecond);

void BM_BuildHeshaPackage(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / "hesha-bench-citypack";
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "hesha.osm", std::ios::binary);
    out << citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1));
  }
  for (auto _ : state)
    citypack::buildPackage(dir / "hesha.osm", dir / "hesha.citypack", {"hesha", "禾沙市", "禾江省", 1});
  state.counters["package_bytes"] = static_cast<double>(fs::file_size(dir / "hesha.citypack"));
  state.counters["osm_bytes"] = static_cast<double>(fs::file_size(dir / "hesha.osm"));
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildHeshaPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

// Medians of the two keyword searches measured side by side, and their ratio.
void printSearchRatio() {
  auto median = [](auto&& run) {
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
      auto start = std::chrono::steady_clock::now();
      run();
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return percentile(times, 0.5);
  };
  double viaService = median([] { benchmark::DoNotOptimize(service().pois({"加油站", "禾沙市", {}, 3000, 1, 20})); });
  sqlite3* db = nullptr;
  sqlite3_open_v2((mapsDir() / "hesha.citypack").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, name FROM places_fts WHERE places_fts MATCH '\"加油站\"' LIMIT 20", -1, &stmt,
                     nullptr);
  double bare = median([stmt] {
    sqlite3_reset(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
  });
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  fmt::print("keyword 加油站: service {:.1f} us, bare FTS5 {:.1f} us, ratio {:.1f}\n", viaService, bare,
             viaService / bare);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSearchRatio();
  return 0;
}
