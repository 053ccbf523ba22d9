// The longest stall of the main loop while the web view loads a page with
// an animated GIF of many one-pixel frames (the argument: how many), served
// from loopback. The loop is turned by hand as fast as it will go, and the
// longest gap between two turns, from the load's start to its end, is the
// stall: what a user would feel as a frozen app.
//
// Figures: longest_stall_ms (the worst of the iterations) and load_ms (the
// mean time from the load's start to its end).
#include <benchmark/benchmark.h>
#include <httplib.h>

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

void BM_GifPageMainLoopStall(benchmark::State& state) {
  PageServer server(hesha::test::animatedGif(int(state.range(0))));
  auto& loop = platform::base::RunLoop::main();
  double longest = 0, loads = 0;
  for (auto _ : state) {
    auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
    auto end = std::make_shared<LoadEnd>();
    web->setDelegate(end);
    const auto start = Clock::now();
    web->loadRequest(server.page());
    for (auto last = start; !end->ended;) {
      loop.runUntilIdle();
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    loads += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (end->failed) state.SkipWithError("the page failed to load");
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["load_ms"] = loads / double(state.iterations());
}
BENCHMARK(BM_GifPageMainLoopStall)->Arg(2000)->Arg(16000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
