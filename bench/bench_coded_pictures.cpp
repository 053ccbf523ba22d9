// JPEG and PNG pictures from outside, which are read in this process, served
// from loopback while the main loop is turned by hand as fast as it will go;
// and BMPs and icons, decoded straight from their bytes.
//
// BM_ManyScanJpegAvatar/SIDE/COMPONENTS/TIGHT: a progressive JPEG of SIDE x
//   SIDE whose every coefficient comes in scans of its own (694 scans of grey,
//   2,080 of colour, a few bytes each), loaded into an 80 x 60 point view
//   through the avatar path (a bound of 2 s).
// BM_ManyScanJpegLeftPage/SIDE/COMPONENTS/TIGHT: a page of three such JPEGs
//   (as a share report shows them), left once their bytes are in.
// BM_PngPage/SIDE: a page of one PNG of SIDE x SIDE.
// BM_PngIconPage: a page of 64 PNG icons of 24 x 24, each its own address.
// BM_BitmapDecode/KIND/SIDE: a BMP or an icon decoded straight from its
//   bytes, as a picture from outside is on the pictures' queue: KIND 0 a BMP
//   of SIDE x SIDE at 24 bits a pixel, 1 the same run-length coded in one
//   colour, 2 an icon of a 16 x 16 picture and a SIDE x SIDE one (shown).
//   Its figure is the time a decode takes.
// BM_BitmapFilesDecode: every file named in HESHA_BENCH_PICTURES (paths
//   separated by ':', such as the machine's own BMPs and icons) decoded in
//   turn; its figure is the time all of them take. decoded: how many were
//   shown; pixel_sum: a sum over their pixels, to set two builds' pictures
//   side by side.
//
// Figures, the worst of the iterations:
//   end_ms            from the load's start to its callback, or to the page's end;
//   left_ms           from leaving the page until nothing of it runs any more;
//   longest_gap_ms    the longest gap between two turns of the main loop;
//   peak_mb           the peak resident memory above what the process held
//                     before the load (VmHWM, reset before each);
//   shown, reported_ok  the avatar shown, and its callback saying so;
//   bytes_kb          the picture's size.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_http.h"
#include "bench/proc_status.h"
#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"
#include "tests/platform/render/bitmap_pictures.h"
#include "tests/platform/render/coded_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMbOver(long residentKb) { return double(hesha::bench::statusKb("VmHWM") - residentKb) / 1024.0; }

// One picture at /p0, /p1, ... and a page of `count` of them at /page.html.
class PictureServer {
 public:
  PictureServer(std::string bytes, std::string type, int count, const std::string& attributes = "width=80 height=60")
      : bytes_(std::move(bytes)), count_(count) {
    std::string page = "<title>pictures</title><body><p>禾沙公交</p>";
    for (int i = 0; i < count; ++i) page += "<img src='p" + std::to_string(i) + "' " + attributes + ">";
    server_.Get("/page.html",
                [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    server_.Get(R"(/p\d+)", [this, type](const httplib::Request&, httplib::Response& res) {
      ++served_;
      res.set_content(bytes_, type);
    });
    port_ = hesha::bench::startLoopbackServer(server_, thread_);
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  int served() const { return served_.load(); }
  int count() const { return count_; }
  double kb() const { return double(bytes_.size()) / 1024.0; }

 private:
  std::string bytes_;
  int count_;
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> served_{0};
  int port_ = 0;
};

struct LoadEnd : WebPageViewDelegate {
  bool ended = false;
  void webViewDidFinishLoad(WebPageView&) override { ended = true; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) override { ended = true; }
};

// Of SIDE x SIDE, with COMPONENTS (1 grey, 3 colour), TIGHT: without the
// Huffman tables that repeat the one in force, so that it takes some 14 bytes
// a scan (694 scans of grey in some 10 KB, within one piece of a loader's).
std::string manyScanJpeg(const benchmark::State& state) {
  const std::string jpeg = hesha::test::jpegOf(int(state.range(0)), int(state.range(1)), true);
  return state.range(2) ? hesha::test::withoutRepeatedTables(jpeg) : jpeg;
}

void BM_ManyScanJpegAvatar(benchmark::State& state) {
  static bool installed = (installToolkitScreenServices(), true);
  (void)installed;
  PictureServer server(manyScanJpeg(state), "image/jpeg", 0);
  auto& loop = platform::base::RunLoop::main();
  static int loads = 0;
  double end = 0, longest = 0, peak = 0;
  bool shown = false, ok = false;
  for (auto _ : state) {
    auto view = std::make_shared<platform::ui::ImageView>();
    view->setFrame({0, 0, 80, 60});
    bool done = false;
    platform::base::drainBackground();
    loop.runUntilIdle();
    const long before = hesha::bench::residentKb();
    resetPeak();
    const auto start = Clock::now();
    Account::setImageWithURLRequest(server.address("p" + std::to_string(loads++)), view,
                                    [&](const std::string& result, const platform::net::Error&) {
                                      ok = result == "0";
                                      done = true;
                                    });
    for (auto last = start; !done;) {
      loop.runUntilIdle();
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    end = std::max(end, msSince(start));
    shown = view->image() != nullptr;
    peak = std::max(peak, peakMbOver(before));
  }
  state.counters["end_ms"] = end;
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
  state.counters["shown"] = shown;
  state.counters["reported_ok"] = ok;
  state.counters["bytes_kb"] = server.kb();
}
BENCHMARK(BM_ManyScanJpegAvatar)
    ->ArgsProduct({{1200, 1700}, {1, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The page loaded and, once its pictures' bytes are in, left: the time
// until its decodes have ended.
void BM_ManyScanJpegLeftPage(benchmark::State& state) {
  PictureServer server(manyScanJpeg(state), "image/jpeg", 3);
  auto& loop = platform::base::RunLoop::main();
  double left = 0, longest = 0, peak = 0;
  for (auto _ : state) {
    platform::base::drainBackground();
    loop.runUntilIdle();
    const long before = hesha::bench::residentKb();
    resetPeak();
    const int served = server.served();
    auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
    auto end = std::make_shared<LoadEnd>();
    web->setDelegate(end);
    web->loadRequest(server.address("page.html"));
    for (auto last = Clock::now();
         server.served() < served + server.count() || platform::net::requestsInFlightEverywhere() > 0;) {
      loop.runUntilIdle();
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    loop.runUntilIdle();
    const auto leaving = Clock::now();
    web.reset();
    platform::base::drainBackground();
    loop.runUntilIdle();
    left = std::max(left, msSince(leaving));
    peak = std::max(peak, peakMbOver(before));
  }
  state.counters["left_ms"] = left;
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
  state.counters["bytes_kb"] = server.kb();
}
BENCHMARK(BM_ManyScanJpegLeftPage)
    ->ArgsProduct({{2000, 2700}, {1, 3}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The worst of the loads; of several, the first (which sets up fonts and
// clients) is given apart as first_end_ms.
void reportPage(benchmark::State& state, const PictureServer& server) {
  auto& loop = platform::base::RunLoop::main();
  double end = 0, longest = 0, peak = 0, first = -1;
  for (auto _ : state) {
    platform::base::drainBackground();
    loop.runUntilIdle();
    const long before = hesha::bench::residentKb();
    resetPeak();
    auto web = platform::ui::makeView<WebPageView>({0, 0, 320, 504});
    auto done = std::make_shared<LoadEnd>();
    web->setDelegate(done);
    const auto start = Clock::now();
    web->loadRequest(server.address("page.html"));
    for (auto last = start; !done->ended;) {
      loop.runUntilIdle();
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    if (first < 0 && state.max_iterations > 1)
      first = msSince(start);
    else
      end = std::max(end, msSince(start));
    peak = std::max(peak, peakMbOver(before));
  }
  state.counters["end_ms"] = end;
  if (first >= 0) state.counters["first_end_ms"] = first;
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
  state.counters["bytes_kb"] = server.kb();
}
void BM_PngPage(benchmark::State& state) {
  reportPage(state, PictureServer(hesha::test::pngOf(int(state.range(0)), int(state.range(0))), "image/png", 1));
}
BENCHMARK(BM_PngPage)->Arg(2700)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngIconPage(benchmark::State& state) {
  reportPage(state, PictureServer(hesha::test::pngOf(24, 24, PNG_COLOR_TYPE_RGB_ALPHA), "image/png", 64,
                                  "width=24 height=24"));
}
BENCHMARK(BM_PngIconPage)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bounds under which a decode runs to its end even on a loaded machine or
// under a profiler: the figure is the whole decode's.
platform::render::Image::DecodeBounds wholeDecode() {
  platform::render::Image::DecodeBounds bounds;
  bounds.maxSeconds = 600;
  return bounds;
}

void BM_BitmapDecode(benchmark::State& state) {
  const int side = int(state.range(1));
  const std::string bytes = state.range(0) == 0   ? hesha::test::bmpOf(side, side)
                            : state.range(0) == 1 ? hesha::test::runLengthBmp(side, side)
                                                  : hesha::test::icoOf({16, side});
  bool shown = true;
  for (auto _ : state) {
    auto decoded = platform::render::Image::decode(bytes, 1.0, wholeDecode());
    shown = shown && decoded.image && decoded.image->pixelWidth() == side;
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["shown"] = shown;
  state.counters["bytes_kb"] = double(bytes.size()) / 1024.0;
}
BENCHMARK(BM_BitmapDecode)
    ->ArgsProduct({{0}, {100, 2048}})
    ->ArgsProduct({{1}, {2048}})
    ->ArgsProduct({{2}, {100, 256}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_BitmapFilesDecode(benchmark::State& state) {
  std::vector<std::string> files;
  const char* named = std::getenv("HESHA_BENCH_PICTURES");
  std::stringstream paths(named ? named : "");
  for (std::string path; std::getline(paths, path, ':');) {
    std::ifstream in(path, std::ios::binary);
    if (in) files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (files.empty()) {
    state.SkipWithError("HESHA_BENCH_PICTURES names no readable file");
    return;
  }
  int decoded = 0;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    decoded = 0;
    sum = 0;
    for (const auto& bytes : files) {
      const auto picture = platform::render::Image::decode(bytes, 1.0, wholeDecode());
      if (!picture.image) continue;
      ++decoded;
      const std::uint32_t* pixels = picture.image->data();
      for (std::size_t i = 0; i < std::size_t(picture.image->pixelWidth()) * picture.image->pixelHeight(); ++i)
        sum = (sum * 31 + pixels[i]) % (std::uint64_t(1) << 52);  // exact as a counter's double
    }
  }
  state.counters["files"] = double(files.size());
  state.counters["decoded"] = decoded;
  state.counters["pixel_sum"] = double(sum);
}
BENCHMARK(BM_BitmapFilesDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
