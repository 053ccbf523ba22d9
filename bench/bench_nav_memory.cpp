// Memory over navigation: with the app started headless on its home grid,
// 1,000 pushes and pops of the about page on the main navigation controller
// (animated, the way a user goes there and back). Resident memory (VmRSS) is
// read after 100 rounds of warm-up and again after the 1,000; what stays
// after the pages are gone is what the navigation leaks or keeps.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench/app_driver.h"
#include "bench/proc_status.h"
#include "src/app/AboutViewController.h"

namespace {

namespace fs = std::filesystem;
using hesha::bench::residentKb;
using hesha::bench::statusKb;

constexpr int kWarmUp = 100;
constexpr int kRounds = 1000;
// A push or pop animates for well under half a second.
constexpr int kTransitionFrames = 15;

long gBeforeKb = -1, gAfterKb = -1;

// Where the resident memory is, taken with the after figure: the heap (what
// is allocated, and what the allocator holds besides), all anonymous pages
// (the heap, thread stacks, large blocks mapped directly) and mapped files
// (libraries, fonts).
struct Breakdown {
  long anonKb = -1, fileKb = -1;
  size_t heapAllocatedKb = 0, heapFreeKb = 0, mappedBlocksKb = 0;
};
Breakdown gBreakdown;

Breakdown breakdownNow() {
  struct mallinfo2 heap = mallinfo2();
  return {statusKb("RssAnon"), statusKb("RssFile"), heap.uordblks / 1024, heap.fordblks / 1024, heap.hblkhd / 1024};
}

// One push and pop; false when the stack is not back where it was.
bool pushAndPop(hesha::bench::AppDriver& driver) {
  auto nav = driver.nav();
  size_t depth = nav->viewControllers().size();
  nav->pushViewController(std::make_shared<AboutViewController>(), true);
  driver.frames(kTransitionFrames);
  if (nav->isInTransition() || nav->viewControllers().size() != depth + 1) return false;
  nav->popViewControllerAnimated(true);
  driver.frames(kTransitionFrames);
  return !nav->isInTransition() && nav->viewControllers().size() == depth;
}

void BM_PushPopAbout(benchmark::State& state) {
  fs::path sandbox;
  std::random_device rd;
  do sandbox = fs::temp_directory_path() / ("hesha-bench-" + std::to_string(rd()));
  while (!fs::create_directory(sandbox));
  {
    hesha::bench::AppDriver driver(sandbox);
    bool ok = driver.start();
    for (int i = 0; ok && i < kWarmUp; ++i) ok = pushAndPop(driver);
    if (!ok) {
      state.SkipWithError("the app did not start, or a push did not come back");
    } else {
      gBeforeKb = residentKb();
      for (auto _ : state)
        if (!pushAndPop(driver)) {
          state.SkipWithError("a push and pop did not leave the stack as it was");
          break;
        }
      gAfterKb = residentKb();
      gBreakdown = breakdownNow();
      state.counters["rss_before_kb"] = static_cast<double>(gBeforeKb);
      state.counters["rss_after_kb"] = static_cast<double>(gAfterKb);
    }
  }
  std::error_code ec;
  fs::remove_all(sandbox, ec);
}

BENCHMARK(BM_PushPopAbout)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gBeforeKb >= 0 && gAfterKb >= 0) {
    std::printf("resident memory before %d pushes and pops (after %d warm-up): %ld KiB\n", kRounds, kWarmUp, gBeforeKb);
    std::printf("resident memory after: %ld KiB\n", gAfterKb);
    std::printf("difference: %+ld KiB (%+.2f KiB a round)\n", gAfterKb - gBeforeKb,
                static_cast<double>(gAfterKb - gBeforeKb) / kRounds);
    std::printf("  of which anonymous %ld KiB, mapped files %ld KiB\n", gBreakdown.anonKb, gBreakdown.fileKb);
    std::printf("  heap: %zu KiB allocated, %zu KiB free but held; %zu KiB in directly mapped blocks\n",
                gBreakdown.heapAllocatedKb, gBreakdown.heapFreeKb, gBreakdown.mappedBlocksKb);
  }
  benchmark::Shutdown();
  return 0;
}
