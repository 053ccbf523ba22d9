// A key-value read and an upsert through ReadSqliteData beside the same work
// done with bare prepared SQLite statements on the same database file. The
// ratios are what the store (its lock, layout choice, statement cache and
// records) costs on top of SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ReadSqliteData.h"

namespace {

// Filled by main before any benchmark runs and read by every benchmark; the bare side reopens
// gFile and queries gTable.
std::shared_ptr<LocalCfg> gCfg;
std::shared_ptr<ReadSqliteData> gStore;
std::filesystem::path gFile;
std::string gTable;
constexpr const char* kKey = "LBS_PARKING_TABLE";

// Seconds per iteration for each side, written at the end of a benchmark and read by report; a
// side that did not run stays at 0.
struct Timing {
  double store = 0, bare = 0;
};
Timing gRead, gWrite;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StoreRead(benchmark::State& state) {
  // The clock spans the whole loop, so the framework's loop overhead is in the figure and is
  // divided by the iteration count.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(gStore->getFileData(gTable, kKey, 0));
  gRead.store = secondsSince(start) / static_cast<double>(state.iterations());
}

void BM_StoreWrite(benchmark::State& state) {
  int i = 0;
  auto start = std::chrono::steady_clock::now();
  // A new value every iteration; kKey already exists from main, so each call writes over one row.
  for (auto _ : state) gStore->insertVersionData(gTable, kKey, std::to_string(i++));
  gWrite.store = secondsSince(start) / static_cast<double>(state.iterations());
}

// The same file through its own connection and statements prepared once.
struct Bare {
  sqlite3* db = nullptr;
  sqlite3_stmt *read = nullptr, *exists = nullptr, *update = nullptr, *begin = nullptr, *commit = nullptr;
  Bare() {
    // Opened without SQLITE_OPEN_CREATE, so the file must already exist; main creates it through
    // the store first.
    sqlite3_open_v2(gFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const std::string t = "\"" + gTable + "\"";
    // ORDER BY rowid LIMIT 1 picks the earliest row for the key if there are several.
    sqlite3_prepare_v2(db, ("SELECT jsonData FROM " + t + " WHERE nameKey = ? ORDER BY rowid LIMIT 1").c_str(), -1,
                       &read, nullptr);
    sqlite3_prepare_v2(db, ("SELECT 1 FROM " + t + " WHERE nameKey = ? LIMIT 1").c_str(), -1, &exists, nullptr);
    sqlite3_prepare_v2(db, ("UPDATE " + t + " SET jsonData = ? WHERE nameKey = ?").c_str(), -1, &update, nullptr);
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    for (auto* s : {read, exists, update, begin, commit})
      if (!s) std::fprintf(stderr, "bench_store: cannot prepare: %s\n", sqlite3_errmsg(db));
  }
  ~Bare() {
    // sqlite3_finalize on a null statement is a no-op, so a failed prepare does not break
    // teardown.
    for (auto* s : {read, exists, update, begin, commit}) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
  // Steps once and discards the result; the reset lets the statement run again, and its bindings
  // are kept.
  static void once(sqlite3_stmt* s) {
    sqlite3_step(s);
    sqlite3_reset(s);
  }
};

void BM_BareRead(benchmark::State& state) {
  // The connection and statements are set up before the clock starts, so only the queries are
  // timed.
  Bare bare;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // SQLITE_STATIC is enough because kKey is a string literal that lives for the whole program.
    sqlite3_bind_text(bare.read, 1, kKey, -1, SQLITE_STATIC);
    std::string value;
    if (sqlite3_step(bare.read) == SQLITE_ROW)
      value.assign(reinterpret_cast<const char*>(sqlite3_column_text(bare.read, 0)),
                   static_cast<size_t>(sqlite3_column_bytes(bare.read, 0)));
    // Resetting here ends the query so the next iteration starts from the first row.
    sqlite3_reset(bare.read);
    benchmark::DoNotOptimize(value);
  }
  gRead.bare = secondsSince(start) / static_cast<double>(state.iterations());
}

void BM_BareWrite(benchmark::State& state) {
  Bare bare;
  int i = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string value = std::to_string(i++);
    Bare::once(bare.begin);
    sqlite3_bind_text(bare.exists, 1, kKey, -1, SQLITE_STATIC);
    // The existence check's result is dropped; with kKey present, the update always follows.
    Bare::once(bare.exists);
    // SQLITE_TRANSIENT makes SQLite copy the text before value goes out of scope.
    sqlite3_bind_text(bare.update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(bare.update, 2, kKey, -1, SQLITE_STATIC);
    Bare::once(bare.update);
    Bare::once(bare.commit);
  }
  gWrite.bare = secondsSince(start) / static_cast<double>(state.iterations());
}

// Reads are registered before writes, so both read benchmarks see the "0" main stored.
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMicrosecond);

void report(const char* what, const Timing& t) {
  // Both sides must have run: with store 3e-6 s and bare 1.5e-6 s it prints 3.00 us, 1.50 us,
  // ratio 2.00.
  if (t.store > 0 && t.bare > 0)
    std::printf("key-value %s: ReadSqliteData %.2f us, bare SQLite %.2f us, ratio %.2f\n", what, t.store * 1e6,
                t.bare * 1e6, t.store / t.bare);
}

}  // namespace

int main(int argc, char** argv) {
  // The process id keeps concurrent runs in separate folders.
  const auto sandbox = std::filesystem::temp_directory_path() / ("hesha-bench-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(sandbox);
  platform::store::Sandbox::setRoot(sandbox);
  auto shipped = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!shipped) {
    std::fprintf(stderr, "bench_store: cannot read LocalCfg.plist\n");
    return 1;
  }
  gCfg = std::make_shared<LocalCfg>(*shipped);
  gTable = *gCfg->getVersionMsgFile();
  gFile = sandbox / "store.sqlite3";
  gStore = std::make_shared<ReadSqliteData>(gCfg->storeTables(), gFile, sandbox / "no-city.s3db");
  // A table of realistic size: the key sits among other entries.
  for (int i = 0; i < 200; ++i) gStore->insertVersionData(gTable, "entry_" + std::to_string(i), "value");
  gStore->insertVersionData(gTable, kKey, "0");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  report("read", gRead);
  report("write", gWrite);
  benchmark::Shutdown();
  // The store is released before its folder is removed; the error_code overload makes a failed
  // removal silent.
  gStore.reset();
  std::error_code ec;
  std::filesystem::remove_all(sandbox, ec);
  return 0;
}
