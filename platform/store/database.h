#pragma once
// A small SQLite helper: one connection behind one lock, prepared statements
// with bound parameters (so any key text, quotes included, is just a value),
// transactions, and a read-only second database attached by name.
//
// Database serialises its callers: each call, or each use()/transaction()
// block, holds the lock for its whole run, so a block sees no one else's
// statements in between. Connection is the unlocked view handed to such a
// block; it must not escape it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/record.h"
#include "platform/store/statement.h"

namespace platform::store {

// Parameters and column values are records: null, integer, real, text, or a
// binary record for a blob. Booleans bind as 0/1; objects and arrays bind as
// their JSON text.
using SqlValues = std::vector<platform::base::Record>;

// Rows of a query with the columns in the statement's order (a record alone
// would sort them by name).
struct SqlRows {
  std::vector<std::string> columns;
  std::vector<SqlValues> rows;

  size_t size() const { return rows.size(); }
  bool empty() const { return rows.empty(); }
  // Row i as a record keyed by column name (SQL NULL becomes null).
  platform::base::Record record(size_t i) const;
  // Column `name` of row i; null when there is no such column.
  platform::base::Record value(size_t i, std::string_view name) const;
};

class Connection {
 public:
  // One or more statements without parameters (schema, pragmas).
  bool exec(std::string_view sql);
  // One statement; nothing on failure (the reason is in lastError()).
  // (Overloads rather than "= {}": a default argument would need the whole
  // record type here, which this header only declares.)
  std::optional<SqlRows> query(std::string_view sql);
  std::optional<SqlRows> query(std::string_view sql, const SqlValues& params);
  // One statement that returns no rows; false on failure.
  bool run(std::string_view sql);
  bool run(std::string_view sql, const SqlValues& params);

  int64_t changes() const;
  int64_t lastInsertRowId() const;
  // Whether a table of that name exists in the schema ("main" or an attached alias).
  bool tableExists(std::string_view table, std::string_view schema = "main");
  // Attaches another database file read-only under alias; false when it cannot be opened.
  bool attachReadOnly(const std::filesystem::path& file, std::string_view alias);
  bool detach(std::string_view alias);
  std::string lastError() const;

 private:
  friend class Database;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Statement* prepare(std::string_view sql);
  bool bind(Statement& statement, const SqlValues& params);

  sqlite3* db_;
  // Prepared statements kept by their text: the app runs the same few statements over and over.
  std::unordered_map<std::string, Statement> cache_;
};

class Database {
 public:
  enum class Mode { ReadWriteCreate, ReadOnly };

  // Nothing when the file cannot be opened (a read-only open of a missing file, a folder, …).
  static std::shared_ptr<Database> open(const std::filesystem::path& file, Mode mode = Mode::ReadWriteCreate);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Runs fn with the connection under the lock and returns what it returns.
  template <typename Fn>
  auto use(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return fn(*connection_);
  }
  // BEGIN, body, then COMMIT when body returns true, else ROLLBACK. False
  // when the body said no or any step failed (everything is then rolled back).
  bool transaction(const std::function<bool(Connection&)>& body);

  // One locked statement each.
  bool exec(std::string_view sql);
  std::optional<SqlRows> query(std::string_view sql);
  std::optional<SqlRows> query(std::string_view sql, const SqlValues& params);
  bool run(std::string_view sql);
  bool run(std::string_view sql, const SqlValues& params);

 private:
  Database(std::filesystem::path file, sqlite3* db);
  std::filesystem::path file_;
  std::mutex mutex_;
  std::unique_ptr<Connection, void (*)(Connection*)> connection_;
};

// An identifier (table or column name) quoted for SQL text: "name" with inner quotes doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace platform::store
