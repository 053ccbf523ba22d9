// Cold start to the first rendered home frame, headless: from the SimApp's
// construction (app launch) through the start page to the first picture of
// the home grid, each time on a fresh sandbox; then a second start on the
// same sandbox, which shows the loading page instead of the guide.
//
// The stand-in city server stands for a remote one: it is started once, in
// this process, before anything is timed, and every start talks to it over
// loopback. Its own start is timed apart (BM_ServerStart).
//
// Beside it, two process starts timed the same way (posix_spawn + waitpid),
// in turns: bench_bare_start, which links the same libraries and returns at
// once, and this program with --one-start PORT SANDBOX, which does one cold
// start against the server on PORT in a fresh sandbox folder made for it, and
// exits (without SANDBOX it makes and removes one itself).
//
//   bench_app_start [--one-start PORT [SANDBOX]] [--spawn-pairs=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/app_driver.h"
#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/ui/snapshot.h"
#include "server/citysim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path gSelf;
int gServerPort = 0;  // the shared city server's
double gServerStart = 0, gInProcess = 0, gSecondStart = 0;
int gSpawnPairs = 30;

struct FreshSandbox {
  fs::path path;
  FreshSandbox() {
    std::random_device rd;
    do path = fs::temp_directory_path() / ("hesha-bench-" + std::to_string(rd()));
    while (!fs::create_directory(path));
  }
  ~FreshSandbox() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Real seconds per stage of the cold starts, summed over the starts counted.
std::vector<std::pair<std::string, double>> gStageTotals;
int gStagedStarts = 0;

void addStage(size_t index, const char* name, double seconds) {
  if (gStageTotals.size() <= index) gStageTotals.emplace_back(name, 0.0);
  gStageTotals[index].second += seconds;
}

// One start on the sandbox up to the first picture of the home grid with
// what the start's replies show on it (the weather card's reply may come
// before or after the grid shows); its stages are added to the totals when
// `staged`.
bool startOnce(const fs::path& sandbox, bool staged = false) {
  hesha::bench::AppDriver driver(sandbox, gServerPort);
  if (!driver.start()) return false;
  auto mark = std::chrono::steady_clock::now();
  if (!driver.awaitReplies()) {
    std::fprintf(stderr, "bench: a start-up request had no reply\n");
    return false;
  }
  double replies = secondsSince(mark);
  mark = std::chrono::steady_clock::now();
  auto frame = platform::ui::snapshot(*driver.app().window(), 2);
  if (!frame) return false;
  benchmark::DoNotOptimize(frame->data());
  if (staged) {
    size_t i = 0;
    for (const auto& stage : driver.stages()) addStage(i++, stage.name, stage.seconds);
    addStage(i++, "start-up replies in", replies);
    addStage(i, "home frame drawn", secondsSince(mark));
    ++gStagedStarts;
  }
  return true;
}

// The stand-in city server alone, on a fresh folder: part of "server and launch".
void BM_ServerStart(benchmark::State& state) {
  auto shipped = platform::store::readPlist(fs::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!shipped) {
    state.SkipWithError("cannot read LocalCfg.plist");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshSandbox sandbox;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    citysim::CitySim server(*shipped, citysim::CitySimOptions{.dataDir = sandbox.path / "citysim"});
    bool ok = server.start(0);
    total += secondsSince(start);
    server.stop();
    if (!ok) {
      state.SkipWithError("the server did not start");
      break;
    }
  }
  if (state.iterations() > 0) gServerStart = total / static_cast<double>(state.iterations());
}

void BM_ColdStartInProcess(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshSandbox sandbox;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    bool ok = startOnce(sandbox.path, /*staged=*/true);
    total += secondsSince(start);
    state.PauseTiming();
    if (!ok) {
      state.SkipWithError("the app did not reach its home grid");
      break;
    }
    state.ResumeTiming();
  }
  if (state.iterations() > 0) gInProcess = total / static_cast<double>(state.iterations());
}

// The sandbox has seen a start: the loading page is shown, and it leaves by itself.
void BM_SecondStartInProcess(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshSandbox sandbox;
    bool ok = startOnce(sandbox.path);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    ok = ok && startOnce(sandbox.path);
    total += secondsSince(start);
    state.PauseTiming();
    if (!ok) {
      state.SkipWithError("the second start did not reach the home grid");
      break;
    }
    state.ResumeTiming();
  }
  if (state.iterations() > 0) gSecondStart = total / static_cast<double>(state.iterations());
}

// Seconds from posix_spawn to the child's exit, or a negative number when it
// fails. A cold start gets a fresh sandbox, made before and removed after the
// time is taken: the app's folder exists before it starts, as on a phone.
double spawnAndWait(const fs::path& program, const char* arg) {
  std::optional<FreshSandbox> sandbox;
  if (arg) sandbox.emplace();
  std::string path = program.string(), port = std::to_string(gServerPort),
              folder = sandbox ? sandbox->path.string() : "";
  char* argv[] = {path.data(), const_cast<char*>(arg), port.data(), folder.data(), nullptr};
  if (!arg) argv[1] = nullptr;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  double seconds = secondsSince(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The bare program and one cold start spawned in turns, `pairs` times (the
// order turning each time), so that both see the same load on a busy machine.
struct SpawnComparison {
  std::vector<double> bare, one;  // seconds
  bool ok = true;
};

SpawnComparison compareSpawns(int pairs) {
  SpawnComparison out;
  const fs::path bare = gSelf.parent_path() / "bench_bare_start";
  spawnAndWait(bare, nullptr);  // both programs' pages in the page cache
  spawnAndWait(gSelf, "--one-start");
  for (int i = 0; i < pairs && out.ok; ++i) {
    double b = 0, o = 0;
    if (i % 2 == 0) {
      b = spawnAndWait(bare, nullptr);
      o = spawnAndWait(gSelf, "--one-start");
    } else {
      o = spawnAndWait(gSelf, "--one-start");
      b = spawnAndWait(bare, nullptr);
    }
    out.ok = b > 0 && o > 0;
    out.bare.push_back(b);
    out.one.push_back(o);
  }
  return out;
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// A start takes a few hundred milliseconds; a handful of them is enough.
BENCHMARK(BM_ServerStart)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ColdStartInProcess)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_SecondStartInProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  gSelf = fs::canonical("/proc/self/exe", ec);
  if (argc > 2 && std::strcmp(argv[1], "--one-start") == 0) {
    gServerPort = std::atoi(argv[2]);
    if (argc > 3) return startOnce(argv[3]) ? 0 : 1;  // the caller's fresh sandbox
    FreshSandbox sandbox;
    return startOnce(sandbox.path) ? 0 : 1;
  }
  auto shipped = platform::store::readPlist(fs::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  FreshSandbox serverFolder;
  if (!shipped) return 1;
  citysim::CitySim server(*shipped, citysim::CitySimOptions{.dataDir = serverFolder.path / "citysim"});
  if (!server.start(0)) return 1;
  gServerPort = server.port();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--spawn-pairs=", 14) == 0)
      gSpawnPairs = std::max(0, std::atoi(argv[i] + 14));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  int status = 0;
  if (gInProcess > 0) std::printf("cold start to the home frame, in process (guide): %.1f ms\n", gInProcess * 1e3);
  for (const auto& [name, seconds] : gStageTotals)
    std::printf("  stage %-32s %6.1f ms\n", name.c_str(), seconds / std::max(1, gStagedStarts) * 1e3);
  if (gServerStart > 0) std::printf("  of which the stand-in server alone: %.1f ms\n", gServerStart * 1e3);
  if (gSecondStart > 0)
    std::printf("second start to the home frame, in process (loading page): %.1f ms\n", gSecondStart * 1e3);
  if (gSpawnPairs > 0) {
    auto spawns = compareSpawns(gSpawnPairs);
    if (!spawns.ok) {
      std::printf("process starts: a spawned program failed\n");
      status = 1;
    } else {
      std::vector<double> ratios;
      for (size_t i = 0; i < spawns.one.size(); ++i) ratios.push_back(spawns.one[i] / spawns.bare[i]);
      std::printf("process starts, %d pairs in turns (medians):\n", gSpawnPairs);
      std::printf("  bare program with the same libraries: %.1f ms\n", quantile(spawns.bare, 0.5) * 1e3);
      std::printf("  one cold start to the home frame:     %.1f ms\n", quantile(spawns.one, 0.5) * 1e3);
      std::printf("  ratio cold start / bare start: %.2fx (quartiles %.2f-%.2f)\n", quantile(ratios, 0.5),
                  quantile(ratios, 0.25), quantile(ratios, 0.75));
    }
  }
  benchmark::Shutdown();
  server.stop();
  return status;
}
