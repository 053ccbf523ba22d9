// The transit plan list from a planner's answer: hesha's home-to-office trip
// across 禾沙 planned once by the geographic service, then, per iteration,
// the answer read as the app reads it (parse, route, plan record, the list's
// row texts), beside a bare JSON parse of the same text; and the service's
// own planning of that trip (median and p95). Goals: the list in 2 ms, the
// plan in 5 ms.
//
// Then the same trip end to end in the app started headless with its
// in-process server: the plan list on screen, one transit search from the
// request to the plan notice handled, beside the service's planning and a
// trivial server method round trip through Account on the same server.
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/app_driver.h"
#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "platform/map/search_records.h"
#include "server/geo/geo_service.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/PlanRecords.h"
#include "src/trip/PlaningListViewController.h"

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
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of each single run, for the summary after the benchmarks.
std::vector<double> gServerPlans, gEndToEnd, gAccount;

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
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(service().transit(kHomeToOffice));
    gServerPlans.push_back(secondsSince(start));
  }
}
BENCHMARK(BM_ServerPlansHomeToOffice)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); });

// ---- in the app ----

hesha::bench::AppDriver* gDriver = nullptr;
std::shared_ptr<PlaningListViewController> gList;

// Home and office as the start page hands them on.
platform::base::Record place(const char* name, double lat, double lon) {
  return {{"name", name}, {"city", "禾沙市"}, {"location", {{"latitude", lat}, {"longitude", lon}}}};
}

// The plan list of hesha's home-to-office trip on screen with its first
// (Quickest) answer in; false when it never shows one.
bool openPlanList() {
  if (gList) return true;
  auto nav = gDriver->nav();
  auto list = std::dynamic_pointer_cast<PlaningListViewController>(
      ScreenRegistry::shared().create(PlaningListViewController::kClassName));
  if (!nav || !list) return false;
  list->setPlaces(place("古荡路", kHomeToOffice.origin.lat, kHomeToOffice.origin.lon),
                  place("建国路", kHomeToOffice.destination.lat, kHomeToOffice.destination.lon));
  nav->pushViewController(list, true);
  if (!gDriver->until([&list] { return list->planStore().contains("time"); }, 30)) return false;
  gList = list;
  return true;
}

// One transit search of the list, from the request to its plan notice
// handled (the list stores the record and reloads its rows).
void BM_TransitRequestEndToEnd(benchmark::State& state) {
  if (!openPlanList()) {
    state.SkipWithError("the plan list showed no plans");
    return;
  }
  auto& loop = platform::base::RunLoop::main();
  auto& center = platform::base::NotificationCenter::defaultCenter();
  int notices = 0, empty = 0;
  auto token = center.addObserver(kNoticeRoloadPlanList, [&](const platform::base::Notification& n) {
    ++notices;
    if (!std::any_cast<platform::base::Record>(&n.object)) ++empty;
  });
  for (auto _ : state) {
    const int before = notices;
    const auto start = std::chrono::steady_clock::now();
    gList->searchTypeAction(PathPlanningOfMap::kTransitPlans);
    if (!loop.runUntil([&] { return notices > before; }, 10.0)) {
      state.SkipWithError("no plan notice within 10 s");
      break;
    }
    gEndToEnd.push_back(secondsSince(start));
  }
  center.removeObserver(token);
  if (empty) state.SkipWithError("a search found no plan");
}
BENCHMARK(BM_TransitRequestEndToEnd)->UseRealTime()->Unit(benchmark::kMillisecond);

// The lightest server method (the DES key parameter) through Account on the same server.
void BM_AccountRoundTrip(benchmark::State& state) {
  auto& loop = platform::base::RunLoop::main();
  const auto path = ClassFactory::getInstance()->getLocalCfg()->getSystemParamDESkKey();
  const platform::base::Record params = {{"paramName", "DES_KEY"}};
  int failures = 0;
  for (auto _ : state) {
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    Account::postRequestInfo(params, path, [&](const platform::base::Record& reply, const platform::net::Error& error) {
      if (!error.ok() || !Account::isSuccess(reply)) ++failures;
      done = true;
    });
    loop.runUntil([&] { return done; }, 10.0);
    gAccount.push_back(secondsSince(start));
  }
  if (failures) state.SkipWithError("requests failed");
}
BENCHMARK(BM_AccountRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  platform::base::RunLoop::main();  // this thread is the main loop's
  namespace fs = std::filesystem;
  const fs::path sandbox = fs::temp_directory_path() / ("hesha-bench-trip-" + std::to_string(::getpid()));
  int status = 0;
  {
    hesha::bench::AppDriver driver(sandbox);
    if (!driver.start()) {
      std::fprintf(stderr, "bench_trip: the app did not start\n");
      status = 1;
    } else {
      gDriver = &driver;
      benchmark::RunSpecifiedBenchmarks();
      auto ms = [](const std::vector<double>& v, double q) { return percentile(v, q) * 1e3; };
      if (!gEndToEnd.empty())
        std::printf("transit request end to end (%zu): median %.2f ms, p95 %.2f ms\n", gEndToEnd.size(),
                    ms(gEndToEnd, 0.5), ms(gEndToEnd, 0.95));
      if (!gServerPlans.empty())
        std::printf("server plans the trip (%zu): median %.2f ms, p95 %.2f ms (goal: median <= 5 ms)\n",
                    gServerPlans.size(), ms(gServerPlans, 0.5), ms(gServerPlans, 0.95));
      if (!gAccount.empty())
        std::printf("Account round trip (%zu): median %.3f ms, p95 %.3f ms\n", gAccount.size(), ms(gAccount, 0.5),
                    ms(gAccount, 0.95));
    }
    gList.reset();
    gDriver = nullptr;
  }
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(sandbox, ec);
  return status;
}
