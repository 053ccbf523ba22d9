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

Record columnValue(sqlite3_stmt* statement, int i) {
  switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(statement, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, i);
    case SQLITE_TEXT: {
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, i)));
    }
    case SQLITE_BLOB: {
      auto bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, i));
      int n = sqlite3_column_bytes(statement, i);
      return Record::binary(Record::binary_t::container_type(bytes, bytes + n));
    }
    default:
      return nullptr;
  }
}

}  // namespace

// ---- rows ----

Record SqlRows::record(size_t i) const {
  Record out = Record::object();
  for (size_t c = 0; c < columns.size() && c < rows[i].size(); ++c) out[columns[c]] = rows[i][c];
  return out;
}

Record SqlRows::value(size_t i, std::string_view name) const {
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == name && c < rows[i].size()) return rows[i][c];
  }
  return nullptr;
}

// ---- connection ----

Connection::~Connection() {
  finalizeAll();
  sqlite3_close_v2(db_);
}

void Connection::finalizeAll() {
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
  cache_.clear();
}

sqlite3_stmt* Connection::prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail) !=
          SQLITE_OK ||
      !statement) {
    platform::base::logWarning("database: cannot prepare statement: {}", sqlite3_errmsg(db_));
    return nullptr;
  }
  cache_.emplace(std::move(key), statement);
  return statement;
}

bool Connection::bind(sqlite3_stmt* statement, const SqlValues& params) {
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
    platform::base::logWarning("database: statement wants {} parameters, got {}",
                               sqlite3_bind_parameter_count(statement), params.size());
    return false;
  }
  for (int i = 0; i < static_cast<int>(params.size()); ++i) {
    const Record& p = params[static_cast<size_t>(i)];
    int rc = SQLITE_OK;
    switch (p.type()) {
      case Record::value_t::null:
        rc = sqlite3_bind_null(statement, i + 1);
        break;
      case Record::value_t::boolean:
        rc = sqlite3_bind_int(statement, i + 1, p.get<bool>() ? 1 : 0);
        break;
      case Record::value_t::number_integer:
      case Record::value_t::number_unsigned:
        rc = sqlite3_bind_int64(statement, i + 1, p.get<int64_t>());
        break;
      case Record::value_t::number_float:
        rc = sqlite3_bind_double(statement, i + 1, p.get<double>());
        break;
      case Record::value_t::string: {
        const auto& s = p.get_ref<const std::string&>();
        rc = sqlite3_bind_text64(statement, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Record::value_t::binary: {
        const auto& b = p.get_binary();
        rc = sqlite3_bind_blob64(statement, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
        break;
      }
      default: {
        std::string s = p.dump(-1, ' ', false, Record::error_handler_t::replace);
        rc = sqlite3_bind_text64(statement, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

bool Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    platform::base::logWarning("database: {}", message ? message : "exec failed");
    sqlite3_free(message);
    return false;
  }
  return true;
}

std::optional<SqlRows> Connection::query(std::string_view sql) { return query(sql, SqlValues{}); }

std::optional<SqlRows> Connection::query(std::string_view sql, const SqlValues& params) {
  sqlite3_stmt* statement = prepare(sql);
  if (!statement || !bind(statement, params)) return std::nullopt;
  SqlRows result;
  int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) result.columns.emplace_back(sqlite3_column_name(statement, c));
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    SqlValues row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(columnValue(statement, c));
    result.rows.push_back(std::move(row));
  }
  sqlite3_reset(statement);
  if (rc != SQLITE_DONE) {
    platform::base::logWarning("database: query failed: {}", sqlite3_errmsg(db_));
    return std::nullopt;
  }
  return result;
}

bool Connection::run(std::string_view sql) { return run(sql, SqlValues{}); }

bool Connection::run(std::string_view sql, const SqlValues& params) {
  sqlite3_stmt* statement = prepare(sql);
  if (!statement || !bind(statement, params)) return false;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
  if (rc != SQLITE_DONE) {
    platform::base::logWarning("database: statement failed: {}", sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }
int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
std::string Connection::lastError() const { return sqlite3_errmsg(db_); }

bool Connection::tableExists(std::string_view table, std::string_view schema) {
  std::string sql = "SELECT 1 FROM " + quoteIdentifier(schema) + ".sqlite_master WHERE type = 'table' AND name = ?";
  auto rows = query(sql, {std::string(table)});
  return rows && !rows->empty();
}

bool Connection::attachReadOnly(const std::filesystem::path& file, std::string_view alias) {
  // A URI filename carries the read-only mode; the path travels as a bound value, so it needs no quoting
  // beyond the URI's own escapes.
  std::string uri = "file:";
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
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  return run("ATTACH DATABASE ? AS " + quoteIdentifier(alias), {uri});
}

bool Connection::detach(std::string_view alias) { return run("DETACH DATABASE " + quoteIdentifier(alias)); }

// ---- database ----

Database::Database(std::filesystem::path file, sqlite3* db)
    : file_(std::move(file)), connection_(new Connection(db), [](Connection* c) { delete c; }) {}

Database::~Database() = default;

namespace {

// The app's databases are readable by the app alone. SQLite would create the
// file with the process's default mode; made (or tightened) here first, its
// journal files then take the same 0600.
void keepPrivate(const std::filesystem::path& file) {
  const std::string name = file.string();
  if (name.empty() || name == ":memory:" || name.starts_with("file:")) return;
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

std::shared_ptr<Database> Database::open(const std::filesystem::path& file, Mode mode) {
  if (mode != Mode::ReadOnly) keepPrivate(file);
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    platform::base::logWarning("database: cannot open {}: {}", file.string(), db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close_v2(db);
    return nullptr;
  }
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
  return std::shared_ptr<Database>(new Database(file, db));
}

bool Database::transaction(const std::function<bool(Connection&)>& body) {
  std::lock_guard lock(mutex_);
  Connection& c = *connection_;
  if (!c.exec("BEGIN")) return false;
  if (body(c) && c.exec("COMMIT")) return true;
  c.exec("ROLLBACK");
  return false;
}

bool Database::exec(std::string_view sql) {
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
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace platform::store
