// The account tables at size: expired counts leave in bounded steps that let
// other store work through, a code is found by its address through an
// index, in a new store and in one kept from before the index, and the
// store's lock goes to those who wait in turn.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/account_support.h"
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

// The ways the code methods look codes up and clear them: by the address in
// any case, and by expiry. None reads every code, in a new store or in a
// store file made before the indexes, which keeps its codes.
TEST(AccountTables, CodeLookUpsUseAnIndex) {
  const char* shapes[] = {
      "SELECT id, code FROM validation_codes WHERE lower(email) = lower(?1) ORDER BY id DESC",
      "SELECT id, code FROM validation_codes WHERE lower(email) = lower(?1) AND expires > ?2 ORDER BY id DESC LIMIT 1",
      "DELETE FROM validation_codes WHERE id IN (SELECT id FROM validation_codes WHERE expires <= ?1 ORDER BY expires "
      "LIMIT 64) OR (lower(email) = lower(?2) AND created <= ?3)",
      "DELETE FROM validation_codes WHERE lower(email) = lower(?1)",
  };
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
  for (const char* sql : shapes) {
    auto lines = plan(store, sql);
    ASSERT_FALSE(lines.empty()) << sql;
    for (const auto& line : lines) EXPECT_EQ(line.find("SCAN"), std::string::npos) << sql << "\n  " << line;
  }
}

// Until `threads` wait for the lock (they never wait long: the test holds it
// and they ask for it at once).
void untilWaiting(FairMutex& lock, int threads) {
  while (lock.waiting() < threads) std::this_thread::yield();
}

// The store's lock goes in the order it was asked for: a holder that lets
// go and asks again at once comes after those already waiting, however
// often it does, and they come in the order they came; a holder may take it
// again inside (helpers under a handler's lock).
TEST(AccountTables, TheStoresLockGoesToThoseWaitingInTurn) {
  FairMutex lock;
  std::vector<std::string> order;  // written under the lock
  std::unique_lock held(lock);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard mine(lock);
      std::lock_guard again(lock);
      order.push_back("waiter " + std::to_string(i));
    });
    untilWaiting(lock, i + 1);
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
  EXPECT_EQ(lock.waiting(), 0);
}

}  // namespace
}  // namespace citysim::test
