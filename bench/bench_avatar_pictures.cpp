// A share report's picture, as other users could post it, loaded into an
// 80 x 60 point view through the avatar and shared-picture path with the
// toolkit's screen services, served from loopback. The main loop is turned by
// hand as fast as it will go, from the load's start until its callback has
// run and the view's picture has been drawn once (its first draw).
//
// Figures, one run of each picture: longest_gap_ms, the longest gap between
// two turns of the main loop; peak_mb, this process's peak resident memory
// above what it held before the load (VmHWM, reset before each picture);
// child_peak_mb, the peak of any process that drew a picture for it, ended
// or still running (0 when none did); shown, 1 when a picture is in the
// view; reported_ok, 1 when the callback said it was.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/loopback_http.h"
#include "bench/proc_status.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "tests/platform/render/hostile_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

class PictureServer {
 public:
  PictureServer() {
    server_.Get(R"(/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      const auto& [type, bytes] = picture(req.matches[1]);
      res.set_content(bytes, type);
    });
    port_ = hesha::bench::startLoopbackServer(server_, thread_);
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::string address(const std::string& name, int n) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name + std::to_string(n);
  }

 private:
  const std::pair<std::string, std::string>& picture(const std::string& name) const {
    if (name.rfind("png", 0) == 0) return png_;
    if (name.rfind("large", 0) == 0) return large_;
    if (name.rfind("blurred", 0) == 0) return blurred_;
    return gif_;
  }
  const std::pair<std::string, std::string> png_{"image/png", hesha::test::hugePng()};
  const std::pair<std::string, std::string> large_{"image/svg+xml", hesha::test::largeSvg()};
  const std::pair<std::string, std::string> blurred_{"image/svg+xml", hesha::test::blurredSvg()};
  const std::pair<std::string, std::string> gif_{"image/gif", hesha::test::endlessGif()};
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

PictureServer& server() {
  static PictureServer s;
  return s;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double childPeakMb() { return double(hesha::bench::childrenPeakKb()) / 1024.0; }

void BM_AvatarPicture(benchmark::State& state, const char* name) {
  static bool installed = (installToolkitScreenServices(), true);
  (void)installed;
  auto& loop = platform::base::RunLoop::main();
  static int loads = 0;
  double longest = 0, peak = 0;
  bool shown = false, ok = false;
  for (auto _ : state) {
    const std::string address = server().address(name, loads++);
    auto view = std::make_shared<platform::ui::ImageView>();
    view->setFrame({0, 0, 80, 60});
    bool done = false;
    const long before = hesha::bench::residentKb();
    resetPeak();
    const auto start = Clock::now();
    Account::setImageWithURLRequest(address, view, [&](const std::string& result, const platform::net::Error&) {
      ok = result == "0";
      done = true;
    });
    bool drawn = false;
    for (auto last = start; !drawn;) {
      loop.runUntilIdle();
      if (done) {
        // The first draw of what the view shows.
        if (auto image = view->image()) benchmark::DoNotOptimize(image->data());
        drawn = true;
      }
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    shown = view->image() != nullptr;
    peak = std::max(peak, double(hesha::bench::statusKb("VmHWM") - before) / 1024.0);
  }
  state.counters["longest_gap_ms"] = longest;
  state.counters["peak_mb"] = peak;
  state.counters["child_peak_mb"] = childPeakMb();
  state.counters["shown"] = shown;
  state.counters["reported_ok"] = ok;
}
BENCHMARK_CAPTURE(BM_AvatarPicture, png_20000x20000, "png")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AvatarPicture, svg_8000x8000_one_rect, "large")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AvatarPicture, svg_60_blurred_rects, "blurred")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AvatarPicture, gif_60000_frames, "gif")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
