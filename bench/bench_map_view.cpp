// The map view on a 320 x 568 screen at scale 2: one frame with 500 pins and
// a route over warm tiles, beside the same screen without the map (goal: at
// most 4 ms a frame); and resident memory before and after panning across
// the whole of 禾沙 at zoom 16 and back, which must stay within the tile
// cache's cap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/proc_status.h"
#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/map/map_view.h"
#include "platform/map/package_tile_source.h"
#include "platform/map/tile_cache.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

namespace {

using namespace platform::map;
using platform::base::Color;
using platform::base::Rect;
using hesha::bench::residentKb;

// The one place that chooses what the map draws from.
// 禾沙's own package, as the app draws it.
std::shared_ptr<TileSource> makeSource() {
  return std::make_shared<PackageTileSource>([] {
    return std::vector<std::filesystem::path>{std::filesystem::path(HESHA_GENERATED_DIR) / "maps/hesha.citypack"};
  });
}

const Coordinate kCentre{30.2741, 120.1551};
// 禾沙's extent, about: the span the pan covers.
constexpr double kWest = 120.09, kEast = 120.22, kSouth = 30.22, kNorth = 30.33;

struct Scene {
  std::shared_ptr<platform::base::VirtualClock> clock = std::make_shared<platform::base::VirtualClock>();
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<MapView> map;

  Scene() {
    platform::base::setClock(clock);
    platform::ui::Application::shared().setScreen({320, 568}, 2);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    map = platform::ui::makeView<MapView>(Rect{0, 0, 320, 568});
    map->setTileSource(makeSource());
    map->setCenterCoordinate(kCentre);
    window->addSubview(map);
    // The screen's own controls above the map.
    auto title = platform::ui::makeView<platform::ui::Label>(Rect{0, 20, 320, 44});
    title->setText("周边");
    title->setBackgroundColor(Color::white());
    window->addSubview(title);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> dx(-1, 1);
    MapRect v = map->visibleMapRect();
    std::vector<std::shared_ptr<Annotation>> pins;
    for (int i = 0; i < 500; ++i) {
      MapPoint p{v.midX() + dx(random) * v.size.width, v.midY() + dx(random) * v.size.height};
      pins.push_back(std::make_shared<PointAnnotation>(coordinateForMapPoint(p), "站 " + std::to_string(i)));
    }
    map->addAnnotations(pins);
    std::vector<MapPoint> route;
    for (int i = 0; i <= 200; ++i)
      route.push_back({v.minX() + v.size.width * i / 200, v.midY() + std::sin(i / 10.0) * v.size.height / 3});
    auto line = Polyline::withPoints(route);
    map->addOverlay(line);
    if (auto view = std::dynamic_pointer_cast<OverlayPathView>(map->viewForOverlay(line.get()))) {
      view->setLineWidth(6);
      view->setStrokeColor(Color::rgba(0, 120, 255));
    }
    map->waitForTiles();
  }
};

Scene& scene() {
  static Scene* s = new Scene();
  return *s;
}

double gWithMap = 0, gWithout = 0;
long gBeforeKb = -1, gAfterKb = -1;
size_t gCacheBytes = 0;
long gMidKb = -1;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void frames(benchmark::State& state, bool withMap, double& out) {
  auto& s = scene();
  s.map->setHidden(!withMap);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto image = platform::ui::snapshot(*s.window, 2);
    benchmark::DoNotOptimize(image->data());
  }
  out = secondsSince(start) / static_cast<double>(state.iterations());
  s.map->setHidden(false);
}

void BM_FrameWithMap(benchmark::State& state) { frames(state, true, gWithMap); }
void BM_FrameWithoutMap(benchmark::State& state) { frames(state, false, gWithout); }

// One tile drawn from nothing by the source.
void BM_TileCold(benchmark::State& state) {
  auto source = makeSource();
  int x = 0;
  TileKey base{};
  {
    MapPoint p = mapPointForCoordinate(kCentre);
    double side = kWorldMapPoints / double(1 << 16);
    base = {int(p.x / side), int(p.y / side), 16};
  }
  for (auto _ : state) {
    auto image = source->drawTile({base.x + (x++ % 8), base.y, 16}, 2);
    benchmark::DoNotOptimize(image.get());
  }
}

// Across the city at zoom 16 a screen at a time, row by row, and back.
void BM_PanAcrossTheCity(benchmark::State& state) {
  auto& s = scene();
  s.map->setZoomLevel(16);
  // The first screen at this zoom opens the packages and loads the fonts; the growth counted is the panning's.
  s.map->waitForTiles();
  benchmark::DoNotOptimize(platform::ui::snapshot(*s.window, 2)->data());
  for (auto _ : state) {
    gBeforeKb = residentKb();
    gCacheBytes = 0;
    CoordinateRegion screen = s.map->region();
    std::vector<Coordinate> stops;
    for (double lat = kNorth; lat >= kSouth; lat -= screen.span.latitudeDelta)
      for (double lon = kWest; lon <= kEast; lon += screen.span.longitudeDelta) stops.push_back({lat, lon});
    // Two round trips: the first fills the cache, the second shows that nothing grows once it is full.
    for (int pass = 0; pass < 4; ++pass) {
      if (pass == 2) gMidKb = residentKb();
      for (auto& c : stops) {
        s.map->setCenterCoordinate(c);
        s.map->waitForTiles();
        auto image = platform::ui::snapshot(*s.window, 2);
        benchmark::DoNotOptimize(image->data());
      }
      std::reverse(stops.begin(), stops.end());
    }
    s.map->setCenterCoordinate(kCentre);
    s.map->waitForTiles();
    gAfterKb = residentKb();
    gCacheBytes = s.map->tileCache().bytes();
    state.counters["screens"] = double(stops.size() * 4);
  }
  state.counters["rss_before_kb"] = double(gBeforeKb);
  state.counters["rss_after_one_trip_kb"] = double(gMidKb);
  state.counters["rss_after_kb"] = double(gAfterKb);
  state.counters["cache_cap_kb"] = double(s.map->tileCache().capacity() / 1024);
}

BENCHMARK(BM_FrameWithMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanAcrossTheCity)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gWithMap > 0 && gWithout > 0)
    std::printf("frame 320x568 @2x with 500 pins and a route: %.3f ms, without the map %.3f ms (goal <= 4 ms: %s)\n",
                gWithMap * 1e3, gWithout * 1e3, gWithMap <= 0.004 ? "met" : "MISSED");
  if (gBeforeKb > 0 && gAfterKb > 0) {
    long cap = long(scene().map->tileCache().capacity() / 1024);
    std::printf(
        "resident memory across 禾沙 at zoom 16 and back: %ld kB -> %ld kB (growth %ld kB, cache cap %ld kB: %s)\n",
        gBeforeKb, gAfterKb, gAfterKb - gBeforeKb, cap, gAfterKb - gBeforeKb <= cap ? "within" : "OVER");
  }
  benchmark::Shutdown();
  return 0;
}
