// The longest stall of the main loop while the web view loads a page with
// an animated GIF of many one-pixel frames (the argument: how many), served
// from loopback. The loop is turned by hand as fast as it will go, and the
// longest gap between two turns, from the load's start to its end, is the
// stall: what a user would feel as a frozen app.
//
// Figures, the worst of the iterations: longest_stall_ms in wall time, and
// longest_turn_cpu_ms, the main thread's CPU time in its longest turn (which
// holds on a loaded machine, where wall time does not); load_ms, the mean
// time from the load's start to its end.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/run_loop.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"
#include "tests/platform/render/gif_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page and its picture on loopback.
class PageServer {
 public:
  explicit PageServer(std::string gif) : gif_(std::move(gif)) {
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>gif</title><body><p>禾沙公交</p><img src='many.gif'></body>", "text/html");
    });
    server_.Get("/many.gif",
                [this](const httplib::Request&, httplib::Response& res) { res.set_content(gif_, "image/gif"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string page() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page.html"; }

 private:
  std::string gif_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

struct LoadEnd : WebPageViewDelegate {
  bool ended = false;
  bool failed = false;
  void webViewDidFinishLoad(WebPageView&) override { ended = true; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) override { ended = failed = true; }
};

// Loads the page in a new web view, turning the main loop until the load
// ends: the longest gap between two turns and the whole load, in ms.
struct Load {
  double longestStall = 0;
  double longestTurnCpu = 0;
  double total = 0;
  bool failed = false;
};
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

Load loadPage(const std::string& address) {
  auto& loop = platform::base::RunLoop::main();
  auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
  auto end = std::make_shared<LoadEnd>();
  web->setDelegate(end);
  Load load;
  const auto start = Clock::now();
  web->loadRequest(address);
  for (auto last = start; !end->ended;) {
    const double cpu = threadCpuMs();
    loop.runUntilIdle();
    load.longestTurnCpu = std::max(load.longestTurnCpu, threadCpuMs() - cpu);
    const auto now = Clock::now();
    load.longestStall = std::max(load.longestStall, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  load.total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  load.failed = end->failed;
  return load;
}

void BM_GifPageMainLoopStall(benchmark::State& state) {
  PageServer server(hesha::test::animatedGif(int(state.range(0))));
  // Once before the count: the first page of a process also sets up its fonts.
  loadPage(server.page());
  double longest = 0, longestCpu = 0, loads = 0;
  for (auto _ : state) {
    const auto load = loadPage(server.page());
    longest = std::max(longest, load.longestStall);
    longestCpu = std::max(longestCpu, load.longestTurnCpu);
    loads += load.total;
    if (load.failed) state.SkipWithError("the page failed to load");
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["longest_turn_cpu_ms"] = longestCpu;
  state.counters["load_ms"] = loads / double(state.iterations());
}
BENCHMARK(BM_GifPageMainLoopStall)->Arg(2000)->Arg(16000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
