// A server method round trip through Account::postRequestInfo to the
// in-process stand-in city server, beside a bare libcurl POST of the same
// form to the same method. The ratio is what the app's request path
// (configuration look-up, shared client, form encoding, JSON acceptance, the
// hop back to the main loop, the callback) costs on top of the transfer.
// The bare POST runs on a worker of its own and on the calling thread
// (bench/bare_curl.h); the shared client's own post, without Account, shows
// what Account adds to the client.
//
//   bench_account_post [--rounds=N --batch=N] [--only=NAME --count=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench/bare_curl.h"
#include "platform/base/run_loop.h"
#include "platform/net/params.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "server/citysim.h"
#include "src/Network/Account.h"
#include "src/Network/ApiClient.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"

namespace {

using platform::base::Record;

std::unique_ptr<citysim::CitySim> gSim;
const Record kParams = {{"paramName", "DES_KEY"}};

double gAccountSeconds = 0;
double gBareSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AccountPost(benchmark::State& state) {
  auto& loop = platform::base::RunLoop::main();
  const auto path = ClassFactory::getInstance()->getLocalCfg()->getSystemParamDESkKey();
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bool done = false;
    Account::postRequestInfo(kParams, path, [&](const Record& reply, const platform::net::Error& error) {
      if (!error.ok() || !Account::isSuccess(reply)) ++failures;
      done = true;
    });
    loop.runUntil([&] { return done; }, 10.0);
  }
  gAccountSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  if (failures) state.SkipWithError("requests failed");
}

// The same form to the same method with the shared client's own options.
void BM_BareCurlPost(benchmark::State& state) {
  auto client = ApiClient::sharedClient();
  const auto path = ClassFactory::getInstance()->getLocalCfg()->getSystemParamDESkKey();
  hesha::bench::BareCurlPost bare(*client, *path, platform::net::Params(kParams));
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!bare.perform()) ++failures;
    benchmark::DoNotOptimize(bare.received().data());
  }
  gBareSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  if (failures) state.SkipWithError("requests failed");
}

BENCHMARK(BM_AccountPost)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlPost)->UseRealTime()->Unit(benchmark::kMicrosecond);

// All of them in turns, round after round.
int compare(const hesha::bench::RequestBenchOptions& options) {
  auto& loop = platform::base::RunLoop::main();
  auto client = ApiClient::sharedClient();
  const auto path = ClassFactory::getInstance()->getLocalCfg()->getSystemParamDESkKey();
  const platform::net::Params params(kParams);
  hesha::bench::BareCurlOnWorker onWorker(*client, *path, params);
  hesha::bench::BareCurlPost sameThread(*client, *path, params);
  std::vector<hesha::bench::Contender> contenders{
      {"Account::postRequestInfo",
       [&] {
         bool done = false, ok = false;
         Account::postRequestInfo(kParams, path, [&](const Record& reply, const platform::net::Error& error) {
           ok = error.ok() && Account::isSuccess(reply);
           done = true;
         });
         loop.runUntil([&] { return done; }, 10.0);
         return ok;
       }},
      {"shared client's post",
       [&] {
         bool done = false, ok = false;
         client->post(*path, params, [&](const platform::net::Response& r) {
           ok = r.ok() && Account::isSuccess(r.json());
           done = true;
         });
         loop.runUntil([&] { return done; }, 10.0);
         return ok;
       }},
      {"bare libcurl, worker thread", [&] { return onWorker.perform(); }},
      {"bare libcurl, same thread", [&] { return sameThread.perform(); }},
  };
  if (!options.only.empty()) return options.runOnly(contenders) ? 0 : 2;
  auto result = hesha::bench::compareInterleaved(contenders, options.rounds, options.batch);
  hesha::bench::printComparison("server method round trip", contenders, result, options.rounds, options.batch);
  return result.failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::base::RunLoop::main();  // this thread is the main loop's
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto sandbox = std::filesystem::temp_directory_path() / ("hesha-bench-account-" + std::to_string(::getpid()));
  platform::store::Sandbox::setRoot(sandbox);

  auto shipped = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!shipped) {
    std::fprintf(stderr, "bench_account_post: cannot read LocalCfg.plist\n");
    return 1;
  }
  gSim = std::make_unique<citysim::CitySim>(*shipped, citysim::CitySimOptions{.dataDir = sandbox / "citysim"});
  if (!gSim->start(0)) return 1;
  auto cfg = std::make_shared<LocalCfg>(citysim::configForPort(*shipped, gSim->port()));
  ClassFactory::init(cfg);

  const auto options = hesha::bench::RequestBenchOptions::take(argc, argv);
  int rc = 0;
  if (!options.only.empty()) {
    rc = compare(options);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (gAccountSeconds > 0 && gBareSeconds > 0)
      std::printf(
          "server method round trip, one benchmark after the other: Account %.1f us, bare libcurl %.1f us, ratio "
          "%.2f\n",
          gAccountSeconds * 1e6, gBareSeconds * 1e6, gAccountSeconds / gBareSeconds);
    rc = compare(options);
    benchmark::Shutdown();
  }
  ClassFactory::resetInstance();
  gSim->stop();
  gSim.reset();
  std::error_code ec;
  std::filesystem::remove_all(sandbox, ec);
  return rc;
}
