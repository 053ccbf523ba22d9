// Each map screen opened from its opener as a user's finger opens it, in the
// headless app with its in-process city server, timed as the window shows
// it: from the tap to the last frame whose pixels change. Frames are drawn
// on 60 Hz ticks of the wall clock, as the window draws them, and the app
// runs on the wall clock while a screen opens (the tour that leads to each
// opener runs on its virtual one), so the screen's loading, the push slide,
// the map's own animations, the tiles drawn in the background and the
// server's replies all take the time they take in the window.
//
// Beside each total: the push slide's own part (the toolkit's transition,
// which a tap that pushes a screen always costs), and where the time went:
// the last reply, the last tile back, how many tiles were drawn and their
// time on the drawing thread, the frames drawn and their time on the main
// thread. The nearest public bicycle station's pin blinks for as long as the
// screen shows (its screen asks for it); its frames count as settled once
// nothing but that pin changes.
//
// Run it on one or two cores, as a phone has few:
//   taskset -c 2,3 build/release/bench/bench_map_settle
// HESHA_SETTLE_TRACE=1 prints each opening's frames; HESHA_SETTLE_PICTURES=DIR keeps
// each opening's last frame there, HESHA_SETTLE_ALL_FRAMES=DIR every changed frame.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/map/map_view.h"
#include "platform/map/tile_source.h"
#include "platform/net/http_client.h"
#include "platform/render/image.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/button.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "simulator/headless_tour.h"
#include "simulator/sim_app.h"
#include "simulator/tour/app_steps.h"
#include "simulator/tour/intercity_steps.h"
#include "simulator/tour/map_steps.h"
#include "simulator/tour/trip_steps.h"
#include "simulator/tour_driver.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/bus/BusRootViewController.h"
#include "src/bus/BusSearchPage.h"
#include "src/intercity/TravelResultViewController.h"
#include "src/map/BusinMap.h"
#include "src/map/CommonMapViewController.h"
#include "src/trip/PlanDetailsViewController.h"
#include "src/trip/TravelPlanningRootViewController.h"

namespace {

namespace fs = std::filesystem;
using hesha::sim::TourDriver;
using hesha::sim::as;
using platform::ui::localized;
using Clock = std::chrono::steady_clock;

constexpr double kFrame = 1.0 / 60;
// A screen has settled once no frame has changed for this long and nothing is out.
constexpr double kQuiet = 1.5;
// A screen still changing after this long never settles.
constexpr double kCap = 8;
// Openings of each screen; the table gives the median.
constexpr int kRuns = 3;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What the app's tile source drew: tiles and the drawing thread's time.
struct TileCounts {
  std::atomic<int> tiles{0};
  std::atomic<long long> micros{0};
};

// The app's tile source, counting what it (and each map's traffic copy of it) draws.
class CountingTiles : public platform::map::TileSource {
 public:
  CountingTiles(std::shared_ptr<platform::map::TileSource> inner, std::shared_ptr<TileCounts> counts)
      : inner_(std::move(inner)), counts_(std::move(counts)) {}
  std::shared_ptr<platform::render::Image> drawTile(platform::map::TileKey key, double scale) override {
    auto start = Clock::now();
    auto image = inner_->drawTile(key, scale);
    count(start);
    return image;
  }
  std::shared_ptr<platform::render::Image> drawTileInto(platform::map::TileKey key,
                                                        std::shared_ptr<platform::render::Image> into) override {
    auto start = Clock::now();
    auto image = inner_->drawTileInto(key, std::move(into));
    count(start);
    return image;
  }
  std::shared_ptr<platform::map::TileSource> withTraffic(std::vector<platform::map::TrafficRoad> roads) override {
    auto copy = inner_->withTraffic(std::move(roads));
    return copy ? std::make_shared<CountingTiles>(std::move(copy), counts_) : nullptr;
  }
  void reload() override { inner_->reload(); }

 private:
  void count(Clock::time_point start) {
    ++counts_->tiles;
    counts_->micros += std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  }
  std::shared_ptr<platform::map::TileSource> inner_;
  std::shared_ptr<TileCounts> counts_;
};

// The wall clock, read on from where the tour's virtual clock stands: while a
// screen opens the app's timers, animations and dates follow real time, as in
// the window, so work done inside the tap (the screen's loading) delays the
// slide as it does there.
class WallClock : public platform::base::Clock {
 public:
  WallClock(double from, std::chrono::system_clock::time_point wallFrom)
      : from_(from), wallFrom_(wallFrom), start_(Clock::now()) {}
  double now() const override { return from_ + since(start_); }
  std::chrono::system_clock::time_point wallNow() const override {
    return wallFrom_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - start_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  double from_;
  std::chrono::system_clock::time_point wallFrom_;
  Clock::time_point start_;
};

// One opening of a screen, in seconds from the tap.
struct Opening {
  bool settled = false;
  double total = 0;       // the last frame whose pixels changed, but for the blink and a message's own life
  double lastChange = 0;  // the last frame whose pixels changed at all
  double animation = 0;  // the end of the push slide (0: the tap pushed nothing)
  double lastReply = 0;  // the last frame with a request out
  double lastTile = 0;   // the last frame with a tile being drawn
  int tiles = 0;
  double tileSeconds = 0;
  int frames = 0;
  double frameSeconds = 0;
  std::string shown;  // the screen in front at the end
};

// ---- the app and the finger ----

struct App {
  TourDriver tour{fs::temp_directory_path() / "hesha-bench-settle-out"};
  std::unique_ptr<hesha::sim::SimApp> app;
  std::shared_ptr<TileCounts> tiles = std::make_shared<TileCounts>();
  bool ready = false;

  App() {
    hesha::sim::SimOptions options;
    options.resources = HESHA_RESOURCES_DIR;
    app = std::make_unique<hesha::sim::SimApp>(options);
    if (!app->start() || !tour.begin(*app)) return;
    platform::map::MapView::setDefaultTileSource(
        std::make_shared<CountingTiles>(platform::map::MapView::defaultTileSource(), tiles));
    tour.settle(1.5);
    // The guide, the home, and the sample user logged in (parking, the common addresses).
    ready = playUntil("201-guide", "203-left-menu") && playUntil("207-login", "208-register") &&
            hesha::sim::tour::logIn(tour);
    tour.toHome();
    if (!ready) std::fprintf(stderr, "bench: the app did not reach its home with the user logged in\n");
  }

  // Plays the tour's steps from `first` up to, not including, `stop` (its unnamed steps too).
  bool playUntil(const std::string& first, const std::string& stop) {
    const auto& steps = hesha::sim::HeadlessTour::steps();
    auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.shot == first; });
    if (it == steps.end()) {
      std::fprintf(stderr, "bench: the tour has no step %s\n", first.c_str());
      return false;
    }
    for (; it != steps.end() && it->shot != stop; ++it) {
      if (it->fromHome) tour.toHome();
      if (!it->go(tour)) {
        std::fprintf(stderr, "bench: the tour's step %s did not reach its screen\n", it->shot.c_str());
        return false;
      }
      tour.settle(1);
      tour.answerAlerts();
    }
    return true;
  }

  // The home grid's tile with the title, scrolled into view first when it
  // lies below; tapped where nothing covers it (a hint bubble may lie over
  // its middle).
  bool tapTile(const std::string& titleKey) {
    const auto title = localized(titleKey);
    auto isTile = [&title](const platform::ui::View& v) {
      if (v.className() != "HomeGridCell") return false;
      std::vector<std::shared_ptr<platform::ui::View>> labels;
      for (const auto& sub : v.subviews())
        hesha::sim::collect(
            sub,
            [&title](const platform::ui::View& w) {
              auto* label = dynamic_cast<const platform::ui::Label*>(&w);
              return label && label->text() == title;
            },
            labels);
      return !labels.empty();
    };
    auto window = tour.window();
    std::vector<std::shared_ptr<platform::ui::View>> cells;
    hesha::sim::collect(window, isTile, cells);
    if (cells.empty()) {
      std::fprintf(stderr, "bench: the home has no tile \"%s\"\n", title.c_str());
      return false;
    }
    auto cell = cells.back();
    // Scrolled without animation and without letting time pass: the opening is timed from here.
    const auto before = cell->convert(cell->bounds(), window.get());
    if (before.minY() < 0 || before.maxY() > window->bounds().maxY())
      for (auto v = cell->superview(); v; v = v->superview())
        if (auto grid = std::dynamic_pointer_cast<platform::ui::ScrollView>(v)) {
          grid->scrollRectToVisible(cell->convert(cell->bounds(), grid.get()), false);
          window->layoutIfNeeded();
          break;
        }
    const auto box = cell->convert(cell->bounds(), window.get());
    for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.8, 0.5}, {0.8, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.2, 0.2}}) {
      platform::base::Point p{box.x() + box.width() * fx, box.y() + box.height() * fy};
      auto hit = window->hitTest(p);
      if (hit && (hit == cell || hit->isDescendantOf(cell.get()))) {
        tour.finger().tap(p);
        return true;
      }
    }
    std::fprintf(stderr, "bench: the tile \"%s\" is covered\n", title.c_str());
    return false;
  }
};

App& app() {
  static App* a = new App();  // lives for the whole run
  return *a;
}

// ---- the eye ----

void mapViews(const std::shared_ptr<platform::ui::View>& view,
              std::vector<std::shared_ptr<platform::map::MapView>>& out) {
  if (!view) return;
  if (auto map = std::dynamic_pointer_cast<platform::map::MapView>(view)) out.push_back(map);
  for (const auto& sub : view->subviews()) mapViews(sub, out);
}

size_t pendingTiles(const std::shared_ptr<platform::ui::Window>& window) {
  std::vector<std::shared_ptr<platform::map::MapView>> maps;
  mapViews(window, maps);
  size_t n = 0;
  for (const auto& m : maps) n += m->pendingTileCount();
  return n;
}

// The window rects of the views that blink for as long as they show (the
// nearest bicycle station's pin): their changes are not the screen settling.
void blinking(const platform::ui::View& view, const platform::ui::View& window, std::vector<platform::base::Rect>& out) {
  for (const auto& key : view.animationKeys())
    if (key == "opacity") out.push_back(view.convert(view.bounds(), &window));
  for (const auto& sub : view.subviews()) blinking(*sub, window, out);
}

// A short text message seen during an opening: where its box lies and when it first showed.
struct Toast {
  platform::base::Rect box;
  double since = 0;
};

// Notes the text messages that show now (the one-second toasts).
void noteToasts(const std::shared_ptr<platform::ui::View>& view, const platform::ui::View& window, double at,
                std::vector<Toast>& seen) {
  if (!view || view->isHidden()) return;
  if (auto hud = std::dynamic_pointer_cast<platform::ui::ProgressHUD>(view);
      hud && hud->mode() == platform::ui::ProgressHUDMode::Text && hud->isShowing()) {
    const auto box = hud->convert(hud->boxFrame(), &window);
    auto same = [&box](const Toast& t) {
      return std::abs(t.box.x() - box.x()) < 0.5 && std::abs(t.box.y() - box.y()) < 0.5 &&
             std::abs(t.box.width() - box.width()) < 0.5 && std::abs(t.box.height() - box.height()) < 0.5;
    };
    if (std::none_of(seen.begin(), seen.end(), same))
      seen.push_back({box, at});
  }
  for (const auto& sub : view->subviews()) noteToasts(sub, window, at, seen);
}

// Whether any pixel outside the masks differs.
bool changed(const platform::render::Image& a, const platform::render::Image& b,
             const std::vector<platform::base::Rect>& masks) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return true;
  const double scale = a.scale();
  for (int y = 0; y < a.pixelHeight(); ++y) {
    const std::uint32_t* ra = a.data() + size_t(y) * size_t(a.pixelWidth());
    const std::uint32_t* rb = b.data() + size_t(y) * size_t(b.pixelWidth());
    if (std::memcmp(ra, rb, size_t(a.pixelWidth()) * 4) == 0) continue;
    for (int x = 0; x < a.pixelWidth(); ++x) {
      if (ra[x] == rb[x]) continue;
      platform::base::Point p{(x + 0.5) / scale, (y + 0.5) / scale};
      bool masked = std::any_of(masks.begin(), masks.end(), [&p](const auto& r) { return r.contains(p); });
      if (!masked) return true;
    }
  }
  return false;
}

// Lets the app's clock run ahead until nothing is out, nothing slides and no
// tile is pending, so that an opening starts from a still screen.
void quieten(App& a) {
  auto& t = a.tour;
  for (int round = 0; round < 40; ++round) {
    t.settle(0.25);
    std::vector<std::shared_ptr<platform::map::MapView>> maps;
    mapViews(t.window(), maps);
    for (const auto& m : maps) m->waitForTiles();
    auto nav = t.mainNav();
    if (platform::net::requestsInFlightEverywhere() == 0 && pendingTiles(t.window()) == 0 &&
        !(nav && nav->isInTransition()))
      return;
  }
}

// Whether a navigation controller under the screen slides (a tab's own navigation too).
bool sliding(const std::shared_ptr<platform::ui::ViewController>& screen) {
  if (!screen) return false;
  if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(screen); nav && nav->isInTransition())
    return true;
  for (const auto& child : screen->childViewControllers())
    if (sliding(child)) return true;
  return sliding(screen->presentedViewController());
}

bool trace() {
  static const bool on = std::getenv("HESHA_SETTLE_TRACE") != nullptr;
  return on;
}

// Where every changed frame is kept (HESHA_SETTLE_ALL_FRAMES); null: nowhere.
const char* allFramesDir() {
  static const char* dir = std::getenv("HESHA_SETTLE_ALL_FRAMES");
  return dir;
}

// Taps (tap() is the finger) and draws frames on the wall clock's 60 Hz ticks
// until the screen has settled or the cap has passed.
Opening measure(App& a, const std::function<bool()>& tap) {
  auto& t = a.tour;
  auto window = t.window();
  auto* tourClock = dynamic_cast<platform::base::VirtualClock*>(&platform::base::clock());
  auto& loop = platform::base::RunLoop::main();
  Opening o;
  if (!tourClock) return o;
  auto previous = platform::ui::snapshot(*window, 2);
  const int tiles0 = a.tiles->tiles;
  const long long micros0 = a.tiles->micros;
  // Kept for good: other threads may still hold it when the tour's clock is back.
  static std::vector<std::shared_ptr<WallClock>> wallClocks;
  auto wall = std::make_shared<WallClock>(tourClock->now(), tourClock->wallNow());
  wallClocks.push_back(wall);
  auto tourClockHeld = platform::base::setClock(wall);
  // The tour's clock takes over again where the wall clock has got to.
  struct GiveBack {
    std::shared_ptr<platform::base::Clock> tour;
    std::shared_ptr<WallClock> wall;
    ~GiveBack() {
      auto* virtualClock = static_cast<platform::base::VirtualClock*>(tour.get());
      virtualClock->set(wall->now());
      virtualClock->setWall(wall->wallNow());
      platform::base::setClock(tour);
    }
  } giveBack{tourClockHeld, wall};
  const auto start = Clock::now();
  if (!tap()) {
    o.shown = "(the tap found nothing)";
    return o;
  }
  bool slid = false;
  std::vector<Toast> toasts;
  for (int frame = 1;; ++frame) {
    const auto tick = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame * kFrame));
    if (Clock::now() < tick) std::this_thread::sleep_until(tick);
    const auto workStart = Clock::now();
    loop.runUntilIdle();
    const double worked = since(workStart);
    const bool out = platform::net::requestsInFlightEverywhere() > 0;
    const size_t pending = pendingTiles(window);
    const bool slides = sliding(window->rootViewController());
    const auto drawStart = Clock::now();
    auto image = platform::ui::snapshot(*window, 2);
    const double drawn = since(drawStart);
    const double at = since(start);
    ++o.frames;
    o.frameSeconds += drawn;
    // The blinking pin and the one-second messages once they have faded in
    // change by the clock, not by the screen's work: those changes alone do not count.
    std::vector<platform::base::Rect> masks;
    blinking(*window, *window, masks);
    noteToasts(window, *window, at, toasts);
    for (const auto& toast : toasts)
      if (at - toast.since >= platform::ui::ProgressHUD::kFadeDuration) masks.push_back(toast.box);
    const bool change = changed(*previous, *image, masks);
    if (change) o.total = at;
    if (change || (!masks.empty() && changed(*previous, *image, {}))) o.lastChange = at;
    if (change && allFramesDir())
      image->writePng(fs::path(allFramesDir()) / fmt::format("frame-{:05.0f}.png", at * 1e3));
    if (slides) slid = true;
    if (!slides && slid && o.animation == 0) o.animation = at;
    if (out) o.lastReply = at;
    if (pending) o.lastTile = at;
    if (trace())
      std::fprintf(stderr, "  %6.3f s %s%s%s tiles pending %zu, main loop %.1f ms, frame %.1f ms\n", at,
                   change ? "changed " : "", slides ? "sliding " : "", out ? "request out " : "", pending,
                   worked * 1e3, drawn * 1e3);
    previous = std::move(image);
    if (at - o.total >= kQuiet && !out && pending == 0 && !slides) {
      o.settled = true;
      break;
    }
    if (at > kCap) break;
  }
  o.tiles = a.tiles->tiles - tiles0;
  o.tileSeconds = double(a.tiles->micros - micros0) / 1e6;
  // An alert over the screen leaves the navigation's top as what is in front.
  auto front = t.frontScreen();
  if (!front && t.mainNav()) front = t.mainNav()->topViewController();
  o.shown = front ? front->className() : "(nothing)";
  if (const char* dir = std::getenv("HESHA_SETTLE_PICTURES")) {
    static int n = 0;
    previous->writePng(fs::path(dir) / ("settle-" + std::to_string(++n) + "-" + o.shown + ".png"));
  }
  return o;
}

// ---- the screens and their openers ----

// The screen's back item, once whatever stands over it has been answered (a
// toast over the middle hides the screen from the eye for a moment).
bool back(App& a) {
  for (int tries = 0; tries < 3; ++tries) {
    a.tour.answerAlerts();
    if (a.tour.goBack()) return true;
    a.tour.settle(1.5);
  }
  return false;
}

struct Case {
  const char* name;
  const char* screen;                  // the class that must be in front once it has opened
  std::function<bool(App&)> opener;    // to the opener, from wherever the last case left the app
  std::function<bool(App&)> tap;       // the finger's tap that opens the screen
  std::function<bool(App&)> back = {};  // back to the opener (default: the back item)
};

bool fromHome(App& a) {
  auto& t = a.tour;
  t.toHome();
  hesha::sim::tour::dismissStripHelp(t);
  return t.atHome();
}

// A toast over the middle of the screen hides it from the eye for a moment.
bool frontIs(App& a, const std::string& screenClass) {
  return a.tour.settleUntil(
      [&] {
        auto front = a.tour.frontScreen();
        return front && front->className() == screenClass;
      },
      2);
}

// The trip start page with the tour's trip filled in, on one of its tabs.
bool tripPage(App& a) {
  if (frontIs(a, TravelPlanningRootViewController::kClassName)) return true;
  if (!fromHome(a) || !hesha::sim::tour::openTripStart(a.tour)) return false;
  a.tour.settle(1.5);
  return a.playUntil("502-trip-hits", "510-plan-list");
}

bool tripPageOnTab(App& a, size_t tab) {
  if (!tripPage(a)) return false;
  auto page = as<TravelPlanningRootViewController>(a.tour.frontScreen());
  return page && page->tabs()->buttons().size() > tab && a.tour.tap(page->tabs()->buttons()[tab]);
}

// The details of the tour's plan.
bool planDetails(App& a) {
  if (frontIs(a, "PlanDetailsViewController")) return true;
  auto page = tripPageOnTab(a, 0);
  return page && a.playUntil("510-plan-list", "512-walk-map");
}

bool pushByCode(App& a, std::shared_ptr<platform::ui::ViewController> screen) {
  auto nav = a.tour.mainNav();
  if (!nav || !screen) return false;
  nav->pushViewController(std::move(screen), true);
  return true;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"congestion map (路况)", "CongestionStateViewController", fromHome,
       [](App& a) { return a.tapTile("Traffic Warning"); }},
      {"Around Me (周边)", "ConvenienceViewController", fromHome, [](App& a) { return a.tapTile("Around Me"); }},
      {"service stations", "DriversTrainingViewController", fromHome,
       [](App& a) { return a.tapTile("Service Station"); }},
      {"parking", "ParkingViewController", fromHome, [](App& a) { return a.tapTile("Parking"); }},
      {"taxi points", "BestTrickCarViewController", fromHome, [](App& a) { return a.tapTile("Taxi"); },
       back},
      {"bicycle map", "PublicBicycleViewController", fromHome, [](App& a) { return a.tapTile("Bicycle"); }},
      {"trip start page (form)", TravelPlanningRootViewController::kClassName, fromHome,
       [](App& a) { return a.tapTile("Journey Plan"); }},
      {"plan list", "PlaningListViewController", [](App& a) { return tripPageOnTab(a, 0); },
       [](App& a) { return a.tour.tap(std::shared_ptr<platform::ui::View>(a.tour.button("Search"))); }},
      {"plan map", BusinMap::kClassName, planDetails, [](App& a) { return a.tour.tapText(localized("Map")); }},
      {"walk-leg map", "WalkMapViewController", planDetails,
       [](App& a) {
         auto details = as<PlanDetailsViewController>(a.tour.frontScreen());
         auto cell = details ? details->table()->cellForRowAtIndexPath(platform::ui::IndexPath{1, 1}) : nullptr;
         return cell && a.tour.tap(cell);
       }},
      {"drive plan", "ByCarDetailViewController", [](App& a) { return tripPageOnTab(a, 1); },
       [](App& a) { return a.tour.tap(std::shared_ptr<platform::ui::View>(a.tour.button("Search"))); }},
      {"bus line map", BusinMap::kClassName,
       [](App& a) {
         if (frontIs(a, "RealBusTimeViewController")) return true;
         bool ok = a.playUntil("401-bus-lines", "404-bus-line-map");
         a.tour.answerAlerts();
         return ok;
       },
       [](App& a) { return a.tour.tapText("线路地图"); }},
      {"bus transfer form (tab)", "BTransferViewController",
       [](App& a) {
         if (frontIs(a, "BLineViewController")) return true;
         return fromHome(a) && a.tapTile("Bus") && a.tour.shows("BLineViewController");
       },
       [](App& a) {
         auto nav = a.tour.mainNav();
         auto home = nav ? as<BusRootViewController>(nav->topViewController()) : nullptr;
         return home && home->tabBar() && home->tabBar()->tabBar()->buttons().size() > 2 &&
                a.tour.tap(home->tabBar()->tabBar()->buttons()[2]);
       },
       [](App& a) {
         auto nav = a.tour.mainNav();
         auto home = nav ? as<BusRootViewController>(nav->topViewController()) : nullptr;
         return home && a.tour.tap(home->tabBar()->tabBar()->buttons()[0]);
       }},
      {"train list", "TrainSearhResultViewController",
       [](App& a) {
         auto& t = a.tour;
         if (frontIs(a, "TrainEnquiryViewController")) return true;
         return fromHome(a) && a.tapTile("Train") && t.shows("TrainEnquiryViewController") &&
                hesha::sim::tour::pickTrainCities(t);
       },
       [](App& a) { return a.tour.tap(std::shared_ptr<platform::ui::View>(a.tour.button("Search"))); }},
      {"intercity results (pushed)", TravelResultViewController::kClassName, fromHome,
       [](App& a) {
         auto screen = ScreenRegistry::shared().create(TravelResultTarget::kClassName);
         auto target = std::dynamic_pointer_cast<TravelResultTarget>(screen);
         if (!target) return false;
         target->setStartCity("禾沙市");
         target->setEndCity("上海市");
         return pushByCode(a, screen);
       }},
      {"address picker (pushed)", CommonMapViewController::kClassName, fromHome,
       [](App& a) { return pushByCode(a, hesha::sim::tour::addressPickerScreen()); }},
      {"show in map, a line (pushed)", BusinMap::kClassName, fromHome,
       [](App& a) { return pushByCode(a, hesha::sim::tour::lineInMapScreen()); }},
      {"offline maps", "OfflineMapViewController",
       [](App& a) { return fromHome(a) && a.tour.openMenu(TourDriver::Side::Right); },
       [](App& a) { return a.tour.tapText(localized("Offline Maps")); }},
      {"parcel web page", "ExpressWebViewController", fromHome, [](App& a) { return a.tapTile("Parcel"); }},
  };
  return table;
}

std::map<std::string, std::vector<Opening>>& results() {
  static std::map<std::string, std::vector<Opening>> r;
  return r;
}

void BM_Open(benchmark::State& state, const Case* c) {
  auto& a = app();
  if (!a.ready) {
    state.SkipWithError("the app did not start");
    return;
  }
  auto& runs = results()[c->name];
  for (auto _ : state) {
    if (!c->opener(a)) {
      state.SkipWithError("the opener was not reached");
      return;
    }
    quieten(a);
    Opening o = measure(a, [&] { return c->tap(a); });
    if (trace()) std::fprintf(stderr, "%s: %s\n", c->name, o.shown.c_str());
    if (o.shown != c->screen) {
      std::fprintf(stderr, "bench: %s: %s is in front, not %s\n", c->name, o.shown.c_str(), c->screen);
      state.SkipWithError("the screen did not open");
      return;
    }
    state.SetIterationTime(o.settled ? o.total : kCap);
    runs.push_back(o);
    quieten(a);
    if (!(c->back ? c->back(a) : back(a))) {
      state.SkipWithError("no way back to the opener");
      return;
    }
  }
  const Opening& last = runs.back();
  state.counters["animation_ms"] = last.animation * 1e3;
  state.counters["tiles"] = last.tiles;
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void printTable() {
  std::printf(
      "\nEach screen opened from its opener: seconds from the tap (the run of median settle time of %d)\n"
      "%-30s %7s %7s %7s %7s | %7s %7s %6s %7s %7s %7s\n",
      kRuns, "screen", "settled", "slide", "rest", "last", "reply", "tiles", "drawn", "tile s", "frames", "frame ms");
  for (const auto& c : cases()) {
    auto it = results().find(c.name);
    if (it == results().end() || it->second.empty()) continue;
    const auto& runs = it->second;
    // The run whose settle time is the median, whole (its parts belong together).
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < runs.size(); ++i) order.push_back({runs[i].settled ? runs[i].total : 1e9, i});
    const Opening& o = runs[median(order).second];
    std::string all;
    for (const auto& r : runs) all += r.settled ? fmt::format(" {:.3f}", r.total) : std::string(" never");
    if (!o.settled) {
      std::printf("%-30s %7s   (still changing after %.0f s; runs:%s)\n", c.name, "never", kCap, all.c_str());
      continue;
    }
    const bool timed = o.lastChange > o.total + 1e-6;
    std::printf("%-30s %7.3f %7.3f %7.3f %7s | %7.3f %7.3f %6d %7.3f %7d %7.1f  (runs:%s)\n", c.name, o.total,
                o.animation, o.total - o.animation, timed ? fmt::format("{:.3f}", o.lastChange).c_str() : "=",
                o.lastReply, o.lastTile, o.tiles, o.tileSeconds, o.frames,
                o.frames ? o.frameSeconds / o.frames * 1e3 : 0.0, all.c_str());
  }
  std::printf(
      "settled: the last frame whose pixels changed, but for the blinking station pin and a one-second message's "
      "own life once shown; slide: the end of the push slide (%.2f s from its start, the toolkit's transition; 0: "
      "nothing slid); rest: settled less slide; last: the last frame that changed at all where that is later "
      "(the message fading out; the blink never ends); reply: the last frame with a request out; tiles: the last "
      "frame with a tile being drawn; drawn: tiles drawn; tile s: their time on the drawing thread; frame ms: the "
      "main thread's mean time to draw a frame\n",
      platform::ui::NavigationController::kTransitionDuration);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const auto& c : cases())
    benchmark::RegisterBenchmark(("BM_Open/" + std::string(c.name)).c_str(), BM_Open, &c)
        ->Iterations(kRuns)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  printTable();
  benchmark::Shutdown();
  // The app, its server and its threads go with the process.
  std::fflush(stdout);
  std::_Exit(0);
}
