/*
 * Checks HttpCacheSqlite, a SQLite table of reply texts keyed by request address. Updates insert
 * or replace one row per address, and selects answer through a hit or a miss callback. A second
 * cache on the same file sees the first cache's rows once creatTable has run. The fixture helpers
 * fold each pair of callbacks into one string, prefixing select results with "hit:" or "miss:".
 * Also covered: a path that cannot be opened calls no callback, and placeholder or broken texts
 * parse to no record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/Utility/Customm/HttpCacheSqlite.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

class HttpCacheTest : public hesha::test::CoreTest {
 protected:
  std::string select(HttpCacheSqlite& cache, const std::string& url) {
    std::string got;
    cache.selectHttpTable(
        url, [&](const std::string& t) { got = "hit:" + t; }, [&](const std::string& t) { got = "miss:" + t; });
    return got;
  }
  std::string update(HttpCacheSqlite& cache, const std::string& url, const std::string& json) {
    std::string got;
    cache.updateHttpTable(
        url, json, [&](const std::string& t) { got = t; }, [&](const std::string& t) { got = t; });
    return got;
  }
};

TEST_F(HttpCacheTest, RepliesByAddressOneRowEach) {
  HttpCacheSqlite cache;
  EXPECT_EQ(select(cache, "http://x/a.do?q=1"), "miss:NO Data ！");
  EXPECT_EQ(update(cache, "http://x/a.do?q=1", R"({"v":1})"), "insert or updata success！");
  EXPECT_EQ(update(cache, "http://x/a.do?q=1", R"({"v":2})"), "insert or updata success！");
  // An apostrophe in the address is stored and matched like any other character.
  EXPECT_EQ(update(cache, "http://x/it's", "[]"), "insert or updata success！");
  EXPECT_EQ(select(cache, "http://x/a.do?q=1"), R"(hit:{"v":2})");
  EXPECT_EQ(select(cache, "http://x/it's"), "hit:[]");

  // The same file seen through a second cache holds one row per address.
  HttpCacheSqlite again(cache.databaseFilePath());
  // Runs before the second cache's first select. A cache that skips this step cannot erase, as the
  // last check shows.
  ASSERT_TRUE(again.creatTable());
  EXPECT_EQ(select(again, "http://x/a.do?q=1"), R"(hit:{"v":2})");
  EXPECT_TRUE(again.eraseHttpTable());
  EXPECT_EQ(select(again, "http://x/it's"), "miss:NO Data ！");
  EXPECT_TRUE(again.deleteTable("httpTable"));
  EXPECT_FALSE(again.tableExists("httpTable"));

  HttpCacheSqlite unopened(cache.databaseFilePath());
  EXPECT_FALSE(unopened.eraseHttpTable()) << "erase works only on an open connection";
}

TEST_F(HttpCacheTest, UnopenableFileCallsNothing) {
  std::filesystem::create_directories(sandbox_.path() / "dir.s3db");
  // A folder stands where the database file should be, so the cache cannot open it.
  HttpCacheSqlite cache(sandbox_.path() / "dir.s3db");
  bool called = false;
  cache.selectHttpTable(
      "u", [&](auto&) { called = true; }, [&](auto&) { called = true; });
  cache.updateHttpTable(
      "u", "{}", [&](auto&) { called = true; }, [&](auto&) { called = true; });
  EXPECT_FALSE(called);
}

TEST(HttpCacheJson, MissingTextsParseToNothing) {
  EXPECT_EQ(HttpCacheSqlite::jsonDic(R"({"a":[1]})"), (Record{{"a", {1}}}));
  for (const char* missing : {"", "(null)", "null", "NULL", "<null>", "{broken"})
    EXPECT_FALSE(HttpCacheSqlite::jsonDic(missing)) << missing;
}

}  // namespace
