/*
 * Exercises the SQLite statement wrapper against a fresh in-memory database in each test. Bound
 * values of each type must come back from a SELECT unchanged and with the same storage type. Each
 * kind of failure must throw SqlError with SQLite's reason in its message. transaction() must keep
 * the writes only when its body returns true. The fixture's rows() counts table t, so tests can
 * check what a failure or rollback left behind.
 */
#include "platform/store/statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::store;

class StatementTest : public ::testing::Test {
 protected:
  // Each test opens its own in-memory database and closes it in TearDown, so tables made by one
  // test never reach the next.
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  void TearDown() override { sqlite3_close(db); }
  // The rows of table t.
  std::int64_t rows() {
    // count(*) yields exactly one row, so the step result needs no check.
    Statement q(db, "SELECT count(*) FROM t");
    q.step();
    return q.integer(0);
  }
  sqlite3* db = nullptr;
};

// What a column holds, written out: the text or bytes, or the number.
std::string shown(const Statement& s) {
  // Only column 0 is read. NULL falls to the default branch and gives the same empty string as an
  // empty text or blob, which is why the test checks type() as well.
  switch (s.type(0)) {
    case Statement::Type::Text:
      return s.text(0);
    case Statement::Type::Blob:
      return std::string(s.blob(0).begin(), s.blob(0).end());
    case Statement::Type::Integer:
      return std::to_string(s.integer(0));
    case Statement::Type::Real:
      return std::to_string(s.real(0));
    default:
      return "";
  }
}

TEST_F(StatementTest, BoundValuesComeBackAsData) {
  using T = Statement::Type;
  // The quotes and the DROP TABLE would run if the value were spliced into the SQL text. Getting
  // the string back intact shows that binding keeps it as data.
  const std::string quoted = "it's \"x\"'); DROP TABLE t; --";
  // The length argument keeps the NUL; built from a plain C string, the value would end after 'a'.
  const std::string withNul("a\0b", 3);
  const std::vector<std::uint8_t> bytes{0, 1, 0, 255};
  struct Case {
    const char* label;
    std::function<void(Statement&)> bind;
    T type;
    std::string shown;
  } cases[] = {
      {"quotes", [&](Statement& s) { s.bind(1, quoted); }, T::Text, quoted},
      {"NUL inside text", [&](Statement& s) { s.bind(1, withNul); }, T::Text, withNul},
      {"blob with NULs", [&](Statement& s) { s.bindBlob(1, bytes); }, T::Blob, std::string("\0\1\0\xff", 4)},
      {"empty blob", [](Statement& s) { s.bindBlob(1, {}); }, T::Blob, ""},
      {"64-bit integer", [](Statement& s) { s.bind(1, INT64_MIN); }, T::Integer, std::to_string(INT64_MIN)},
      {"boolean", [](Statement& s) { s.bind(1, true); }, T::Integer, "1"},
      {"real", [](Statement& s) { s.bind(1, 2.5); }, T::Real, std::to_string(2.5)},
      {"null", [](Statement& s) { s.bindNull(1); }, T::Null, ""},
  };
  execute(db, "CREATE TABLE t (v)");
  Statement insert(db, "INSERT INTO t VALUES (?1)");
  Statement select(db, "SELECT v FROM t");
  for (const auto& c : cases) {
    // Emptying t first means the select must see exactly one row, which the second step()
    // returning false confirms.
    execute(db, "DELETE FROM t");
    c.bind(insert);
    insert.run();
    // Resetting lets the same prepared insert run again with the next case's binding.
    insert.reset();
    ASSERT_TRUE(select.step()) << c.label;
    EXPECT_EQ(select.type(0), c.type) << c.label;
    EXPECT_EQ(shown(select), c.shown) << c.label;
    EXPECT_FALSE(select.step()) << c.label;
    select.reset();
  }
}

TEST_F(StatementTest, FailuresThrowWithTheReason) {
  // The primary key makes any later insert of 1 fail with a UNIQUE constraint error.
  execute(db, "CREATE TABLE t (k PRIMARY KEY)");
  execute(db, "INSERT INTO t VALUES (1)");
  struct Case {
    const char* label;
    std::function<void()> act;
    const char* reason;
  } cases[] = {
      {"bad SQL", [&] { Statement(db, "SELEC 1"); }, "syntax error"},
      {"missing table", [&] { Statement(db, "SELECT * FROM missing"); }, "no such table"},
      {"no statement", [&] { Statement(db, "  -- nothing"); }, "no statement"},
      {"parameter out of range", [&] { Statement(db, "SELECT ?1").bind(2, 1); }, "out of range"},
      {"failed step", [&] { Statement(db, "INSERT INTO t VALUES (?1)").bind(1, 1).run(); }, "UNIQUE"},
      {"failed exec", [&] { execute(db, "INSERT INTO t VALUES (1)"); }, "UNIQUE"},
  };
  for (const auto& c : cases) {
    try {
      c.act();
      ADD_FAILURE() << c.label << ": no error";
    } catch (const SqlError& e) {
      // The message is searched for the reason, so it must carry SQLite's own error text.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.label << ": " << e.what();
    }
  }
  // Only the first row survives: none of the failing statements wrote anything.
  EXPECT_EQ(rows(), 1);
}

TEST_F(StatementTest, TransactionKeepsWritesOnlyWhenTheBodySucceeds) {
  execute(db, "PRAGMA foreign_keys = ON");
  // A deferred reference is checked at COMMIT, not at the insert, so inserting parent 2 succeeds
  // and only the commit fails.
  execute(db,
          "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
          "CREATE TABLE t (p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  auto insert = [&](int parent) { Statement(db, "INSERT INTO t VALUES (?1)").bind(1, parent).run(); };
  execute(db, "INSERT INTO parent VALUES (1)");
  enum class Outcome { Committed, RolledBack, Thrown };
  struct Case {
    const char* label;
    std::function<bool()> body;
    Outcome outcome;
  } cases[] = {
      {"body succeeds", [&] { return insert(1), true; }, Outcome::Committed},
      {"body says no", [&] { return insert(1), false; }, Outcome::RolledBack},
      {"body throws", [&]() -> bool { insert(1), throw std::runtime_error("later step failed"); }, Outcome::Thrown},
      {"statement fails", [&] { return insert(1), Statement(db, "BAD SQL").step(); }, Outcome::Thrown},
      // The broken reference is only seen at COMMIT.
      {"commit fails", [&] { return insert(2), true; }, Outcome::Thrown},
  };
  for (const auto& c : cases) {
    execute(db, "DELETE FROM t");
    Outcome outcome;
    try {
      // When the body does not throw, transaction returns its verdict: true means the writes were
      // committed.
      outcome = transaction(db, c.body) ? Outcome::Committed : Outcome::RolledBack;
    } catch (const std::exception&) {
      outcome = Outcome::Thrown;
    }
    EXPECT_EQ(outcome, c.outcome) << c.label;
    EXPECT_EQ(rows(), c.outcome == Outcome::Committed ? 1 : 0) << c.label;
    // A nonzero autocommit flag means no transaction is open, so even a failed COMMIT must end it.
    EXPECT_TRUE(sqlite3_get_autocommit(db)) << c.label << ": left inside the transaction";
  }
}

}  // namespace
