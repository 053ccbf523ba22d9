// A form POST round trip to a loopback server answering JSON: through
// HttpClient (worker thread, form encoding, JSON acceptance, hop back to the
// main loop) beside a bare libcurl easy handle doing the same transfer, on a
// worker of its own and on the calling thread (bench/bare_curl.h). The
// ratios are what the client costs on top of the transfer itself.
//
//   bench_net_post [--rounds=N --batch=N] [--only=NAME --count=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bare_curl.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"

namespace {

// Every POST to the login path gets this same JSON back; the handler never reads the request's
// form.
constexpr const char* kReply =
    R"({"success":1,"message":"ok","result":{"userId":"10086","nickName":"禾沙用户","score":12}})";

// The loopback server, started on first use and stopped at the end of main().
class LoopbackServer {
 public:
  LoopbackServer() {
    server_.Post("/m/login.do",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content(kReply, "application/json"); });
    // A one-second keep-alive timeout and a very high per-connection request limit let a client
    // reuse one connection across a whole run, and TCP_NODELAY keeps Nagle's algorithm from
    // holding back the small replies.
    server_.set_keep_alive_timeout(1);
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000000);
    // bind_to_any_port picks a free loopback port and returns it; baseUrl builds its address from
    // that port.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread. The constructor then spins until the
    // server is running, so the first request cannot arrive before the server is listening.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    // stop() must come before join(), because the listening thread only returns once the server is
    // stopped.
    server_.stop();
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// main() creates this before any benchmark or comparison runs and resets it at the end. Every
// benchmark dereferences it, so that order is required.
std::unique_ptr<LoopbackServer> gServer;
const platform::net::Params kParams{{"loginName", "hesha user"},
                                    {"password", "e14fcd72fc01736928c70c08a0328de5"},
                                    {"platType", "I"},
                                    {"version", "1.0"}};

// Seconds per round trip in the last (longest) run of each benchmark.
double gClientSeconds = 0;
double gBareSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration posts once, then turns the main loop until the callback sets done, waiting at
// most ten seconds. The time per round trip is wall time since start divided by the iteration
// count.
void BM_HttpClientPost(benchmark::State& state) {
  auto& loop = platform::base::RunLoop::main();
  auto client = std::make_shared<platform::net::HttpClient>(gServer->baseUrl());
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    bool done = false;
    client->post("m/login.do", kParams, [&](const platform::net::Response& r) {
      if (!r.ok()) ++failures;
      done = true;
    });
    loop.runUntil([&] { return done; }, 10.0);
  }
  gClientSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  if (failures) state.SkipWithError("requests failed");
  // kIsRate divides the iteration count by the elapsed time, so this counter reads as round trips
  // per second.
  state.counters["round_trips"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareCurlPost(benchmark::State& state) {
  platform::net::HttpClient client(gServer->baseUrl());
  hesha::bench::BareCurlPost bare(client, "m/login.do", kParams);
  int failures = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!bare.perform()) ++failures;
    benchmark::DoNotOptimize(bare.received().data());
  }
  gBareSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  if (failures) state.SkipWithError("requests failed");
  state.counters["round_trips"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// This benchmark stores no time of its own, so it shows up only in the library's table and in
// compare().
void BM_BareCurlOnWorkerPost(benchmark::State& state) {
  platform::net::HttpClient client(gServer->baseUrl());
  hesha::bench::BareCurlOnWorker bare(client, "m/login.do", kParams);
  int failures = 0;
  for (auto _ : state) {
    if (!bare.perform()) ++failures;
    benchmark::DoNotOptimize(bare.received().data());
  }
  if (failures) state.SkipWithError("requests failed");
}

BENCHMARK(BM_HttpClientPost)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlOnWorkerPost)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlPost)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The three in turns, round after round.
int compare(const hesha::bench::RequestBenchOptions& options) {
  auto& loop = platform::base::RunLoop::main();
  auto client = std::make_shared<platform::net::HttpClient>(gServer->baseUrl());
  hesha::bench::BareCurlOnWorker onWorker(*client, "m/login.do", kParams);
  hesha::bench::BareCurlPost sameThread(*client, "m/login.do", kParams);
  // All three contenders share one client, so the bare libcurl handles post to the same base URL
  // as HttpClient.
  std::vector<hesha::bench::Contender> contenders{
      {"HttpClient",
       [&] {
         bool done = false, ok = false;
         client->post("m/login.do", kParams, [&](const platform::net::Response& r) {
           ok = r.ok();
           done = true;
         });
         loop.runUntil([&] { return done; }, 10.0);
         return ok;
       }},
      {"bare libcurl, worker thread", [&] { return onWorker.perform(); }},
      {"bare libcurl, same thread", [&] { return sameThread.perform(); }},
  };
  // With --only, just the named contender runs. The exit code is 0 if that run succeeds and 2 if
  // it fails.
  if (!options.only.empty()) return options.runOnly(contenders) ? 0 : 2;
  auto result = hesha::bench::compareInterleaved(contenders, options.rounds, options.batch);
  hesha::bench::printComparison("form POST round trip", contenders, result, options.rounds, options.batch);
  // Exit code 1 when any round trip in the interleaved comparison failed.
  return result.failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::base::RunLoop::main();  // this thread is the main loop's
  // libcurl's global setup has to happen once, before any handle is created and before the server
  // or worker threads start.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  gServer = std::make_unique<LoopbackServer>();
  const auto options = hesha::bench::RequestBenchOptions::take(argc, argv);
  // With --only, the benchmark library is never initialized. The one comparison runs and the
  // server is stopped before returning.
  if (!options.only.empty()) {
    int rc = compare(options);
    gServer.reset();
    return rc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Both times are nonzero only if both benchmarks ran, which a --benchmark_filter can prevent.
  // For example, 120 us against 80 us prints a ratio of 1.50.
  if (gClientSeconds > 0 && gBareSeconds > 0)
    std::printf(
        "form POST round trip, one benchmark after the other: HttpClient %.1f us, bare libcurl %.1f us, ratio %.2f\n",
        gClientSeconds * 1e6, gBareSeconds * 1e6, gClientSeconds / gBareSeconds);
  // The interleaved comparison always runs after the benchmarks, and its code becomes the exit
  // code.
  int rc = compare(options);
  benchmark::Shutdown();
  // Resetting the server calls its destructor, which stops the server and joins the listening
  // thread before the process exits.
  gServer.reset();
  return rc;
}
