// A web page holding hostile pictures from outside, served from loopback:
// four copies of one picture (the argument: which) on a page the web view
// loads while the main loop is turned by hand as fast as it will go.
//   0  a PNG of 20000 x 20000 pixels in some 49 KB
//   1  an SVG of 8000 x 8000 with one rectangle
//   2  an SVG of 1000 x 1000 with 60 blurred rectangles
//   3  a GIF of 60,000 one-pixel frames
//
// Figures, the worst of the iterations:
//   longest_stall_ms  the longest gap between two turns of the main loop, from
//                     the load's start to its end;
//   peak_mb           the peak resident memory above what the process held
//                     before the load;
//   tile_ms           a map tile asked for on the map's queue once the page's
//                     pictures are in: the time from asking to drawn;
//   tile_alone_ms     the same tile with no page loading;
//   load_ms           the load, from start to end;
//   left_ms           the page loaded again and left once its pictures are in:
//                     the time until nothing of it runs any more.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/proc_status.h"
#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "platform/map/package_tile_source.h"
#include "platform/map/projection.h"
#include "platform/net/http_client.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"
#include "tests/platform/render/gif_fixture.h"
#include "tests/platform/render/hostile_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

constexpr int kCopies = 4;

// ---- the pictures ----

struct Picture {
  std::string bytes, type, extension;
};
Picture pictureFor(int which) {
  switch (which) {
    case 0: return {hesha::test::hugePng(), "image/png", "png"};
    case 1: return {hesha::test::largeSvg(), "image/svg+xml", "svg"};
    case 2: return {hesha::test::blurredSvg(), "image/svg+xml", "svg"};
    default: return {hesha::test::animatedGif(60000), "image/gif", "gif"};
  }
}

// ---- the page on loopback ----

class PageServer {
 public:
  explicit PageServer(Picture picture) : picture_(std::move(picture)) {
    std::string page = "<title>pictures</title><body><p>禾沙公交</p>";
    for (int i = 0; i < kCopies; ++i)
      page += "<img src='p" + std::to_string(i) + "." + picture_.extension + "' width=80 height=60>";
    server_.Get("/page.html", [page](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html");
    });
    server_.Get(R"(/p\d\.\w+)", [this](const httplib::Request&, httplib::Response& res) {
      ++served_;
      res.set_content(picture_.bytes, picture_.type);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string page() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page.html"; }
  int served() const { return served_.load(); }

 private:
  Picture picture_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> served_{0};
  int port_ = 0;
};

struct LoadEnd : WebPageViewDelegate {
  bool ended = false;
  bool failed = false;
  void webViewDidFinishLoad(WebPageView&) override { ended = true; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) override { ended = failed = true; }
};

// ---- the map tile ----

platform::map::PackageTileSource& tiles() {
  static platform::map::PackageTileSource source{[] {
    return std::vector<std::filesystem::path>{std::filesystem::path(HESHA_GENERATED_DIR) / "maps" / "hesha.citypack"};
  }};
  return source;
}

// A street-level tile in the middle of 禾沙, a different one each time (a map
// view asks for tiles it has not drawn).
platform::map::TileKey nextTile() {
  static int turn = 0;
  constexpr int kZoom = 16;
  const auto p = platform::map::mapPointForCoordinate({30.27, 120.16});
  const double side = platform::map::kWorldMapPoints / std::ldexp(1.0, kZoom);
  ++turn;
  return {int(p.x / side) + turn % 5, int(p.y / side) + turn / 5 % 5, kZoom};
}

// A tile asked for on the map's queue; done holds the time it took, once drawn.
struct TileAsk {
  std::atomic<double> ms{-1};
  void ask() {
    const auto key = nextTile();
    platform::base::dispatchBackground([this, key, asked = Clock::now()] {
      tiles().drawTile(key, 2);
      ms = msSince(asked);
    });
  }
};

double tileAlone() {
  TileAsk tile;
  tile.ask();
  while (tile.ms < 0) std::this_thread::yield();
  return tile.ms;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Load {
  double longestStall = 0, total = 0, tile = 0, peakMb = 0;
  bool failed = false;
};

// Loads the page in a new web view, turning the main loop until the load has
// ended and the tile asked for meanwhile is drawn.
Load loadPage(const PageServer& server) {
  auto& loop = platform::base::RunLoop::main();
  platform::base::drainBackground();
  loop.runUntilIdle();
  resetPeakMemory();
  const long before = hesha::bench::residentKb();
  const int served = server.served();
  auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
  auto end = std::make_shared<LoadEnd>();
  web->setDelegate(end);
  Load load;
  TileAsk tile;
  bool asked = false;
  const auto start = Clock::now();
  web->loadRequest(server.page());
  for (auto last = start; !end->ended || tile.ms < 0;) {
    loop.runUntilIdle();
    if (!end->ended) {
      const auto now = Clock::now();
      load.longestStall =
          std::max(load.longestStall, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      load.total = msSince(start);
    }
    if (!asked && server.served() == served + kCopies && platform::net::requestsInFlightEverywhere() == 0) {
      asked = true;
      tile.ask();
    }
    if (end->ended && !asked) {
      asked = true;
      tile.ask();
    }
  }
  load.tile = tile.ms;
  load.failed = end->failed;
  load.peakMb = double(hesha::bench::statusKb("VmHWM") - before) / 1024.0;
  return load;
}

// Loads the page and leaves it once its pictures are in: the time until the
// queues have nothing of it left.
double leavePage(const PageServer& server) {
  auto& loop = platform::base::RunLoop::main();
  const int served = server.served();
  auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
  web->loadRequest(server.page());
  while (server.served() < served + kCopies || platform::net::requestsInFlightEverywhere() > 0) loop.runUntilIdle();
  loop.runUntilIdle();
  const auto left = Clock::now();
  web.reset();
  platform::base::drainBackground();
  loop.runUntilIdle();
  return msSince(left);
}

void BM_OutsidePicturesPage(benchmark::State& state) {
  PageServer server(pictureFor(int(state.range(0))));
  // Once before the count: the first page of a process also sets up its fonts, the first tile its packages.
  tileAlone();
  double alone = 0, stall = 0, peak = 0, tile = 0, total = 0, left = 0;
  for (auto _ : state) {
    alone = std::max(alone, tileAlone());
    const auto load = loadPage(server);
    stall = std::max(stall, load.longestStall);
    peak = std::max(peak, load.peakMb);
    tile = std::max(tile, load.tile);
    total = std::max(total, load.total);
    left = std::max(left, leavePage(server));
    if (load.failed) state.SkipWithError("the page failed to load");
  }
  state.counters["longest_stall_ms"] = stall;
  state.counters["peak_mb"] = peak;
  state.counters["tile_ms"] = tile;
  state.counters["tile_alone_ms"] = alone;
  state.counters["load_ms"] = total;
  state.counters["left_ms"] = left;
}
BENCHMARK(BM_OutsidePicturesPage)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
