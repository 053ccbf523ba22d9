/*
 * Wraps one SQLite connection for the app. Database::open makes or tightens the file, opens it,
 * checks that it really is a database and moves writable ones to a write-ahead log. Each public
 * Database call then takes the mutex and forwards to the Connection. Connection prepares a
 * statement once per SQL text and caches it, binds record parameters by position, steps results
 * into SqlRows, and resets the statement after use so the cached one can run again. columnValue
 * turns each column back into a record.
 */
#include "platform/store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"

namespace platform::store {

using platform::base::Record;

namespace {

// Integers, reals and text map across directly, a blob is copied into a binary record, and any
// other column type becomes null.
Record columnValue(const Statement& statement, int i) {
  switch (statement.type(i)) {
    case Statement::Type::Integer:
      return statement.integer(i);
    case Statement::Type::Real:
      return statement.real(i);
    case Statement::Type::Text:
      return statement.text(i);
    case Statement::Type::Blob: {
      auto bytes = statement.blob(i);
      return Record::binary(Record::binary_t::container_type(bytes.begin(), bytes.end()));
    }
    default:
      return nullptr;
  }
}

}  // namespace

// ---- rows ----

Record SqlRows::record(size_t i) const {
  Record out = Record::object();
  // Stops at the shorter of the column list and the row, so a short row leaves later names out; i
  // itself must be below size().
  for (size_t c = 0; c < columns.size() && c < rows[i].size(); ++c) out[columns[c]] = rows[i][c];
  return out;
}

Record SqlRows::value(size_t i, std::string_view name) const {
  for (size_t c = 0; c < columns.size(); ++c) {
    // The first column of that name wins: with duplicate names, as from a join, later ones cannot
    // be reached here.
    if (columns[c] == name && c < rows[i].size()) return rows[i][c];
  }
  return nullptr;
}

// ---- connection ----

Connection::~Connection() {
  // The statements go before the connection they belong to.
  cache_.clear();
  sqlite3_close_v2(db_);
}

Statement* Connection::prepare(std::string_view sql) {
  std::string key(sql);
  // A cached statement is reset before it is handed back, so a run left unfinished starts again
  // from its first row.
  if (auto it = cache_.find(key); it != cache_.end()) return &it->second.reset();
  try {
    // The Statement constructor throws SqlError on bad SQL; nothing is cached then, so that text
    // is prepared again on each call.
    return &cache_.emplace(std::move(key), Statement(db_, sql, Statement::Use::Often)).first->second;
  } catch (const SqlError& e) {
    platform::base::logWarning("database: cannot prepare statement: {}", e.what());
    return nullptr;
  }
}

bool Connection::bind(Statement& statement, const SqlValues& params) {
  // The counts must match exactly. SQLite numbers parameters from 1, hence i + 1 below: two params
  // bind to 1 and 2.
  if (static_cast<int>(params.size()) != statement.parameterCount()) {
    platform::base::logWarning("database: statement wants {} parameters, got {}", statement.parameterCount(),
                               params.size());
    return false;
  }
  try {
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
      const Record& p = params[static_cast<size_t>(i)];
      switch (p.type()) {
        case Record::value_t::null:
          statement.bindNull(i + 1);
          break;
        case Record::value_t::boolean:
          statement.bind(i + 1, p.get<bool>());
          break;
        case Record::value_t::number_integer:
        case Record::value_t::number_unsigned:
          // Signed and unsigned integers alike bind as 64-bit integers.
          statement.bind(i + 1, p.get<int64_t>());
          break;
        case Record::value_t::number_float:
          statement.bind(i + 1, p.get<double>());
          break;
        case Record::value_t::string:
          statement.bind(i + 1, p.get_ref<const std::string&>());
          break;
        case Record::value_t::binary:
          statement.bindBlob(i + 1, p.get_binary());
          break;
        default:
          // Objects and arrays bind as compact JSON text; invalid UTF-8 in them is replaced rather
          // than making dump throw.
          statement.bind(i + 1, p.dump(-1, ' ', false, Record::error_handler_t::replace));
          break;
      }
    }
  } catch (const SqlError&) {
    return false;
  }
  return true;
}

bool Connection::exec(std::string_view sql) {
  try {
    execute(db_, sql);
    return true;
  } catch (const SqlError& e) {
    platform::base::logWarning("database: {}", e.what());
    return false;
  }
}

std::optional<SqlRows> Connection::query(std::string_view sql) { return query(sql, SqlValues{}); }

std::optional<SqlRows> Connection::query(std::string_view sql, const SqlValues& params) {
  Statement* statement = prepare(sql);
  if (!statement || !bind(*statement, params)) return std::nullopt;
  SqlRows result;
  // Names are read once before stepping, and each row is reserved to that column count.
  int columns = statement->columnCount();
  for (int c = 0; c < columns; ++c) result.columns.push_back(statement->columnName(c));
  try {
    while (statement->step()) {
      SqlValues row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(columnValue(*statement, c));
      result.rows.push_back(std::move(row));
    }
  } catch (const SqlError& e) {
    // Reset on failure too, so the cached statement is ready for the next caller.
    statement->reset();
    platform::base::logWarning("database: query failed: {}", e.what());
    return std::nullopt;
  }
  statement->reset();
  return result;
}

bool Connection::run(std::string_view sql) { return run(sql, SqlValues{}); }

bool Connection::run(std::string_view sql, const SqlValues& params) {
  Statement* statement = prepare(sql);
  if (!statement || !bind(*statement, params)) return false;
  try {
    statement->run();
  } catch (const SqlError& e) {
    statement->reset();
    platform::base::logWarning("database: statement failed: {}", e.what());
    return false;
  }
  statement->reset();
  return true;
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }
int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
// The message is the connection's latest, so read it in the same locked block as the call that
// failed.
std::string Connection::lastError() const { return sqlite3_errmsg(db_); }

bool Connection::tableExists(std::string_view table, std::string_view schema) {
  // The schema is quoted into the text, while the table name travels as a bound value; "main"
  // gives "main".sqlite_master.
  std::string sql = "SELECT 1 FROM " + quoteIdentifier(schema) + ".sqlite_master WHERE type = 'table' AND name = ?";
  auto rows = query(sql, {std::string(table)});
  return rows && !rows->empty();
}

bool Connection::attachReadOnly(const std::filesystem::path& file, std::string_view alias) {
  // A URI filename carries the read-only mode; the path travels as a bound value, so it needs no quoting
  // beyond the URI's own escapes.
  std::string uri = "file:";
  // Bytes that would end or alter the path inside a URI are percent-escaped: '#' becomes %23, and
  // '%' itself becomes %25 so it is not read as an escape.
  for (unsigned char ch : file.string()) {
    if (ch == '%' || ch == '?' || ch == '#' || ch < 0x20) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", ch);
      uri += escaped;
    } else {
      uri += static_cast<char>(ch);
    }
  }
  uri += "?mode=ro";
  std::error_code ec;
  // Only an existing regular file is attached; a folder or a missing path answers false without
  // running any SQL.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  return run("ATTACH DATABASE ? AS " + quoteIdentifier(alias), {uri});
}

bool Connection::detach(std::string_view alias) { return run("DETACH DATABASE " + quoteIdentifier(alias)); }

// ---- database ----

Database::Database(std::filesystem::path file, sqlite3* db)
    : file_(std::move(file)), connection_(new Connection(db), [](Connection* c) { delete c; }) {}

// Destroying connection_ runs Connection's destructor, which clears the cached statements before
// closing the handle.
Database::~Database() = default;

namespace {

// The app's databases are readable by the app alone. SQLite would create the
// file with the process's default mode; made (or tightened) here first, its
// journal files then take the same 0600.
void keepPrivate(const std::filesystem::path& file) {
  const std::string name = file.string();
  // Empty names, in-memory databases and URI filenames are not plain paths to create, so they are
  // left to SQLite.
  if (name.empty() || name == ":memory:" || name.starts_with("file:")) return;
  // The 0600 of O_CREAT applies only to a new file, so the fchmod that follows is what tightens an
  // existing one.
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

std::shared_ptr<Database> Database::open(const std::filesystem::path& file, Mode mode) {
  // A read-only open never creates or changes the file.
  if (mode != Mode::ReadOnly) keepPrivate(file);
  // NOMUTEX leaves the connection without locking of its own; Database's mutex serialises all use.
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = nullptr;
  // SQLite may hand back a handle even on failure, and it must still be closed; it is null only
  // when memory ran out.
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    platform::base::logWarning("database: cannot open {}: {}", file.string(), db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Extended codes make the errors and messages from this handle name the precise cause.
  sqlite3_extended_result_codes(db, 1);
  // Another process (a test's stand-in server, a second app copy) may hold the file briefly.
  sqlite3_busy_timeout(db, 2000);
  // Opening is lazy in SQLite: read the schema now so that a file that is no database fails here.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    platform::base::logWarning("database: {} is not a usable database: {}", file.string(), sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    return nullptr;
  }
  // A write-ahead log synced at checkpoints only: each commit costs an
  // append instead of a flush to disk, and a committed write still survives
  // a crash of the app (only a power loss may take the last few back).
  if (mode == Mode::ReadWriteCreate && sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL",
                                                    nullptr, nullptr, nullptr) != SQLITE_OK)
    platform::base::logWarning("database: {} keeps its rollback journal: {}", file.string(), sqlite3_errmsg(db));
  // The constructor is private, hence new rather than make_shared.
  return std::shared_ptr<Database>(new Database(file, db));
}

bool Database::transaction(const std::function<bool(Connection&)>& body) {
  // The lock spans begin, body and commit or rollback, so no other caller's statements land inside
  // the transaction.
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  try {
    return store::transaction(c.db_, [&] { return body(c); });
  } catch (const SqlError& e) {
    // A SqlError escaping the transaction is logged and reported as false.
    platform::base::logWarning("database: {}", e.what());
    return false;
  }
}

bool Database::exec(std::string_view sql) {
  // Each single-call method goes through use(), holding the lock for exactly one statement.
  return use([&](Connection& c) { return c.exec(sql); });
}

std::optional<SqlRows> Database::query(std::string_view sql) { return query(sql, SqlValues{}); }

std::optional<SqlRows> Database::query(std::string_view sql, const SqlValues& params) {
  return use([&](Connection& c) { return c.query(sql, params); });
}

bool Database::run(std::string_view sql) { return run(sql, SqlValues{}); }

bool Database::run(std::string_view sql, const SqlValues& params) {
  return use([&](Connection& c) { return c.run(sql, params); });
}

std::string quoteIdentifier(std::string_view name) {
  // Inner quotes are doubled: a"b becomes "a""b".
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace platform::store
