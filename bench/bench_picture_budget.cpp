// What drawing pictures from outside holds, the app and its drawing
// processes together, and what a picture leaves for the next. Run each case
// in a process of its own (--benchmark_filter) for its own peaks.
//
// BM_PagePictures/N: web pages of one <img width=1440 height=1440> SVG of
//   ten nested translucent groups, served from loopback, loaded in 320 x 504
//   web views while the main loop turns: 0 one page; 1 that page and 20
//   avatars (SVGs of 60 blurred rectangles into 80 x 60 point views) asked
//   for with it; 2 two such pages in two web views at once.
// BM_UnlaidAvatars: 20 avatars (an SVG of 750 x 1334 with a few shapes)
//   asked for into image views not laid out yet, which are given 80 x 60
//   points once every picture's bytes are in.
// BM_BlurredAt2000: the SVG of 60 blurred rectangles drawn at 2000 pixels a
//   side, with a minute for it.
// BM_TextAfterHugeText: an SVG of text drawn by a fresh drawing process, then
//   one of text too large for the font library, then the first again.
//
// Figures:
//   total_peak_mb  the largest sum of this process's resident memory and its
//                  drawing processes', looked at every 2 ms from the case's
//                  start to its end;
//   app_peak_mb    this process's own peak resident memory (VmHWM);
//   shown          pictures shown (pages: their SVGs; avatars: views with one);
//   decoded, no_room, refused, out_of_time
//                  1 for how the decode ended;
//   first_end, huge_end, third_end
//                  how the three text pictures ended (0 decoded, 1 refused,
//                  2 no room, 3 out of time);
//   third_differing_px
//                  pixels of the third that differ from the first's (-1: not drawn).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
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
#include "tests/platform/render/hostile_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;
using End = platform::render::Image::DecodeEnd;

std::string nestedGroups() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1440" height="1440">)";
  for (int i = 0; i < 10; ++i) svg += R"(<g opacity="0.9">)";
  svg += R"(<rect width="1440" height="1440" fill="#36c"/>)";
  for (int i = 0; i < 10; ++i) svg += "</g>";
  return svg + "</svg>";
}

std::string tallAvatar() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="750" height="1334">)"
         R"(<rect width="750" height="1334" fill="#eee"/><circle cx="375" cy="500" r="250" fill="#36c"/>)"
         R"(<rect x="125" y="850" width="500" height="300" rx="40" fill="#c63"/></svg>)";
}

class Server {
 public:
  Server() {
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>p</title><body><p>禾沙</p><img src='nested.svg' width=1440 height=1440></body>",
                      "text/html");
    });
    server_.Get("/nested.svg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(nested_, "image/svg+xml");
    });
    server_.Get(R"(/blurred/\d+)", [this](const httplib::Request&, httplib::Response& res) {
      ++served_;
      res.set_content(blurred_, "image/svg+xml");
    });
    server_.Get(R"(/tall/\d+)", [this](const httplib::Request&, httplib::Response& res) {
      ++served_;
      res.set_content(tall_, "image/svg+xml");
    });
    port_ = hesha::bench::startLoopbackServer(server_, thread_);
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int served() const { return served_.load(); }

 private:
  const std::string nested_ = nestedGroups(), blurred_ = hesha::test::blurredSvg(), tall_ = tallAvatar();
  httplib::Server server_;
  std::thread thread_;
  std::atomic<int> served_{0};
  int port_ = 0;
};

Server& server() {
  static Server s;
  return s;
}

// The largest sum of this process's resident memory and its children's,
// looked at every 2 ms while it is held.
class TotalPeak {
 public:
  TotalPeak() {
    thread_ = std::thread([this] {
      while (!done_) {
        long kb = hesha::bench::residentKb();
        for (int pid : hesha::bench::runningChildren()) {
          std::ifstream status("/proc/" + std::to_string(pid) + "/status");
          for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) kb += std::stol(line.substr(6));
        }
        peakKb_ = std::max(peakKb_.load(), kb);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~TotalPeak() { stop(); }
  double stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
    return double(peakKb_) / 1024.0;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peakKb_{0};
  std::thread thread_;
};

struct LoadEnd : WebPageViewDelegate {
  bool ended = false;
  void webViewDidFinishLoad(WebPageView&) override { ended = true; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error&) override { ended = true; }
};

void installScreens() {
  static bool installed = (installToolkitScreenServices(), true);
  (void)installed;
}

void settle() {
  platform::base::drainBackground();
  platform::base::RunLoop::main().runUntilIdle();
}

void BM_PagePictures(benchmark::State& state) {
  installScreens();
  const int which = int(state.range(0));
  auto& loop = platform::base::RunLoop::main();
  double total = 0;
  int shown = 0;
  for (auto _ : state) {
    settle();
    std::ofstream("/proc/self/clear_refs") << "5";
    TotalPeak peak;
    std::vector<std::shared_ptr<WebPageView>> webs;
    std::vector<std::shared_ptr<LoadEnd>> ends;
    for (int i = 0; i < (which == 2 ? 2 : 1); ++i) {
      webs.push_back(platform::ui::makeView<WebPageView>({0, 0, 320, 504}));
      ends.push_back(std::make_shared<LoadEnd>());
      webs.back()->setDelegate(ends.back());
    }
    std::vector<std::shared_ptr<platform::ui::ImageView>> avatars;
    int answered = 0;
    for (auto& web : webs) web->loadRequest(server().address("/page.html"));
    if (which == 1)
      for (int i = 0; i < 20; ++i) {
        avatars.push_back(std::make_shared<platform::ui::ImageView>());
        avatars.back()->setFrame({0, 0, 80, 60});
        static int n = 0;
        Account::setImageWithURLRequest(server().address("/blurred/" + std::to_string(n++)), avatars.back(),
                                        [&](const std::string&, const platform::net::Error&) { ++answered; });
      }
    const auto start = Clock::now();
    auto ended = [&] {
      return std::all_of(ends.begin(), ends.end(), [](auto& e) { return e->ended; }) &&
             answered == int(avatars.size());
    };
    while (!ended() && Clock::now() - start < std::chrono::seconds(60)) {
      loop.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    total = std::max(total, peak.stop());
    shown = 0;
    for (auto& web : webs) shown += web->picture(server().address("/nested.svg")) != nullptr;
    for (auto& a : avatars) shown += a->image() != nullptr;
    webs.clear();
    avatars.clear();
    settle();
  }
  state.counters["total_peak_mb"] = total;
  state.counters["app_peak_mb"] = double(hesha::bench::statusKb("VmHWM")) / 1024.0;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_PagePictures)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnlaidAvatars(benchmark::State& state) {
  installScreens();
  auto& loop = platform::base::RunLoop::main();
  double total = 0;
  int shown = 0;
  for (auto _ : state) {
    settle();
    std::ofstream("/proc/self/clear_refs") << "5";
    TotalPeak peak;
    std::vector<std::shared_ptr<platform::ui::ImageView>> views;
    int answered = 0;
    const int served = server().served();
    for (int i = 0; i < 20; ++i) {
      views.push_back(std::make_shared<platform::ui::ImageView>());
      static int n = 0;
      Account::setImageWithURLRequest(server().address("/tall/" + std::to_string(n++)), views.back(),
                                      [&](const std::string&, const platform::net::Error&) { ++answered; });
    }
    const auto start = Clock::now();
    while ((server().served() < served + 20 || platform::net::requestsInFlightEverywhere() > 0) &&
           Clock::now() - start < std::chrono::seconds(60)) {
      loop.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.runUntilIdle();
    for (auto& v : views) v->setFrame({0, 0, 80, 60});
    while (answered < 20 && Clock::now() - start < std::chrono::seconds(60)) {
      loop.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    total = std::max(total, peak.stop());
    shown = 0;
    for (auto& v : views) shown += v->image() != nullptr;
    views.clear();
    settle();
  }
  state.counters["total_peak_mb"] = total;
  state.counters["app_peak_mb"] = double(hesha::bench::statusKb("VmHWM")) / 1024.0;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_UnlaidAvatars)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurredAt2000(benchmark::State& state) {
  End end = End::Refused;
  for (auto _ : state) {
    platform::render::Image::DecodeBounds bounds;
    bounds.drawnSide = 2000;
    bounds.maxSeconds = 60;
    end = platform::render::Image::decode(hesha::test::blurredSvg(), 2.0, bounds).end;
  }
  state.counters["decoded"] = end == End::Decoded;
  state.counters["no_room"] = end == End::NoRoom;
  state.counters["refused"] = end == End::Refused;
  state.counters["out_of_time"] = end == End::OutOfTime;
}
BENCHMARK(BM_BlurredAt2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextAfterHugeText(benchmark::State& state) {
  platform::render::Image::DecodeBounds bounds;
  bounds.maxSeconds = 30;
  End ends[3] = {End::Refused, End::Refused, End::Refused};
  int differing = -1;
  for (auto _ : state) {
    const auto first = platform::render::Image::decode(hesha::test::textSvg(), 1.0, bounds);
    ends[0] = first.end;
    ends[1] = platform::render::Image::decode(hesha::test::hugeTextSvg(), 1.0, bounds).end;
    const auto third = platform::render::Image::decode(hesha::test::textSvg(), 1.0, bounds);
    ends[2] = third.end;
    differing = -1;
    if (first.image && third.image) {
      differing = 0;
      for (int i = 0; i < 120 * 30; ++i) differing += first.image->data()[i] != third.image->data()[i];
    }
  }
  state.counters["first_end"] = int(ends[0]);
  state.counters["huge_end"] = int(ends[1]);
  state.counters["third_end"] = int(ends[2]);
  state.counters["third_differing_px"] = differing;
}
BENCHMARK(BM_TextAfterHugeText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
