/*
 * Runs the store's Database over real SQLite files in a temporary directory that each test gets
 * fresh, with SetUp opening local.sqlite3 and creating a two-column kv table. Single statements go
 * through exec, through run with bound values and through query, which returns typed rows with
 * column names in statement order. Work that needs several statements in one piece goes through
 * transaction or use, and their callbacks receive the Connection to run them on. The tests check
 * round-trips of values, failures that leave the connection usable, commit only on a true result,
 * read-only files and attachments, failed opens, and many threads sharing one connection.
 */
#include "platform/store/database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/test_env.h"

namespace {

using platform::base::Record;
using platform::store::Connection;
using platform::store::Database;
using platform::store::quoteIdentifier;

// Gives each test an open local database holding an empty kv table.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Database::open(dir.path() / "local.sqlite3");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE kv (nameKey text, jsonData text)"));
  }
  hesha::test::TempDir dir;
  // Declared after dir, so it is destroyed first and the database closes while its file is still
  // there.
  std::shared_ptr<Database> db;
};

TEST_F(DatabaseTest, BoundParametersTakeAnyTextAndValuesComeBackTyped) {
  // Each key is bound as a value, never spliced into SQL, so quotes, SQL-like text, Chinese and
  // the empty string each find exactly their own row.
  const std::string keys[] = {"DESKEY", "it's", "'; DROP TABLE kv; --", "禾沙", ""};
  for (const auto& key : keys)
    ASSERT_TRUE(db->run("INSERT INTO kv (nameKey, jsonData) VALUES (?, ?)", {key, "v:" + key}));
  for (const auto& key : keys) {
    auto rows = db->query("SELECT jsonData FROM kv WHERE nameKey = ?", {key});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u) << key;
    EXPECT_EQ(rows->rows[0][0], "v:" + key);
  }

  ASSERT_TRUE(db->exec("CREATE TABLE mixed (z text, a integer, m real, b blob, n text)"));
  Record blob = Record::binary({0, 1, 255});
  // nullptr binds SQL NULL, and the blob holds raw bytes, 255 included.
  ASSERT_TRUE(db->run("INSERT INTO mixed VALUES (?, ?, ?, ?, ?)", {"t", 42, 2.5, blob, nullptr}));
  auto rows = db->query("SELECT * FROM mixed");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->columns, (std::vector<std::string>{"z", "a", "m", "b", "n"})) << "statement order, not sorted";
  EXPECT_EQ(rows->rows[0], (platform::store::SqlValues{"t", 42, 2.5, blob, nullptr}));
  // Looking up a column by name gives its typed value, and an unknown name gives nullptr rather
  // than failing.
  EXPECT_EQ(rows->value(0, "a"), 42);
  EXPECT_EQ(rows->value(0, "nope"), nullptr);
  EXPECT_EQ(rows->record(0), (Record{{"z", "t"}, {"a", 42}, {"m", 2.5}, {"b", blob}, {"n", nullptr}}));
}

TEST_F(DatabaseTest, BadStatementsFailWithoutHarm) {
  // Two placeholders with one value must fail the run.
  EXPECT_FALSE(db->run("INSERT INTO kv VALUES (?, ?)", {"only one"})) << "parameter count";
  EXPECT_FALSE(db->query("SELECT * FROM missing_table"));
  EXPECT_FALSE(db->exec("NOT SQL"));
  // The same statement text works again after a failed run (the cached statement was reset).
  EXPECT_TRUE(db->run("INSERT INTO kv VALUES (?, ?)", {"a", "b"}));
  // The count of 1 shows the failed insert left no row behind.
  EXPECT_EQ(db->query("SELECT count(*) FROM kv")->rows[0][0], 1);
}

TEST_F(DatabaseTest, TransactionCommitsOnlyWhenTheBodySaysSo) {
  auto insert = [](Connection& c, const char* key) { return c.run("INSERT INTO kv VALUES (?, 'x')", {key}); };
  // A body returning true commits both inserts. Returning false, a failing statement or a thrown
  // exception each undo everything the body did, and the exception still reaches the caller.
  EXPECT_TRUE(db->transaction([&](Connection& c) { return insert(c, "kept1") && insert(c, "kept2"); }));
  EXPECT_FALSE(db->transaction([&](Connection& c) {
    insert(c, "dropped");
    return false;
  }));
  EXPECT_FALSE(db->transaction([&](Connection& c) { return insert(c, "dropped too") && c.run("BAD SQL"); }));
  EXPECT_THROW(db->transaction([&](Connection& c) -> bool {
    insert(c, "thrown away");
    throw std::runtime_error("the caller's own failure");
  }),
               std::runtime_error);
  auto rows = db->query("SELECT nameKey FROM kv ORDER BY nameKey");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // Ordered by key, only kept1 and kept2 remain.
  EXPECT_EQ(rows->rows[1][0], "kept2");
}

TEST_F(DatabaseTest, ReadOnlyDatabaseAttachedBesideTheLocalOne) {
  const auto cityFile = dir.path() / "City Sql #1?.s3db";  // characters that a URI would misread
  {
    auto city = Database::open(cityFile);
    ASSERT_TRUE(city);
    ASSERT_TRUE(
        city->exec("CREATE TABLE train_city (CITY_NAME text, CITY_CODE text); "
                   "INSERT INTO train_city VALUES ('禾沙', 'HSA');"));
  }
  bool attached = db->use([&](Connection& c) {
    // With a schema name, tableExists finds the table in the attached file, and without one it
    // does not find it in the local database.
    return c.attachReadOnly(cityFile, "city") && c.tableExists("train_city", "city") && !c.tableExists("train_city");
  });
  ASSERT_TRUE(attached);
  EXPECT_EQ(db->query("SELECT CITY_CODE FROM city.train_city WHERE CITY_NAME = ?", {"禾沙"})->rows[0][0], "HSA");
  EXPECT_FALSE(db->run("INSERT INTO city.train_city VALUES ('x', 'y')")) << "attached read-only";
  EXPECT_TRUE(db->use([](Connection& c) { return c.detach("city"); }));
  // Attaching read-only does not create a missing file, so the attach fails.
  EXPECT_FALSE(db->use([&](Connection& c) { return c.attachReadOnly(dir.path() / "missing.s3db", "m"); }));

  // Opened read-only on its own, the same file reads but does not write.
  auto readOnly = Database::open(cityFile, Database::Mode::ReadOnly);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->query("SELECT count(*) FROM train_city")->rows[0][0], 1);
  EXPECT_FALSE(readOnly->run("DELETE FROM train_city"));
}

TEST_F(DatabaseTest, OpeningWhatIsNoDatabaseFails) {
  // Read-only mode does not create a missing file either.
  EXPECT_FALSE(Database::open(dir.path() / "missing.s3db", Database::Mode::ReadOnly));
  std::ofstream(dir.file("text.s3db")) << "this is not an SQLite file, just some text that is long enough to matter";
  EXPECT_FALSE(Database::open(dir.file("text.s3db")));
  EXPECT_FALSE(Database::open(dir.path() / "no" / "such" / "folder" / "x.sqlite3"));
}

TEST_F(DatabaseTest, CallersOnManyThreadsShareTheOneConnection) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads of 50 transactions each make 200 inserts. Each insert stores the count it read,
    // so 200 distinct values appear only if no other thread's insert came between a read and its
    // write.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        db->transaction([&](Connection& c) {
          // Read-then-write must see no other thread's statements in between.
          auto rows = c.query("SELECT count(*) FROM kv");
          return rows && c.run("INSERT INTO kv VALUES (?, ?)", {std::to_string(t * 100 + i), rows->rows[0][0]});
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  auto rows = db->query("SELECT count(*), count(DISTINCT jsonData) FROM kv");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->rows[0][0], 200);
  EXPECT_EQ(rows->rows[0][1], 200) << "each insert saw a different count";
}

TEST(QuoteIdentifier, DoublesInnerQuotes) {
  // Identifiers are wrapped in double quotes, and a quote inside is doubled.
  EXPECT_EQ(quoteIdentifier("MainPage"), "\"MainPage\"");
  EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
