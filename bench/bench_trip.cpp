// The transit plan list from a planner's answer: hesha's home-to-office trip
// across 禾沙 planned once by the geographic service, then, per iteration,
// the answer read as the app reads it (parse, route, plan record, the list's
// row texts), beside a bare JSON parse of the same text; and the service's
// own planning of that trip (median and p95). Goals: the list in 2 ms, the
// plan in 5 ms.
#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/map/search_records.h"
#include "server/geo/geo_service.h"
#include "src/map/PlanRecords.h"

namespace geo = citysim::geo;
using platform::base::Record;

namespace {

const geo::GeoService& service() {
  static geo::GeoService s(std::filesystem::path(HESHA_GENERATED_DIR) / "citysim-maps", 1,
                           [] { return std::int64_t{1700000000}; });
  return s;
}

// Home (古荡路) to office (建国路) at 08:00, as hesha's commute has them.
const geo::RouteQuery kHomeToOffice{{120.1025, 30.2415}, {120.1800, 30.2890}, 0, "禾沙市", 8 * 60};

const std::string& recordedAnswer() {
  static const std::string text = [] {
    Record reply = service().transit(kHomeToOffice);
    reply["status"] = "1";
    return reply.dump();
  }();
  return text;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

void BM_BareParse(benchmark::State& state) {
  const std::string& text = recordedAnswer();
  for (auto _ : state) benchmark::DoNotOptimize(Record::parse(text));
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

// The mean seconds of one bare parse of the answer.
double bareParseSeconds() {
  const std::string& text = recordedAnswer();
  constexpr int kRuns = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(Record::parse(text));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void BM_PlanListFromAnswer(benchmark::State& state) {
  const std::string& text = recordedAnswer();
  const double bare = bareParseSeconds();
  std::size_t plans = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const Record reply = Record::parse(text);
    auto route = platform::map::routeOfRecord(reply["route"]);
    const Record record = PlanRecords::transitPlanRecord(*route);
    std::vector<std::string> rows;
    for (const auto& [key, root] : record["root"].items())
      rows.push_back(fmt::format("{}\nAbout {}km | {} stops", root["title"].get<std::string>(),
                                 root["distance"].get<std::string>(), root["stops"].get<std::string>()));
    plans = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["plans"] = double(plans);
  // How many bare parses of the same answer the whole list costs.
  state.counters["x_bare_parse"] = each / bare;
}
BENCHMARK(BM_PlanListFromAnswer)->Unit(benchmark::kMicrosecond);

void BM_ServerPlansHomeToOffice(benchmark::State& state) {
  service().packages();  // loading is not part of a plan
  for (auto _ : state) benchmark::DoNotOptimize(service().transit(kHomeToOffice));
}
BENCHMARK(BM_ServerPlansHomeToOffice)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); });

}  // namespace

BENCHMARK_MAIN();
