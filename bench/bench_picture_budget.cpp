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
// BM_BoxedPicture/N: a page whose one SVG (a poster-like picture of
//   gradients, curves and text) sits in a box of the picture's own size, in
//   a 320 x 504 web view: 0 a 1080 x 1920 poster, 1 a 1600 x 900 hero, 2 a
//   1920 x 1080 hero.
// BM_TwoPagesAtOnce: two such pages in two web views at once, each one SVG
//   of that kind in a 1440 x 900 box.
// BM_TwelveBoxes: a page of twelve such SVGs, each in an 800 x 800 box.
// BM_AvatarTwoSizes: an avatar (an SVG of that kind, 400 x 400) into a
//   30 x 30 point view, then the same address into a 150 x 150 point view.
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
//   drawn_width_px, drawn_height_px
//                  the pixels a boxed page's (first) picture was made at;
//   drawn_px       the avatar's width in pixels in the 150-point view;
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

// A picture as designers post them, of its own size: a gradient, a few
// hundred translucent curves and some lines of text; some tenths of a
// second of drawing at its size times two.
std::string artSvg(int width, int height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + w + R"(" height=")" + h + R"(">)" +
                    R"(<defs><linearGradient id="g" x2="1" y2="1"><stop offset="0" stop-color="#1a4c8b"/>)" +
                    R"(<stop offset="1" stop-color="#e8a13a"/></linearGradient></defs>)" + R"(<rect width=")" + w +
                    R"(" height=")" + h + R"svg(" fill="url(#g)"/>)svg";
  for (int i = 0; i < 400; ++i) {
    const int x = (i * 97) % width, y = (i * 53) % height, r = 40 + (i * 31) % 200;
    svg += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " c" + std::to_string(r) + " -" +
           std::to_string(r / 2) + " " + std::to_string(2 * r) + " " + std::to_string(r) + " " +
           std::to_string(r) + " " + std::to_string(2 * r) + " s-" + std::to_string(r) + " " + std::to_string(r) +
           " -" + std::to_string(2 * r) + " 0z\" fill=\"#" + "0123456789abcdef"[i % 16] + "6" +
           "0123456789abcdef"[(i * 7) % 16] + "\" fill-opacity=\"0.5\" stroke=\"#fff\" stroke-width=\"3\"/>";
  }
  for (int i = 0; i < 6; ++i)
    svg += "<text x=\"40\" y=\"" + std::to_string((i + 1) * height / 7) + "\" font-size=\"" +
           std::to_string(height / 16) + "\" fill=\"#fff\">禾沙 YueCheng 2026</text>";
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
    // /boxed/W/H/N.html: a page of N pictures art/W/H/I.svg, each in a W x H box.
    server_.Get(R"(/boxed/(\d+)/(\d+)/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
      const std::string w = req.matches[1], h = req.matches[2];
      std::string page = "<title>p</title><body><p>禾沙</p>";
      for (int i = 0; i < std::stoi(req.matches[3]); ++i)
        page += "<img src='/art/" + w + "/" + h + "/" + std::to_string(i) + ".svg' width=" + w + " height=" + h + ">";
      res.set_content(page + "</body>", "text/html");
    });
    server_.Get(R"(/art/(\d+)/(\d+)/\d+\.svg)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(artSvg(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/svg+xml");
    });
    server_.Get(R"(/face/\d+)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(face_, "image/svg+xml");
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
  const std::string face_ = artSvg(400, 400);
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

// Loads the page at each address in a 320 x 504 web view of its own, all
// at once, and turns the main loop until every load has ended (a minute at
// most); the peak of the app and its drawing processes meanwhile, in MB.
double loadPages(const std::vector<std::string>& addresses, std::vector<std::shared_ptr<WebPageView>>& webs) {
  auto& loop = platform::base::RunLoop::main();
  settle();
  std::ofstream("/proc/self/clear_refs") << "5";
  TotalPeak peak;
  std::vector<std::shared_ptr<LoadEnd>> ends;
  for (const auto& address : addresses) {
    webs.push_back(platform::ui::makeView<WebPageView>({0, 0, 320, 504}));
    ends.push_back(std::make_shared<LoadEnd>());
    webs.back()->setDelegate(ends.back());
    webs.back()->loadRequest(address);
  }
  const auto start = Clock::now();
  while (!std::all_of(ends.begin(), ends.end(), [](auto& e) { return e->ended; }) &&
         Clock::now() - start < std::chrono::seconds(60)) {
    loop.runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return peak.stop();
}

// Of the pages /boxed/W/H/N.html in the web views: how many of their pictures came.
int picturesShown(const std::vector<std::shared_ptr<WebPageView>>& webs, int width, int height, int count) {
  int shown = 0;
  for (auto& web : webs)
    for (int i = 0; i < count; ++i)
      shown += web->picture(server().address("/art/" + std::to_string(width) + "/" + std::to_string(height) + "/" +
                                             std::to_string(i) + ".svg")) != nullptr;
  return shown;
}

// The figures every case of pictures shown gives.
void pageFigures(benchmark::State& state, double total, int shown) {
  state.counters["total_peak_mb"] = total;
  state.counters["app_peak_mb"] = double(hesha::bench::statusKb("VmHWM")) / 1024.0;
  state.counters["shown"] = shown;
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
  pageFigures(state, total, shown);
}
BENCHMARK(BM_PagePictures)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page /boxed/W/H/N.html in `pages` web views at once: the peak, the
// pictures shown, and the pixels the first page's first picture was made at.
void boxedPages(benchmark::State& state, int width, int height, int count, int pages) {
  installScreens();
  const std::string size = std::to_string(width) + "/" + std::to_string(height);
  const auto page = server().address("/boxed/" + size + "/" + std::to_string(count) + ".html");
  double total = 0;
  int shown = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<WebPageView>> webs;
    total = std::max(total, loadPages(std::vector<std::string>(pages, page), webs));
    shown = picturesShown(webs, width, height, count);
    const auto picture = webs[0]->picture(server().address("/art/" + size + "/0.svg"));
    state.counters["drawn_width_px"] = picture ? picture->pixelWidth() : 0;
    state.counters["drawn_height_px"] = picture ? picture->pixelHeight() : 0;
    webs.clear();
    settle();
  }
  pageFigures(state, total, shown);
}

void BM_BoxedPicture(benchmark::State& state) {
  const int sizes[][2] = {{1080, 1920}, {1600, 900}, {1920, 1080}};
  boxedPages(state, sizes[state.range(0)][0], sizes[state.range(0)][1], 1, 1);
}
BENCHMARK(BM_BoxedPicture)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoPagesAtOnce(benchmark::State& state) { boxedPages(state, 1440, 900, 1, 2); }
BENCHMARK(BM_TwoPagesAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwelveBoxes(benchmark::State& state) { boxedPages(state, 800, 800, 12, 1); }
BENCHMARK(BM_TwelveBoxes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AvatarTwoSizes(benchmark::State& state) {
  installScreens();
  auto& loop = platform::base::RunLoop::main();
  double total = 0;
  int shown = 0, drawn = 0;
  for (auto _ : state) {
    settle();
    std::ofstream("/proc/self/clear_refs") << "5";
    TotalPeak peak;
    static int n = 0;
    const auto address = server().address("/face/" + std::to_string(n++));
    std::vector<std::shared_ptr<platform::ui::ImageView>> views;
    int answered = 0;
    for (double side : {30.0, 150.0}) {
      views.push_back(std::make_shared<platform::ui::ImageView>());
      views.back()->setFrame({0, 0, side, side});
      Account::setImageWithURLRequest(address, views.back(),
                                      [&](const std::string&, const platform::net::Error&) { ++answered; });
      const auto start = Clock::now();
      while (answered < int(views.size()) && Clock::now() - start < std::chrono::seconds(60)) {
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    total = std::max(total, peak.stop());
    shown = 0;
    for (auto& v : views) shown += v->image() != nullptr;
    drawn = views[1]->image() ? views[1]->image()->pixelWidth() : 0;
    views.clear();
    settle();
  }
  pageFigures(state, total, shown);
  state.counters["drawn_px"] = drawn;
}
BENCHMARK(BM_AvatarTwoSizes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  pageFigures(state, total, shown);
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
