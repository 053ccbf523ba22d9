// The geographic service on the sample city: a transit plan across 禾沙 on
// the server (goal: median at most 5 ms; p95 printed), keyword search of
// places through the service beside a bare FTS5 query on the same package
// (both figures and their ratio; the bare query reads the same words from
// every package with the same limit), and building 禾沙's package from its .osm
// (time and size).
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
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

// The keyword search of the sample city's screens, on every package of the folder.
constexpr const char* kKeyword = "加油站";
constexpr int kPage = 20;

void BM_PoiKeywordService(benchmark::State& state) {
  service().packages();
  for (auto _ : state) benchmark::DoNotOptimize(service().poisJson({kKeyword, "禾沙市", {}, 3000, 1, kPage}));
}
BENCHMARK(BM_PoiKeywordService)->Unit(benchmark::kMicrosecond);

// The same words straight to each package's FTS5 index, reading what a reply
// shows of each place. "Same work": every match up to the service's own row
// limit, on connections opened as the service opens its packages. "First
// page": only as many rows as a page holds, on a plain read-only connection.
class BareFts {
 public:
  BareFts(int limit, bool likeTheService) {
    for (const auto& entry : fs::directory_iterator(mapsDir())) {
      if (entry.path().extension() != ".citypack") continue;
      sqlite3* db = nullptr;
      if (likeTheService)
        sqlite3_open_v2(("file:" + entry.path().string() + "?immutable=1").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
      else
        sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT p.uid, p.name, p.address, p.tel, p.type, p.category, p.city, p.district, p.lon, p.lat "
                         "FROM places_fts JOIN places p ON p.id = places_fts.rowid WHERE places_fts MATCH ?1 LIMIT ?2",
                         -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, match_.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(stmt, 2, limit);
      packages_.push_back({db, stmt});
    }
  }
  ~BareFts() {
    for (auto [db, stmt] : packages_) sqlite3_finalize(stmt), sqlite3_close(db);
  }
  BareFts(const BareFts&) = delete;
  BareFts& operator=(const BareFts&) = delete;
  std::size_t run() {
    std::size_t bytes = 0;
    for (auto [db, stmt] : packages_) {
      sqlite3_reset(stmt);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < 8; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    }
    return bytes;
  }

 private:
  std::string match_ = fmt::format("\"{}\"", kKeyword);
  std::vector<std::pair<sqlite3*, sqlite3_stmt*>> packages_;
};

constexpr int kServiceRowLimit = 5000;  // the service's own limit of rows read per package

void BM_PoiKeywordBareFts(benchmark::State& state) {
  BareFts bare(kServiceRowLimit, true);
  for (auto _ : state) benchmark::DoNotOptimize(bare.run());
}
BENCHMARK(BM_PoiKeywordBareFts)->Unit(benchmark::kMicrosecond);

void BM_PoiKeywordBareFtsFirstPage(benchmark::State& state) {
  BareFts bare(kPage, false);
  for (auto _ : state) benchmark::DoNotOptimize(bare.run());
}
BENCHMARK(BM_PoiKeywordBareFtsFirstPage)->Unit(benchmark::kMicrosecond);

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
  BareFts sameWork(kServiceRowLimit, true), firstPage(kPage, false);
  std::vector<double> viaService, same, page;
  // Interleaved, so that all three see the same machine.
  for (int round = 0; round < 5; ++round) {
    viaService.push_back(median([] {
      benchmark::DoNotOptimize(service().poisJson({kKeyword, "禾沙市", {}, 3000, 1, kPage}));
    }));
    same.push_back(median([&sameWork] { benchmark::DoNotOptimize(sameWork.run()); }));
    page.push_back(median([&firstPage] { benchmark::DoNotOptimize(firstPage.run()); }));
  }
  double a = percentile(viaService, 0.5), b = percentile(same, 0.5), c = percentile(page, 0.5);
  fmt::print(
      "keyword {}, page of {}: service {:.1f} us; bare FTS5 doing the same work {:.1f} us, ratio {:.1f}; "
      "bare FTS5 first page on a plain connection {:.1f} us, ratio {:.1f}\n",
      kKeyword, kPage, a, b, a / b, c, a / c);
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
