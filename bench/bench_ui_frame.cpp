// One frame of the toolkit: a whole 320 x 568 screen (status and navigation
// bars over a 20-row table) drawn into a fresh picture at scale 2, and one
// tap on a row through hit testing, the responder chain and the table's
// selection. The goal is a frame in at most 2 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

class RowsScreen : public platform::ui::ViewController,
                   public platform::ui::TableViewDataSource,
                   public platform::ui::TableViewDelegate {
 public:
  // Builds the table at the view's full bounds and adds it as a subview; connect() dereferences
  // table, so Scene calls view() before connect().
  void viewDidLoad() override {
    setTitle("实时公交");
    table = std::make_shared<TableView>();
    table->setFrame(view()->bounds());
    view()->addSubview(table);
  }
  // Takes the shared pointer of this same object because the table's data source and delegate
  // setters take shared pointers, so the caller must already own the screen through one.
  void connect(const std::shared_ptr<RowsScreen>& self) {
    table->setDataSource(self);
    table->setDelegate(self);
  }
  // Every section reports a fixed 20 rows, whatever its index.
  int numberOfRowsInSection(TableView&, int) override { return 20; }
  // Reuses a queued cell with the identifier "row" and creates a Subtitle cell only when none is
  // queued, so both paths set the same texts. For example, row 7 reads "8 路 …" with the detail
  // count 7 % 5 + 1 = 3; the detail counts cycle through 1 to 5.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override {
    auto cell = tableView.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, "row");
    cell->textLabel()->setText(std::to_string(indexPath.row + 1) + " 路 禾沙火车站 → 市民中心");
    if (auto detail = cell->detailTextLabel()) detail->setText("距本站 " + std::to_string(indexPath.row % 5 + 1) + " 站");
    return cell;
  }
  // Only counts selections; BM_TapRow checks that the count grows by one for each tap.
  void didSelectRowAtIndexPath(TableView&, const IndexPath&) override { ++selections; }

  std::shared_ptr<TableView> table;
  long selections = 0;
};

// Installs the virtual clock globally and sets a 320 x 568 screen at scale 2 before any window is
// made. The clock is advanced once after the root controller is set and before the touch driver is
// attached.
struct Scene {
  std::shared_ptr<platform::base::VirtualClock> clock = std::make_shared<platform::base::VirtualClock>();
  std::shared_ptr<platform::ui::Window> window;
  std::shared_ptr<RowsScreen> screen;
  std::unique_ptr<platform::ui::TouchDriver> finger;

  Scene() {
    platform::base::setClock(clock);
    platform::ui::Application::shared().setScreen({320, 568}, 2);
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    screen = std::make_shared<RowsScreen>();
    screen->view();
    screen->connect(screen);
    window->setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
    clock->advance(1);
    finger = std::make_unique<platform::ui::TouchDriver>(window);
  }
};

// Built once on first use, shared by both benchmarks, and never deleted.
Scene& scene() {
  static Scene* s = new Scene();
  return *s;
}

// Per-iteration seconds from the last run of each benchmark; main prints a figure only when it is
// above zero, so a benchmark that did not run prints nothing.
double gFrameSeconds = 0, gTapSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration renders the whole window into a new image at scale 2. DoNotOptimize on its pixels
// keeps the render from being dropped. The time is wall time over the loop divided by the
// iteration count.
void BM_RenderFrame(benchmark::State& state) {
  auto& s = scene();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto image = platform::ui::snapshot(*s.window, 2);
    benchmark::DoNotOptimize(image->data());
  }
  gFrameSeconds = secondsSince(start) / static_cast<double>(state.iterations());
}

void BM_TapRow(benchmark::State& state) {
  auto& s = scene();
  const long before = s.screen->selections;
  const auto start = std::chrono::steady_clock::now();
  // Taps x = 160, the screen's middle, and y = 64 + 44 * 3 + 22 = 218, the middle of the fourth
  // 44-point band below 64.
  for (auto _ : state) s.finger->tap({160, 64 + 44 * 3 + 22});
  gTapSeconds = secondsSince(start) / static_cast<double>(state.iterations());
  // Every iteration must add exactly one selection, or the run is marked as failed.
  if (s.screen->selections - before != static_cast<long>(state.iterations()))
    state.SkipWithError("a tap did not select the row");
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapRow)->Unit(benchmark::kMicrosecond);

}  // namespace

// Runs the benchmarks and then prints the kept figures; 0.002 s is the 2 ms goal. Unknown
// arguments end the program with 1 before anything runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gFrameSeconds > 0)
    std::printf("frame 320x568 @2x (navigation bar, 20-row table): %.3f ms (goal <= 2 ms: %s)\n", gFrameSeconds * 1e3,
                gFrameSeconds <= 0.002 ? "met" : "MISSED");
  if (gTapSeconds > 0) std::printf("tap on a row (hit test, dispatch, selection): %.1f us\n", gTapSeconds * 1e6);
  benchmark::Shutdown();
  return 0;
}
