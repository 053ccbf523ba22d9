#include "server/store.h"

#include <sqlite3.h>

#include <stdexcept>

#include "server/method_support.h"

namespace citysim {

namespace {

// The layout that the server methods share. Times are seconds since the epoch.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id           INTEGER PRIMARY KEY,
  login_name   TEXT NOT NULL UNIQUE,
  name         TEXT NOT NULL DEFAULT '',
  password_md5 TEXT NOT NULL,
  phone        TEXT NOT NULL DEFAULT '',
  email        TEXT NOT NULL DEFAULT '',
  created      INTEGER NOT NULL,
  score        INTEGER NOT NULL DEFAULT 0,
  folded_name  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS accounts_email ON accounts(lower(email));
CREATE TABLE IF NOT EXISTS social_accounts (
  platform TEXT NOT NULL,
  uid      TEXT NOT NULL,
  user_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  PRIMARY KEY (platform, uid)
);
CREATE TABLE IF NOT EXISTS sessions (
  id      TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS messages (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title      TEXT NOT NULL,
  content    TEXT NOT NULL DEFAULT '',
  jump_id    INTEGER NOT NULL DEFAULT 0,
  jump_value TEXT NOT NULL DEFAULT '',
  time       INTEGER NOT NULL,
  read       INTEGER NOT NULL DEFAULT 0,
  type       TEXT NOT NULL DEFAULT '',
  app_type   TEXT NOT NULL DEFAULT '',
  msg_param  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS messages_user ON messages(user_id, time);
CREATE TABLE IF NOT EXISTS favourites (
  id      INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind    TEXT NOT NULL CHECK (kind IN ('road', 'busstop', 'place')),
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  created INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS favourites_user ON favourites(user_id, kind);
CREATE TABLE IF NOT EXISTS feedback_categories (
  id   INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS feedback (
  id          INTEGER PRIMARY KEY,
  user_id     INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
  category_id INTEGER REFERENCES feedback_categories(id),
  content     TEXT NOT NULL,
  contact     TEXT NOT NULL DEFAULT '',
  created     INTEGER NOT NULL,
  qa_type     TEXT NOT NULL DEFAULT '',
  title       TEXT NOT NULL DEFAULT '',
  channel     TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS validation_codes (
  id      INTEGER PRIMARY KEY,
  email   TEXT NOT NULL,
  code    TEXT NOT NULL,
  expires INTEGER NOT NULL,
  used    INTEGER NOT NULL DEFAULT 0,
  misses  INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL DEFAULT 0
);
-- Codes are looked up by address without regard to case, and expired ones
-- go by their expiry: neither may read every live code.
CREATE INDEX IF NOT EXISTS validation_codes_lower_email ON validation_codes(lower(email));
CREATE INDEX IF NOT EXISTS validation_codes_expires ON validation_codes(expires);
CREATE TABLE IF NOT EXISTS attempt_counts (
  key        TEXT PRIMARY KEY,
  count      INTEGER NOT NULL,
  since      INTEGER NOT NULL,
  last       INTEGER NOT NULL,
  held_until INTEGER NOT NULL,
  expires    INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS attempt_counts_expires ON attempt_counts(expires);
CREATE TABLE IF NOT EXISTS known_addresses (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  address    TEXT NOT NULL,
  last       INTEGER NOT NULL,
  PRIMARY KEY (account_id, address)
);
CREATE TABLE IF NOT EXISTS known_devices (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  digest     TEXT NOT NULL,
  last       INTEGER NOT NULL,
  PRIMARY KEY (account_id, digest)
);
CREATE TABLE IF NOT EXISTS adverts (
  id          TEXT PRIMARY KEY,
  title       TEXT NOT NULL,
  popu_url    TEXT NOT NULL,
  picture_url TEXT NOT NULL DEFAULT '',
  clicks      INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS click_counts (
  app_id TEXT PRIMARY KEY,
  clicks INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS system_params (
  name  TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
-- Mail promised and not yet in the mailbox file, oldest first (Mailbox).
CREATE TABLE IF NOT EXISTS outgoing_mail (
  id        INTEGER PRIMARY KEY,
  recipient TEXT NOT NULL,
  subject   TEXT NOT NULL,
  body      TEXT NOT NULL,
  sent      INTEGER NOT NULL
);
)sql";

// The sample accounts; server/README.md lists their plain passwords.
struct SampleAccount {
  std::int64_t id;
  const char* loginName;
  const char* name;
  const char* passwordMd5;
  const char* phone;
  const char* email;
  std::int64_t score;
};
constexpr SampleAccount kSampleAccounts[] = {
    {1001, "hesha", "禾沙市民", "7e237fb4d54d68d0acacb817d4b6dff0", "13800571001", "citizen@hesha-city.cn", 128},
    {1002, "xiaoming", "小明", "94dfdccb186a8b43603ca26ef7c202eb", "13900571002", "xiaoming@hesha-city.cn", 36},
};

// The server's own settings: what the key fetches hand out.
constexpr std::pair<std::string_view, std::string_view> kSampleParams[] = {
    {param::kDesKey, "Hs7q2Wx9kLm4"},
    {param::kMapCloudKey, "b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30"},
    {param::kParkingTable, "100231"},
    {param::kBicycleTable, "100232"},
    {param::kServiceTable, "100233"},
    {param::kNewestVersion, "1.0"},
    {param::kVersionNotes, "全新首页与出行小秘书%实时公交到站提醒%修复已知问题"},
    {param::kVersionDownload, "http://127.0.0.1:8787/hesha/download/index.html"},
    {param::kVersionForced, "0"},
    {param::kVersionAlertMinutes, "60"},
};

// Columns added after the first release of the schema: a kept data folder
// made before them gets them on open.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* sql;
};
constexpr AddedColumn kAddedColumns[] = {
    {"accounts", "score", "ALTER TABLE accounts ADD COLUMN score INTEGER NOT NULL DEFAULT 0"},
    {"messages", "type", "ALTER TABLE messages ADD COLUMN type TEXT NOT NULL DEFAULT ''"},
    {"messages", "app_type", "ALTER TABLE messages ADD COLUMN app_type TEXT NOT NULL DEFAULT ''"},
    {"messages", "msg_param", "ALTER TABLE messages ADD COLUMN msg_param TEXT NOT NULL DEFAULT ''"},
    {"feedback", "qa_type", "ALTER TABLE feedback ADD COLUMN qa_type TEXT NOT NULL DEFAULT ''"},
    {"feedback", "title", "ALTER TABLE feedback ADD COLUMN title TEXT NOT NULL DEFAULT ''"},
    {"feedback", "channel", "ALTER TABLE feedback ADD COLUMN channel TEXT NOT NULL DEFAULT ''"},
    {"validation_codes", "misses", "ALTER TABLE validation_codes ADD COLUMN misses INTEGER NOT NULL DEFAULT 0"},
    {"validation_codes", "created", "ALTER TABLE validation_codes ADD COLUMN created INTEGER NOT NULL DEFAULT 0"},
    {"accounts", "folded_name", "ALTER TABLE accounts ADD COLUMN folded_name TEXT NOT NULL DEFAULT ''"},
};

}  // namespace

Store::Store(const std::filesystem::path& file) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 2000);
  // Synced at checkpoints only: a committed write survives a crash of the
  // server, and a start no longer waits on a disk flush per statement.
  exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  // The schema and its added columns in one transaction: one commit, not one per statement.
  transaction([&] {
    exec(kSchema);
    migrate();
  });
}

bool Store::hasColumn(std::string_view table, std::string_view column) {
  auto query = prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  query.bind(1, table).bind(2, column);
  return query.step();
}

void Store::migrate() {
  for (const auto& added : kAddedColumns)
    if (!hasColumn(added.table, added.column)) exec(added.sql);
  exec("CREATE INDEX IF NOT EXISTS accounts_folded_name ON accounts(folded_name)");
  // No look-up compares codes' addresses as they are written: its index was
  // only a cost on every code kept.
  exec("DROP INDEX IF EXISTS validation_codes_email");
  foldNames();
}

// Accounts made before names were folded get their folded name, and every
// account gets it again once names fold otherwise (kNameFold, kept as
// NAMES_FOLDED): a name typed as it was registered still finds its account.
void Store::foldNames() {
  static constexpr std::string_view kFoldMark = "NAMES_FOLDED";
  auto mark = prepare("SELECT value FROM system_params WHERE name = ?1");
  mark.bind(1, kFoldMark);
  const bool current = mark.step() && mark.text(0) == kNameFold;
  mark.reset();
  auto unfolded = prepare(current ? "SELECT id, login_name FROM accounts WHERE folded_name = ''"
                                  : "SELECT id, login_name FROM accounts");
  auto set = prepare("UPDATE accounts SET folded_name = ?1 WHERE id = ?2");
  while (unfolded.step()) {
    set.bind(1, foldedName(unfolded.text(1))).bind(2, unfolded.integer(0)).run();
    set.reset();
  }
  if (!current)
    prepare("INSERT OR REPLACE INTO system_params (name, value) VALUES (?1, ?2)")
        .bind(1, kFoldMark)
        .bind(2, kNameFold)
        .run();
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) { platform::store::execute(db_, sql); }

void Store::transaction(const std::function<void()>& body) {
  auto guard = lock();
  platform::store::transaction(db_, [&] {
    body();
    return true;
  });
}

Statement Store::prepare(std::string_view sql) { return Statement(db_, sql); }

std::int64_t Store::lastInsertId() { return sqlite3_last_insert_rowid(db_); }

int Store::changes() { return sqlite3_changes(db_); }

void Store::seed(std::int64_t createdAt) {
  transaction([&] {
    auto account = prepare(
        "INSERT OR IGNORE INTO accounts (id, login_name, name, password_md5, phone, email, created, score) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const auto& a : kSampleAccounts) {
      account.bind(1, a.id).bind(2, a.loginName).bind(3, a.name).bind(4, a.passwordMd5);
      account.bind(5, a.phone).bind(6, a.email).bind(7, createdAt).bind(8, a.score).run();
      account.reset();
    }
    foldNames();
    auto setting = prepare("INSERT OR IGNORE INTO system_params (name, value) VALUES (?1, ?2)");
    for (const auto& [name, value] : kSampleParams) {
      setting.bind(1, name).bind(2, value).run();
      setting.reset();
    }
  });
}

std::optional<std::string> Store::systemParam(std::string_view name) {
  auto guard = lock();
  auto query = prepare("SELECT value FROM system_params WHERE name = ?1");
  query.bind(1, name);
  if (!query.step()) return std::nullopt;
  return query.text(0);
}

void Store::setSystemParam(std::string_view name, std::string_view value) {
  auto guard = lock();
  prepare(
      "INSERT INTO system_params (name, value) VALUES (?1, ?2) "
      "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
      .bind(1, name)
      .bind(2, value)
      .run();
}

}  // namespace citysim
