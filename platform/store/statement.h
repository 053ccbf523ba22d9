#pragma once
// One SQLite statement: prepared from constant SQL, its values bound by
// position (so any text, quotes and NULs included, stays data), stepped row by
// row, finalized when it goes. Every failure throws SqlError with SQLite's
// reason. The app's own store (database.h), the stand-in server, its package
// reader and the package builder all use it; sqlite3.h stays in their .cpp
// files.
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::store {

struct SqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  enum class Type { Null, Integer, Real, Text, Blob };
  // Often: run many times over the connection's life (SQLite then plans for the long haul).
  enum class Use { Once, Often };

  // Throws SqlError when the text does not prepare or holds no statement.
  Statement(sqlite3* db, std::string_view sql, Use use = Use::Once);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1, as in the SQL. Integers (booleans as 0/1)
  // bind as 64-bit values.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, double value);
  template <std::integral T>
  Statement& bind(int index, T value) {
    return bindInteger(index, static_cast<std::int64_t>(value));
  }
  Statement& bind(int index, std::nullptr_t) { return bindNull(index); }
  Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& bindNull(int index);
  // Binds the values to ?1, ?2, … in order.
  template <typename... Values>
  Statement& bindAll(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Runs to the next row: true when a row is ready to read, false when done.
  bool step();
  // Runs a statement that returns no rows (or skips the rows it returns).
  void run();
  // Ready to run again, with no values bound.
  Statement& reset();

  int parameterCount() const;
  int columnCount() const;
  std::string columnName(int column) const;

  // Columns are numbered from 0; they read the current row.
  Type type(int column) const;
  bool isNull(int column) const { return type(column) == Type::Null; }
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The column's text as SQLite holds it: valid until the next step or reset.
  std::string_view textView(int column) const;
  std::span<const std::uint8_t> blob(int column) const;

 private:
  Statement& bindInteger(int index, std::int64_t value);
  [[noreturn]] void fail() const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL without values (schema, pragmas, several statements at once);
// throws SqlError when any of it fails.
void execute(sqlite3* db, std::string_view sql);

// BEGIN, body, then COMMIT when the body returns true. Rolls back when the
// body returns false (the result is then false) or throws (the exception goes
// on), and when COMMIT fails (SqlError, as for a failed BEGIN).
bool transaction(sqlite3* db, const std::function<bool()>& body);

}  // namespace platform::store
