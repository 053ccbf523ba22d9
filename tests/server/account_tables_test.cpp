// The account tables at size: expired counts leave in bounded steps that let
// other store work through, a code is found by its address through an
// index, in a new store and in one kept from before the index, the store's
// lock goes to those who wait in turn, no commit copies the log into the
// database, and waiting mail leaves the store in batches.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/append_log.h"
#include "server/account_support.h"
#include "server/mailbox.h"
#include "server/store.h"
#include "tests/support/test_env.h"

namespace citysim::test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

std::int64_t scalar(Store& store, const std::string& sql) {
  auto query = store.prepare(sql);
  return query.step() ? query.integer(0) : -1;
}

// 1,000 counts expired at or before kNow (the oldest a thousand seconds ago)
// and 100 still live: the sweep takes the expired ones a bounded step at a
// time, oldest first, and the store answers counts between the steps. The
// counts' own puts sweep too, one step each, until none is left.
TEST(AccountTables, ExpiredCountsGoInBoundedStepsAndLiveOnesStay) {
  hesha::test::TempDir dir;
  Store store(dir.path() / "store.sqlite3");
  auto guard = store.lock();
  StoredCounts counts(store);
  const int expired = 1000, live = 100;
  store.transaction([&] {
    for (int i = 0; i < live; ++i) counts.put("live" + std::to_string(i), {3, 0, 0, 0}, kNow + 1 + i);
    for (int i = 0; i < expired; ++i) counts.put("old" + std::to_string(i), {1, 0, 0, 0}, kNow - i);
  });
  ASSERT_EQ(scalar(store, "SELECT count(*) FROM attempt_counts"), expired + live);

  const int step = 10;
  int left = expired;
  for (int round = 0; left > 0; ++round) {
    ASSERT_LT(round, expired) << "the sweep ends";
    const int gone = counts.sweep(kNow, step);
    EXPECT_EQ(gone, std::min(step, left)) << "a step is bounded";
    left -= gone;
    EXPECT_EQ(scalar(store, "SELECT count(*) FROM attempt_counts WHERE expires <= " + std::to_string(kNow)), left);
    if (left > 0) {
      EXPECT_EQ(scalar(store, "SELECT min(expires) FROM attempt_counts WHERE key LIKE 'old%'"), kNow - left + 1)
          << "the longest expired go first";
    }
    // Between steps the store and the counts work as ever.
    store.setSystemParam("between", std::to_string(round));
    EXPECT_EQ(counts.find("live7", kNow).count, 3);
    EXPECT_EQ(counts.find("old0", kNow).count, 0) << "an expired count counts nothing before it goes";
  }
  EXPECT_EQ(store.systemParam("between"), std::to_string(expired / step - 1));
  EXPECT_EQ(counts.sweep(kNow, step), 0);

  // What puts sweep on their own: one bounded step each.
  store.transaction([&] {
    for (int i = 0; i < expired; ++i) counts.put("older" + std::to_string(i), {1, 0, 0, 0}, kNow - 1 - i);
  });
  counts.count("live0", kNow, 1000, 3600);
  EXPECT_EQ(scalar(store, "SELECT count(*) FROM attempt_counts WHERE key LIKE 'older%'"),
            expired - StoredCounts::kSweepStep);
  for (int i = 0; i < expired / StoredCounts::kSweepStep; ++i) counts.count("live0", kNow, 1000, 3600);
  EXPECT_EQ(scalar(store, "SELECT count(*) FROM attempt_counts WHERE expires <= " + std::to_string(kNow)), 0);
  EXPECT_EQ(scalar(store, "SELECT count(*) FROM attempt_counts WHERE key LIKE 'live%'"), live) << "live rows stay";
  EXPECT_EQ(counts.find("live99", kNow).count, 3);
}

// How SQLite would run the statement: every line of its plan.
std::vector<std::string> plan(Store& store, const std::string& sql) {
  auto query = store.prepare("EXPLAIN QUERY PLAN " + sql);
  std::vector<std::string> lines;
  while (query.step()) lines.push_back(query.text(3));
  return lines;
}

// The statements the code methods look codes up and clear them with: by the
// address in any case, by expiry and by id. None reads every code, nor every
// live one (an address's code found by expiry), in a new store or in a
// store file made before the indexes, which keeps its codes.
TEST(AccountTables, CodeLookUpsUseAnIndex) {
  hesha::test::TempDir dir;
  const auto file = dir.path() / "store.sqlite3";
  {
    // A file as a store made before the indexes left it.
    Store old(file);
    auto guard = old.lock();
    old.exec(
        "DROP INDEX IF EXISTS validation_codes_lower_email; DROP INDEX IF EXISTS validation_codes_expires;"
        "CREATE INDEX IF NOT EXISTS validation_codes_email ON validation_codes(email);"
        "INSERT INTO validation_codes (email, code, expires, created) VALUES ('Kept@Hesha-City.cn', '42', 9, 1);");
  }
  Store store(file);
  auto guard = store.lock();
  EXPECT_EQ(scalar(store, "SELECT count(*) FROM validation_codes WHERE lower(email) = 'kept@hesha-city.cn'"), 1);
  for (const char* sql : code_sql::kAll) {
    auto lines = plan(store, sql);
    ASSERT_FALSE(lines.empty()) << sql;
    for (const auto& line : lines) EXPECT_EQ(line.find("SCAN"), std::string::npos) << sql << "\n  " << line;
    if (std::string_view(sql).find("email") != std::string_view::npos) {
      EXPECT_TRUE(std::ranges::any_of(
          lines, [](const std::string& line) { return line.find("validation_codes_lower_email") != std::string::npos; }))
          << sql << ": an address's code is found by the address";
    }
  }
}

// A number from a /proc file's "name: value" lines, 0 without it.
// A figure of a /proc file; nothing where the file or the figure is missing
// (a kernel without per-thread I/O accounting, a sandbox without /proc).
std::optional<std::int64_t> procFigure(const char* file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(name + ":")) return std::stoll(line.substr(name.size() + 1));
  return std::nullopt;
}

// Until the thread sleeps: it was started only to take a lock that the test
// holds, so it sleeps once it waits for it (it never waits long).
void untilAsleep(std::atomic<long>& tid) {
  for (;;) {
    if (const long id = tid.load()) {
      std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The state follows the name in brackets.
      if (const auto close = line.rfind(')'); close != std::string::npos && line.substr(close + 2, 1) == "S") return;
    }
    std::this_thread::yield();
  }
}

// A lock goes in the order it was asked for: a holder that lets go and asks
// again at once comes after those already waiting, however often it does,
// and they come in the order they came; a holder may take it again inside
// (helpers under a handler's lock). `take` gives a held lock.
template <typename Take>
void takenInTurn(Take take) {
  std::vector<std::string> order;  // written under the lock
  auto held = take();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    std::atomic<long> tid{0};
    waiters.emplace_back([&, i] {
      tid = static_cast<long>(::syscall(SYS_gettid));
      auto mine = take();
      auto again = take();
      order.push_back("waiter " + std::to_string(i));
    });
    untilAsleep(tid);
  }
  for (int i = 0; i < 100; ++i) {
    held.unlock();
    held.lock();
    order.push_back("holder");
  }
  held.unlock();
  for (auto& t : waiters) t.join();
  ASSERT_EQ(order.size(), 103u);
  EXPECT_EQ(std::vector(order.begin(), order.begin() + 4),
            (std::vector<std::string>{"waiter 0", "waiter 1", "waiter 2", "holder"}));
}

// The store's lock, and the lock it is made with, go to those who wait in turn.
TEST(AccountTables, TheStoresLockGoesToThoseWaitingInTurn) {
  FairMutex lock;
  takenInTurn([&] { return std::unique_lock(lock); });
  EXPECT_EQ(lock.waiting(), 0);
  hesha::test::TempDir dir;
  Store store(dir.path() / "store.sqlite3");
  takenInTurn([&] { return store.lock(); });
}

// A commit only writes its pages to the log: what copies the log into the
// database (reading it back) runs elsewhere, not on the thread that commits
// and so not under the store's lock, however long the log grows.
TEST(AccountTables, CommitsDoNotCopyTheLog) {
  hesha::test::TempDir dir;
  Store store(dir.path() / "store.sqlite3");
  auto guard = store.lock();
  store.exec("CREATE TABLE filler (b BLOB)");
  constexpr const char* kIo = "/proc/thread-self/io";
  const auto before = procFigure(kIo, "rchar");
  if (!before) GTEST_SKIP() << "no rchar in " << kIo << " here: what the committing thread reads cannot be measured";
  // Some 3,000 pages in the log, a commit each: three times past its bound.
  auto insert = store.prepare("INSERT INTO filler (b) VALUES (zeroblob(3000))");
  for (int i = 0; i < 3000; ++i) {
    insert.run();
    insert.reset();
  }
  const auto after = procFigure(kIo, "rchar");
  ASSERT_TRUE(after) << kIo << " went away";
  EXPECT_LT(*after - *before, 1 << 20) << "bytes read by the committing thread";
}

// Mail that waits in the store goes to the file a batch at a time: one sync
// of the file for some hundreds of mails, in the order they were queued, and
// the store keeps none of them. A line a kill cut short is never read and is
// written over.
TEST(AccountTables, WaitingMailLeavesInBatches) {
  hesha::test::TempDir dir;
  Store store(dir.path() / "store.sqlite3");
  const int mails = 600;
  store.transaction([&] {
    auto queued = store.prepare("INSERT INTO outgoing_mail (recipient, subject, body, sent) VALUES (?1, ?2, 'b', ?3)");
    for (int i = 0; i < mails; ++i) {
      queued.bind(1, "a" + std::to_string(i) + "@hesha-city.cn").bind(2, std::to_string(i)).bind(3, kNow).run();
      queued.reset();
    }
  });
  const auto file = dir.path() / Mailbox::kFileName;
  std::ofstream(file) << R"({"to":"torn@hesha-city.cn","subject":"cut sh)";
  Mailbox box(file);
  box.sendFrom(store, 24 * 3600);
  box.flush();
  EXPECT_LE(box.appends(), 3) << "a sync for each mail";
  const auto sent = box.all();
  ASSERT_EQ(sent.size(), static_cast<size_t>(mails));
  for (int i = 0; i < mails; ++i) EXPECT_EQ(sent[static_cast<size_t>(i)].subject, std::to_string(i));
  EXPECT_EQ(platform::store::readLines(file).size(), static_cast<size_t>(mails)) << "every line whole";
  auto guard = store.lock();
  EXPECT_EQ(scalar(store, "SELECT count(*) FROM outgoing_mail"), 0);
}

// Under a steady flood of commits, each under the store's lock as a
// request's, no moment without a commit comes by itself: the log is made to
// start again all the same, once past 8,000 pages (some 3,000 commits
// here), and its file is then cut back to 8,000 pages of 4 KB. A log that
// never starts again is some 300 MB at the end of this flood.
TEST(AccountTables, TheLogFileIsCutBackUnderAFlood) {
  hesha::test::TempDir dir;
  const auto file = dir.path() / "store.sqlite3";
  Store store(file);
  store.transaction([&] { store.exec("CREATE TABLE filler (b BLOB)"); });
  auto insert = store.prepare("INSERT INTO filler (b) VALUES (zeroblob(3000))");
  const auto log = std::filesystem::path(file.string() + "-wal");
  std::uintmax_t last = 0;
  bool cut = false;
  for (int commits = 0; commits < 25000 && !cut; ++commits) {
    {
      auto guard = store.lock();
      insert.run();
      insert.reset();
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    ASSERT_FALSE(error) << error.message();
    cut = size < last;
    last = size;
  }
  EXPECT_TRUE(cut) << "the log is " << last << " bytes";
  EXPECT_LE(last, 8000u * 4096);
}

}  // namespace
}  // namespace citysim::test
