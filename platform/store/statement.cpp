/*
 * Wraps one prepared SQLite statement so that any failing call throws SqlError with the
 * connection's message, and adds helpers to run plain SQL and to run a body inside a transaction.
 * A Statement owns its handle and finalizes it when destroyed or assigned over; a move leaves the
 * source with a null handle. The usual order is bind, step until it returns false (or run), then
 * reset before binding again. The column readers see the current row, so they mean something only
 * after step returned true.
 */
#include "platform/store/statement.h"

#include <sqlite3.h>

#include <utility>

namespace platform::store {

namespace {

// With no connection there is no message to ask for, so a fixed reason is given.
std::string reasonOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql, Use use) : db_(db) {
  const unsigned flags = use == Use::Often ? SQLITE_PREPARE_PERSISTENT : 0;
  // The explicit length lets the view lack a trailing NUL; the tail pointer is null, so any text
  // after the first statement is ignored.
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, nullptr) != SQLITE_OK) fail();
  // Only spaces or comments: SQLite is content, but nothing would run.
  if (!stmt_) throw SqlError("no statement in the text");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old handle is finalized before the other's is taken; otherwise it would leak.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

void Statement::fail() const {
  // A failed prepare leaves no statement, so the reason comes from the connection.
  throw SqlError(reasonOf(db_));
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may die right after the
  // call; parameter indexes start at 1.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) fail();
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail();
  return *this;
}

Statement& Statement::bindInteger(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
  return *this;
}

Statement& Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob still binds as a blob, not as NULL.
  if (sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : static_cast<const void*>(bytes.data()), bytes.size(),
                          SQLITE_TRANSIENT) != SQLITE_OK)
    fail();
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail always throws, so control never reaches the end of the function.
  fail();
}

void Statement::run() {
  while (step()) {
  }
}

Statement& Statement::reset() {
  // reset only rewinds; clear_bindings sets every parameter back to NULL, so values bound for one
  // run do not carry into the next.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  return *this;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name ? name : "";
}

Statement::Type Statement::type(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return Type::Integer;
    case SQLITE_FLOAT:
      return Type::Real;
    case SQLITE_TEXT:
      return Type::Text;
    case SQLITE_BLOB:
      return Type::Blob;
    default:
      return Type::Null;
  }
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const { return std::string(textView(column)); }

std::string_view Statement::textView(int column) const {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length comes from column_bytes, so NUL bytes inside the text are kept; the view lasts only
  // until the next step, reset or finalize.
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

std::span<const std::uint8_t> Statement::blob(int column) const {
  auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  return bytes ? std::span(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
               : std::span<const std::uint8_t>();
}

void execute(sqlite3* db, std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  // sqlite3_exec runs each statement in the text in turn and stops at the first error.
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : reasonOf(db);
    sqlite3_free(message);
    throw SqlError(reason);
  }
}

bool transaction(sqlite3* db, const std::function<bool()>& body) {
  execute(db, "BEGIN");
  bool committed = false;
  try {
    if (body()) {
      // A failing COMMIT throws too, and the catch below then rolls back.
      execute(db, "COMMIT");
      committed = true;
    }
  } catch (...) {
    // The rollback's own failure would hide the reason that matters.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // A body that returns false undoes its work without an error.
  if (!committed) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return committed;
}

}  // namespace platform::store
