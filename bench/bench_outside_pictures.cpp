// Pictures from outside, served from loopback, while the main loop is turned
// by hand as fast as it will go.
//
// BM_OutsidePicturesPage/N: a web page holding four copies of one hostile
// picture (N: which):
//   0  a PNG of 20000 x 20000 pixels in some 49 KB
//   1  an SVG of 8000 x 8000 with one rectangle
//   2  an SVG of 1000 x 1000 with 60 blurred rectangles
//   3  a GIF of 60,000 one-pixel frames
// BM_IconPage/N: a web page of 64 small icons, each its own address, at
//   24 x 24 points: 0 PNGs, 1 SVGs, 2 GIFs of two frames.
// BM_LongPageSlowPictures/N: a page of N KiB of text with 64 small PNGs
//   among it, given no sizes, each sent a second after it is asked for (the
//   page has eight on their way at once, so they come eight a second): what
//   laying the page out again as they come costs its main loop.
// BM_LongPageManyPictures: a page of 1 MiB of text with 200 small PNGs
//   among it, given no sizes, each sent two seconds after it is asked for:
//   the page fetches the 64 a page may have, eight at once, over 16 s.
// BM_LargeSvgOnPage/N: a web page of one SVG of 2700 x 2700 in 130 bytes,
//   0 in an 80 x 60 box, 1 at its own size.
// BM_BlurredAvatars: 50 avatars, each an SVG of 60 blurred rectangles, asked
//   for at once into 80 x 60 point views: the time until the last is in.
// BM_BlurredInARow: 50 such SVGs decoded one after another on one thread, at
//   160 pixels and with a minute for each.
// BM_HostileAvatarsThenPage/N: N such avatars asked for (0: none, the page's
//   own cost), then a page of four small SVG icons: the time from the page's
//   start to its end.
// BM_KillingAvatarsThenPage: the same with nine avatars, each an SVG of a
//   million empty groups (4 MB), which its drawing process cannot parse
//   within its memory.
// BM_BlurredAt2000: the SVG of 60 blurred rectangles decoded at 2000 pixels
//   with a minute for it: how it ends.
// BM_TextAfterAnother: an SVG of text drawn by a fresh drawing process, and
//   again after one whose text is written with a namespace prefix: the
//   pixels that differ, and the first drawing's time, a process's start in it.
// BM_SlowAvatar: an avatar of some 8 KB whose server sends a byte a second:
//   the time until its callback (45 s at most: still none then).
// BM_PageWithSlowPictures/N: a web page of ten small pictures beside slow
//   ones, whose server sends a byte a second: 0 four slow ones, all fourteen
//   with their sizes given; 1 one slow one, first, and the ten with no sizes
//   (they show at their own size only once the page is laid out with them).
//   The time until the ten show (45 s at most), and until the page ends.
// BM_DrawerAfterApp/N: a program (this one, started again) has an SVG drawn
//   and then 0 is killed (SIGKILL), 1 ends normally, 2 has its drawing
//   process crash (SIGSEGV): how long the drawing process lives on, and the
//   core files left where the program ran (cores allowed).
//
// Figures, the worst of the iterations:
//   longest_stall_ms  the longest gap between two turns of the main loop, from
//                     the load's start to its end;
//   peak_mb           the peak resident memory above what the process held
//                     before the load;
//   drawer_mb         the peak resident memory of any process that drew a
//                     picture for this one (0 when none did): run a case in a
//                     process of its own (--benchmark_filter) for its own;
//   total_mb          peak_mb and drawer_mb;
//   tile_ms           a map tile asked for on the map's queue once the page's
//                     pictures are in: the time from asking to drawn;
//   tile_alone_ms     the same tile with no page loading;
//   main_cpu_ms       the main thread's processor time in the turns of the
//                     loop that ran something, from the load's start to its
//                     end: what the page cost the main loop, however loaded
//                     the machine;
//   stalls            gaps between two turns of the main loop longer than
//                     100 ms, from the load's start to its end;
//   layouts           the page's layouts, its first and last included;
//   load_ms           the load, from start to end; first_load_ms, the
//                     process's first (which starts what it needs), and
//                     later_load_ms, the worst of the others;
//   left_ms           the page loaded again and left once its pictures are in:
//                     the time until nothing of it runs any more;
//   ink_px            the page's pixels that are not white (its pictures and a
//                     line of text), as shown at one pixel a point;
//   shown             avatars shown;
//   life_ms           how long the drawing process lived on after its program
//                     ended (30000: still there then, and killed);
//   core_mb           core files left;
//   callback_s        the slow avatar's callback, from asking (45: none then);
//   called, timed_out 1 when it called back, when it said timed out;
//   others_s          the page's ten other pictures all in sight, from its
//                     start (45: not by then);
//   page_s            the page's end, from its start (45: not ended then);
//   started           drawing processes started meanwhile;
//   decoded, no_room, refused, out_of_time
//                     1 for how the decode ended; draw_s, its time;
//   differing_px      pixels that differ; fresh_ms, a picture's time when no
//                     drawing process has started.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_http.h"
#include "bench/proc_status.h"
#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "platform/map/package_tile_source.h"
#include "platform/map/projection.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/render/svg_process.h"
#include "platform/ui/image_view.h"
#include "platform/ui/snapshot.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"
#include "tests/platform/render/gif_fixture.h"
#include "tests/platform/render/hostile_pictures.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// This thread's processor time, in milliseconds.
double threadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// ---- the pictures ----

struct Picture {
  std::string bytes, type, extension;
};
Picture pictureFor(int which) {
  switch (which) {
    case 0:
      return {hesha::test::hugePng(), "image/png", "png"};
    case 1:
      return {hesha::test::largeSvg(), "image/svg+xml", "svg"};
    case 2:
      return {hesha::test::blurredSvg(), "image/svg+xml", "svg"};
    default:
      return {hesha::test::animatedGif(60000), "image/gif", "gif"};
  }
}
Picture pngIcon() { return {hesha::test::hugePng(24), "image/png", "png"}; }
Picture svgIcon() {
  return {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
      R"(<circle cx="12" cy="12" r="10" fill="#0066cc"/><path d="M7 12h10M12 7v10" stroke="#fff" stroke-width="2"/>)"
      R"(</svg>)",
      "image/svg+xml", "svg"};
}
Picture gifIcon() { return {hesha::test::animatedGif(2, 24, 24), "image/gif", "gif"}; }
Picture blurredAvatar() { return {hesha::test::blurredSvg(), "image/svg+xml", "svg"}; }
std::string millionGroups() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)";
  for (int i = 0; i < 1000000; ++i) svg += "<g/>";
  return svg + "</svg>";
}

// ---- the pages on loopback ----

// A page of `count` pictures, each its own address (p0, p1, ...) with the same
// bytes and the given attributes, with textKb KiB of paragraphs among them,
// each picture sent delayMs milliseconds after it is asked for; other pictures by
// name at /a/NAME.
class PageServer {
 public:
  PageServer(Picture picture, int count, const std::string& attributes = "width=80 height=60", int textKb = 0,
             int delayMs = 0, Picture avatar = blurredAvatar())
      : picture_(std::move(picture)), count_(count), avatar_(std::move(avatar)) {
    std::string page = "<title>pictures</title><body><p>禾沙公交</p>";
    const std::string paragraph = "<p>禾沙公交新线路今日开通，欢迎乘坐。The new line runs every ten minutes.</p>";
    const size_t text = size_t(textKb) * 1024;
    for (int i = 0; i < count_; ++i) {
      while (page.size() < text * size_t(i + 1) / size_t(count_)) page += paragraph;
      page += "<img src='p" + std::to_string(i) + "." + picture_.extension + "' " + attributes + ">";
    }
    server_.Get("/page.html",
                [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    server_.Get(R"(/p\d+\.\w+)", [this, delayMs](const httplib::Request&, httplib::Response& res) {
      if (delayMs > 0) ::poll(nullptr, 0, delayMs);
      ++served_;
      res.set_content(picture_.bytes, picture_.type);
    });
    server_.Get(R"(/a/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(avatar_.bytes, avatar_.type);
      (void)req;
    });
    port_ = hesha::bench::startLoopbackServer(server_, thread_);
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string page() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page.html"; }
  std::string avatar(int n) const { return "http://127.0.0.1:" + std::to_string(port_) + "/a/x" + std::to_string(n); }
  int served() const { return served_.load(); }
  int count() const { return count_; }

 private:
  Picture picture_;
  int count_;
  Picture avatar_;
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

// ---- the drawing processes ----

double drawerPeakMb() { return double(hesha::bench::childrenPeakKb()) / 1024.0; }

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
  double longestStall = 0, total = 0, tile = 0, peakMb = 0, mainCpu = 0;
  int inked = 0, stalls = 0, layouts = 0;
  bool failed = false;

  // The worst of this and another load (what the other shows).
  void add(const Load& other) {
    longestStall = std::max(longestStall, other.longestStall);
    total = std::max(total, other.total);
    tile = std::max(tile, other.tile);
    peakMb = std::max(peakMb, other.peakMb);
    mainCpu = std::max(mainCpu, other.mainCpu);
    stalls = std::max(stalls, other.stalls);
    layouts = std::max(layouts, other.layouts);
    inked = other.inked;
    failed = failed || other.failed;
  }
};

// Loads the page in a new web view, turning the main loop until the load has
// ended and the tile asked for meanwhile is drawn. before runs on the main
// loop right before the load starts.
Load loadPage(const PageServer& server, const std::function<void()>& before = {}) {
  auto& loop = platform::base::RunLoop::main();
  platform::base::drainBackground();
  loop.runUntilIdle();
  resetPeakMemory();
  const long resident = hesha::bench::residentKb();
  const int served = server.served();
  auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
  auto end = std::make_shared<LoadEnd>();
  web->setDelegate(end);
  Load load;
  TileAsk tile;
  bool asked = false;
  if (before) before();
  const auto start = Clock::now();
  double cpu = threadCpuMs();
  web->loadRequest(server.page());
  load.mainCpu = threadCpuMs() - cpu;
  for (auto last = start; !end->ended || tile.ms < 0;) {
    const bool loading = !end->ended;
    cpu = threadCpuMs();
    if (loop.runUntilIdle() > 0 && loading) load.mainCpu += threadCpuMs() - cpu;
    if (!end->ended) {
      const auto now = Clock::now();
      const double gap = std::chrono::duration<double, std::milli>(now - last).count();
      load.longestStall = std::max(load.longestStall, gap);
      load.stalls += gap > 100;
      last = now;
      load.total = msSince(start);
    }
    if (!asked && server.served() == served + server.count() && platform::net::requestsInFlightEverywhere() == 0) {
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
  load.layouts = int(web->layoutCount());
  load.peakMb = double(hesha::bench::statusKb("VmHWM") - resident) / 1024.0;
  // What the page shows: its pixels that are not white (the pictures, and a line of text).
  auto seen = platform::ui::snapshot(*web, 1);
  for (int y = 0; y < seen->pixelHeight(); ++y)
    for (int x = 0; x < seen->pixelWidth(); ++x) {
      const auto c = seen->pixel(x, y);
      load.inked += c.a > 0.5 && c.r + c.g + c.b < 2.5;
    }
  return load;
}

// Loads the page and leaves it once its pictures are in: the time until the
// queues have nothing of it left.
double leavePage(const PageServer& server) {
  auto& loop = platform::base::RunLoop::main();
  const int served = server.served();
  auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
  web->loadRequest(server.page());
  while (server.served() < served + server.count() || platform::net::requestsInFlightEverywhere() > 0)
    loop.runUntilIdle();
  loop.runUntilIdle();
  const auto left = Clock::now();
  web.reset();
  platform::base::drainBackground();
  loop.runUntilIdle();
  return msSince(left);
}

void BM_OutsidePicturesPage(benchmark::State& state) {
  PageServer server(pictureFor(int(state.range(0))), 4);
  // Once before the count: the first page of a process also sets up its fonts, the first tile its packages.
  tileAlone();
  double alone = 0, left = 0;
  Load worst;
  for (auto _ : state) {
    alone = std::max(alone, tileAlone());
    worst.add(loadPage(server));
    left = std::max(left, leavePage(server));
  }
  if (worst.failed) state.SkipWithError("the page failed to load");
  state.counters["longest_stall_ms"] = worst.longestStall;
  state.counters["peak_mb"] = worst.peakMb;
  state.counters["tile_ms"] = worst.tile;
  state.counters["tile_alone_ms"] = alone;
  state.counters["load_ms"] = worst.total;
  state.counters["left_ms"] = left;
}
BENCHMARK(BM_OutsidePicturesPage)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page's load as the figures give it: the worst of the iterations.
void reportLoads(benchmark::State& state, const PageServer& server) {
  tileAlone();
  Load worst;
  double first = -1, later = 0;
  for (auto _ : state) {
    const auto load = loadPage(server);
    worst.add(load);
    if (first < 0)
      first = load.total;
    else
      later = std::max(later, load.total);
  }
  if (worst.failed) state.SkipWithError("the page failed to load");
  const double drawer = drawerPeakMb();
  state.counters["first_load_ms"] = first;
  state.counters["later_load_ms"] = later;
  state.counters["longest_stall_ms"] = worst.longestStall;
  state.counters["peak_mb"] = worst.peakMb;
  state.counters["drawer_mb"] = drawer;
  state.counters["total_mb"] = worst.peakMb + drawer;
  state.counters["load_ms"] = worst.total;
  state.counters["main_cpu_ms"] = worst.mainCpu;
  state.counters["stalls"] = worst.stalls;
  state.counters["layouts"] = worst.layouts;
  state.counters["ink_px"] = worst.inked;
}

void BM_IconPage(benchmark::State& state) {
  const int kind = int(state.range(0));
  PageServer server(kind == 0 ? pngIcon() : kind == 1 ? svgIcon() : gifIcon(), 64, "width=24 height=24");
  reportLoads(state, server);
}
BENCHMARK(BM_IconPage)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LongPageSlowPictures(benchmark::State& state) {
  PageServer server(pngIcon(), 64, "", int(state.range(0)), 1000);
  reportLoads(state, server);
}
BENCHMARK(BM_LongPageSlowPictures)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LongPageManyPictures(benchmark::State& state) {
  PageServer server(pngIcon(), 200, "", 1024, 2000);
  reportLoads(state, server);
}
BENCHMARK(BM_LongPageManyPictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeSvgOnPage(benchmark::State& state) {
  PageServer server({hesha::test::largeSvg(2700), "image/svg+xml", "svg"}, 1,
                    state.range(0) == 0 ? "width=80 height=60" : "");
  reportLoads(state, server);
}
BENCHMARK(BM_LargeSvgOnPage)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- avatars ----

// Avatars asked for into views of their own, from the main loop; done once
// each has called back.
struct Avatars {
  std::vector<std::shared_ptr<platform::ui::ImageView>> views;
  int done = 0, shown = 0;
  void ask(const PageServer& server, int count) {
    static int asked = 0;
    for (int i = 0; i < count; ++i) {
      auto view = std::make_shared<platform::ui::ImageView>();
      view->setFrame({0, 0, 80, 60});
      views.push_back(view);
      Account::setImageWithURLRequest(server.avatar(asked++), view,
                                      [this](const std::string& result, const platform::net::Error&) {
                                        ++done;
                                        shown += result == "0";
                                      });
    }
  }
};

void installScreenServices() {
  static bool installed = (installToolkitScreenServices(), true);
  (void)installed;
}

void BM_BlurredAvatars(benchmark::State& state) {
  installScreenServices();
  PageServer server(svgIcon(), 0);
  auto& loop = platform::base::RunLoop::main();
  double total = 0, longest = 0, peak = 0, shown = 0;
  for (auto _ : state) {
    resetPeakMemory();
    const long resident = hesha::bench::residentKb();
    Avatars avatars;
    const auto start = Clock::now();
    avatars.ask(server, 50);
    for (auto last = start; avatars.done < 50;) {
      loop.runUntilIdle();
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    total = std::max(total, msSince(start) / 1000);
    peak = std::max(peak, double(hesha::bench::statusKb("VmHWM") - resident) / 1024.0);
    shown = avatars.shown;
  }
  const double drawer = drawerPeakMb();
  state.counters["total_s"] = total;
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
  state.counters["drawer_mb"] = drawer;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_BlurredAvatars)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void avatarsThenPage(benchmark::State& state, int count, Picture avatar) {
  installScreenServices();
  PageServer server(svgIcon(), 4, "width=24 height=24", 0, 0, std::move(avatar));
  auto& loop = platform::base::RunLoop::main();
  double avatarsShown = 0, avatarsS = 0;
  Load worst;
  // Once before the count: the process's first page sets up its fonts and drawing process.
  loadPage(server);
  const int started = platform::render::svg_process::processesStarted();
  for (auto _ : state) {
    Avatars avatars;
    Clock::time_point asked;
    worst.add(loadPage(server, [&] {
      asked = Clock::now();
      avatars.ask(server, count);
    }));
    while (avatars.done < count) loop.runUntilIdle();
    avatarsS = std::max(avatarsS, msSince(asked) / 1000);
    avatarsShown = avatars.shown;
  }
  if (worst.failed) state.SkipWithError("the page failed to load");
  state.counters["page_ms"] = worst.total;
  state.counters["avatars_s"] = avatarsS;
  state.counters["avatars_shown"] = avatarsShown;
  state.counters["longest_stall_ms"] = worst.longestStall;
  state.counters["peak_mb"] = worst.peakMb;
  state.counters["drawer_mb"] = drawerPeakMb();
  state.counters["started"] = platform::render::svg_process::processesStarted() - started;
}

void BM_HostileAvatarsThenPage(benchmark::State& state) { avatarsThenPage(state, int(state.range(0)), blurredAvatar()); }
BENCHMARK(BM_HostileAvatarsThenPage)->Arg(0)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KillingAvatarsThenPage(benchmark::State& state) {
  avatarsThenPage(state, 9, {millionGroups(), "image/svg+xml", "svg"});
}
BENCHMARK(BM_KillingAvatarsThenPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same SVGs decoded one after another on this thread, with time enough
// for each: what drawing them costs beside what starting costs.
void BM_BlurredInARow(benchmark::State& state) {
  const std::string svg = hesha::test::blurredSvg();
  double total = 0, drawn = 0;
  const int started = platform::render::svg_process::processesStarted();
  for (auto _ : state) {
    const auto start = Clock::now();
    drawn = 0;
    for (int i = 0; i < 50; ++i) {
      platform::render::Image::DecodeBounds bounds;
      bounds.drawnSide = 160;
      bounds.maxSeconds = 60;
      drawn += platform::render::Image::decode(svg, 2.0, bounds).image != nullptr;
    }
    total = std::max(total, msSince(start) / 1000);
  }
  state.counters["total_s"] = total;
  state.counters["drawn"] = drawn;
  state.counters["drawer_mb"] = drawerPeakMb();
  state.counters["started"] = platform::render::svg_process::processesStarted() - started;
}
BENCHMARK(BM_BlurredInARow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- one drawing process's pictures ----

void BM_BlurredAt2000(benchmark::State& state) {
  using End = platform::render::Image::DecodeEnd;
  const std::string svg = hesha::test::blurredSvg();
  End end = End::Refused;
  double seconds = 0;
  for (auto _ : state) {
    platform::render::Image::DecodeBounds bounds;
    bounds.drawnSide = 2000;
    bounds.maxSeconds = 60;
    const auto start = Clock::now();
    end = platform::render::Image::decode(svg, 2.0, bounds).end;
    seconds = msSince(start) / 1000;
  }
  state.counters["decoded"] = end == End::Decoded;
  state.counters["no_room"] = end == End::NoRoom;
  state.counters["refused"] = end == End::Refused;
  state.counters["out_of_time"] = end == End::OutOfTime;
  state.counters["draw_s"] = seconds;
  state.counters["drawer_mb"] = drawerPeakMb();
}
BENCHMARK(BM_BlurredAt2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ends the drawing processes there are (and waits until they have), so that
// the next picture has one started for it.
void freshDrawingProcesses() {
  for (int pid : platform::render::svg_process::drawingProcesses()) {
    ::kill(pid, SIGKILL);
    const auto killed = Clock::now();
    while (::kill(pid, 0) == 0 && msSince(killed) < 10000) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      int threads = 0;
      bool zombie = false;
      while (std::getline(stat, line)) {
        if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
      }
      if (zombie && threads <= 1) break;
      ::poll(nullptr, 0, 1);
    }
  }
}

void BM_TextAfterAnother(benchmark::State& state) {
  const std::string plain = hesha::test::textSvg(), prefixed = hesha::test::textSvg(true);
  auto pixelsOf = [](const std::string& svg) {
    const auto decoded = platform::render::Image::decode(svg, 1.0, platform::render::Image::DecodeBounds{});
    std::vector<std::uint32_t> pixels(120 * 30);
    if (decoded.image) std::copy_n(decoded.image->data(), pixels.size(), pixels.begin());
    return pixels;
  };
  double differing = 0, fresh = 0;
  for (auto _ : state) {
    freshDrawingProcesses();
    const auto start = Clock::now();
    const auto alone = pixelsOf(plain);
    fresh = std::max(fresh, msSince(start));
    freshDrawingProcesses();
    pixelsOf(prefixed);
    const auto after = pixelsOf(plain);
    differing = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) differing += alone[i] != after[i];
  }
  state.counters["differing_px"] = differing;
  state.counters["fresh_ms"] = fresh;
}
BENCHMARK(BM_TextAfterAnother)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- pictures sent a byte a second ----

// Pictures whose server sends them a byte a second (/slowN.png), and small
// ones sent at once (/fastN.png, 24 points a side); a page of four of the
// first and ten of the second, each shown at 40 points a side
// (/page.html), and one of one of the first and ten of the second with no
// sizes (/unsized.html); the slow ones first, as the page asks for them.
class SlowServer {
 public:
  static constexpr int kSlow = 4, kFast = 10;
  SlowServer() {
    auto page = [](int slow, const std::string& attributes) {
      std::string page = "<title>slow</title><body>";
      for (int i = 0; i < slow; ++i) page += "<img src='0slow" + std::to_string(i) + ".png'" + attributes + ">";
      for (int i = 0; i < kFast; ++i) page += "<img src='fast" + std::to_string(i) + ".png'" + attributes + ">";
      return page;
    };
    server_.Get("/page.html", [sized = page(kSlow, " width=40 height=40")](const httplib::Request&,
                                                                            httplib::Response& res) {
      res.set_content(sized, "text/html");
    });
    server_.Get("/unsized.html", [unsized = page(1, "")](const httplib::Request&, httplib::Response& res) {
      res.set_content(unsized, "text/html");
    });
    server_.Get(R"(/fast\d+\.png)",
                [this](const httplib::Request&, httplib::Response& res) { res.set_content(small_, "image/png"); });
    server_.Get(R"(/\w*slow\d+\.png)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(large_.size(), "image/png", [this](size_t offset, size_t, httplib::DataSink& sink) {
        for (int waited = 0; waited < 100 && !stopping_; ++waited) ::poll(nullptr, 0, 10);
        if (stopping_) return false;
        return sink.write(large_.data() + offset, 1);
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~SlowServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

 private:
  const std::string small_ = hesha::test::hugePng(24);
  const std::string large_ = hesha::test::hugePng(24) + std::string(8000, '\0');
  std::atomic<bool> stopping_{false};
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

constexpr double kSlowCapSeconds = 45;

// The view's pixels that are not white, as shown at one pixel a point.
int inkOf(platform::ui::View& view) {
  auto seen = platform::ui::snapshot(view, 1);
  int inked = 0;
  for (int y = 0; y < seen->pixelHeight(); ++y)
    for (int x = 0; x < seen->pixelWidth(); ++x) {
      const auto c = seen->pixel(x, y);
      inked += c.a > 0.5 && c.r + c.g + c.b < 2.5;
    }
  return inked;
}

void BM_SlowAvatar(benchmark::State& state) {
  installScreenServices();
  SlowServer server;
  auto& loop = platform::base::RunLoop::main();
  double callback = 0, longest = 0, peak = 0, called = 0, timedOut = 0;
  static int asked = 0;
  for (auto _ : state) {
    resetPeakMemory();
    const long resident = hesha::bench::residentKb();
    auto view = std::make_shared<platform::ui::ImageView>();
    view->setFrame({0, 0, 80, 60});
    // Shared: without a bound the callback may come after this case, as the server goes.
    struct Outcome {
      bool done = false;
      platform::net::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto start = Clock::now();
    Account::setImageWithURLRequest(server.address("slow" + std::to_string(asked++) + ".png"), view,
                                    [outcome](const std::string&, const platform::net::Error& e) {
                                      outcome->done = true;
                                      outcome->error = e;
                                    });
    const bool& done = outcome->done;
    const platform::net::Error& error = outcome->error;
    for (auto last = start; !done && msSince(start) < kSlowCapSeconds * 1000;) {
      loop.runUntilIdle();
      ::poll(nullptr, 0, 1);
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    callback = std::max(callback, msSince(start) / 1000);
    called = done;
    timedOut = done && error.code == platform::net::error_code::kTimedOut;
    peak = std::max(peak, double(hesha::bench::statusKb("VmHWM") - resident) / 1024.0);
  }
  state.counters["callback_s"] = callback;
  state.counters["called"] = called;
  state.counters["timed_out"] = timedOut;
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_SlowAvatar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageWithSlowPictures(benchmark::State& state) {
  const bool unsized = state.range(0) == 1;
  // The ten are black, on a page of nothing else: in once the page shows that much black.
  const int side = unsized ? 24 : 40;
  const int tenInk = SlowServer::kFast * side * side * 95 / 100;
  SlowServer server;
  auto& loop = platform::base::RunLoop::main();
  double others = 0, pageEnd = 0, longest = 0, peak = 0;
  for (auto _ : state) {
    platform::base::drainBackground();
    loop.runUntilIdle();
    resetPeakMemory();
    const long resident = hesha::bench::residentKb();
    auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
    auto end = std::make_shared<LoadEnd>();
    web->setDelegate(end);
    const auto start = Clock::now();
    web->loadRequest(server.address(unsized ? "unsized.html" : "page.html"));
    double othersIn = -1, looked = 0;
    for (auto last = start; !end->ended && msSince(start) < kSlowCapSeconds * 1000;) {
      loop.runUntilIdle();
      ::poll(nullptr, 0, 1);
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      // Looked at every 50 ms.
      if (othersIn < 0 && msSince(start) >= looked + 50) {
        looked = msSince(start);
        if (inkOf(*web) >= tenInk) othersIn = msSince(start) / 1000;
      }
    }
    // Shown only as the page ended: that is when they came in sight.
    if (othersIn < 0 && end->ended && inkOf(*web) >= tenInk) othersIn = msSince(start) / 1000;
    others = std::max(others, othersIn < 0 ? kSlowCapSeconds : othersIn);
    pageEnd = std::max(pageEnd, end->ended ? msSince(start) / 1000 : kSlowCapSeconds);
    peak = std::max(peak, double(hesha::bench::statusKb("VmHWM") - resident) / 1024.0);
    web.reset();
    platform::base::drainBackground();
    loop.runUntilIdle();
  }
  state.counters["others_s"] = others;
  state.counters["page_s"] = pageEnd;
  state.counters["longest_stall_ms"] = longest;
  state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_PageWithSlowPictures)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the drawing process after its program ----

constexpr char kDrawingApp[] = "--drawing-app";

// The program started again: with cores allowed, it has a picture of minutes
// drawn on a thread of its own, within a web page's bound, and once its
// drawing process draws writes that process's id; then it waits to be
// killed, or (how "exit") ends normally.
int drawingApp(const std::string& how) {
  rlimit core{RLIM_INFINITY, RLIM_INFINITY};
  if (::setrlimit(RLIMIT_CORE, &core) != 0) {
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
  }
  static std::atomic<bool> drawing{false};
  std::thread([] {
    platform::render::Image::DecodeBounds bounds;
    bounds.drawnSide = 1500;
    bounds.maxSeconds = WebPageView::kDecodeSeconds;
    bounds.claimPixels = [](std::size_t) { return drawing = true; };
    platform::render::Image::decode(hesha::test::blurredSvg(400), 1.0, bounds);
  }).detach();
  for (int i = 0; i < 6000 && !drawing; ++i) ::poll(nullptr, 0, 10);
  const auto drawers = hesha::bench::runningChildren();
  if (!drawing || drawers.empty()) return 1;
  std::printf("%d\n", drawers.front());
  std::fflush(stdout);
  if (how == "exit") return 0;
  char c = 0;
  return std::fread(&c, 1, 1, stdin) == 1 ? 0 : 2;
}

bool ended(int pid) {
  const std::string text = hesha::bench::procText("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

void BM_DrawerAfterApp(benchmark::State& state) {
  const int how = int(state.range(0));  // 0 killed, 1 ends, 2 its drawing process crashes
  double life = 0, cores = 0;
  for (auto _ : state) {
    const auto dir = std::filesystem::temp_directory_path() / ("hesha-drawer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int out[2];
    if (::pipe(out) != 0) state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    char program[] = "/proc/self/exe";
    std::string flag = kDrawingApp, mode = how == 1 ? "exit" : "wait";
    char* argv[] = {program, flag.data(), mode.data(), nullptr};
    pid_t app = 0;
    ::posix_spawn(&app, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) line += c;
    ::close(out[0]);
    const int drawer = line.empty() ? 0 : std::stoi(line);
    if (drawer <= 0) {
      state.SkipWithError("no drawing process");
      ::kill(app, SIGKILL);
      ::waitpid(app, nullptr, 0);
      continue;
    }
    if (how == 2) ::kill(drawer, SIGSEGV);
    if (how != 1) ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    const auto gone = Clock::now();
    while (!ended(drawer) && msSince(gone) < 30000) ::poll(nullptr, 0, 1);
    life = std::max(life, how == 2 ? 0 : msSince(gone));
    if (!ended(drawer)) ::kill(drawer, SIGKILL);
    // A core is written as the process ends: give it time to land.
    ::poll(nullptr, 0, 500);
    double bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename().string().rfind("core", 0) == 0) bytes += double(entry.file_size());
    cores = std::max(cores, bytes / (1 << 20));
    std::filesystem::remove_all(dir);
  }
  state.counters["life_ms"] = life;
  state.counters["core_mb"] = cores;
}
BENCHMARK(BM_DrawerAfterApp)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kDrawingApp) return drawingApp(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
