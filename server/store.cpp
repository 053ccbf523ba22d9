#include "server/store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <stdexcept>
#include <thread>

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
  folded_name  TEXT NOT NULL DEFAULT '',
  stranger     INTEGER NOT NULL DEFAULT 0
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
-- Its columns `item` and `code` (what a favourite is, by which a second
-- one of it is found) are computed from the payload: kAddedColumns.
CREATE TABLE IF NOT EXISTS favourites (
  id      INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind    TEXT NOT NULL CHECK (kind IN ('road', 'busstop', 'place')),
  payload TEXT NOT NULL CHECK (json_valid(payload)),
  created INTEGER NOT NULL
);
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
    // 1 while a registered account is a stranger's (accountKnown); accounts
    // kept from before are known.
    {"accounts", "stranger", "ALTER TABLE accounts ADD COLUMN stranger INTEGER NOT NULL DEFAULT 0"},
    // What a favourite is, as its payload says: a road by district and name,
    // a bus stop by line, direction and number along it, a place by name;
    // and a place's feature and code when it has one. SQLite keeps them in
    // the indexes below, so that a favourite is found without reading the
    // user's others, and a change to a payload changes them with it.
    {"favourites", "item",
     "ALTER TABLE favourites ADD COLUMN item TEXT GENERATED ALWAYS AS (CASE kind "
     "WHEN 'road' THEN coalesce(json_extract(payload, '$.districtName'), '') || char(31) || "
     "coalesce(json_extract(payload, '$.roadName'), '') "
     "WHEN 'busstop' THEN coalesce(json_extract(payload, '$.busLineId'), '') || char(31) || "
     "coalesce(json_extract(payload, '$.flag'), '') || char(31) || coalesce(json_extract(payload, '$.strank'), '') "
     "ELSE json_extract(payload, '$.servPosName') END) VIRTUAL"},
    {"favourites", "code",
     "ALTER TABLE favourites ADD COLUMN code TEXT GENERATED ALWAYS AS (CASE WHEN kind = 'place' AND "
     "json_extract(payload, '$.servPosCode') <> '' THEN coalesce(json_extract(payload, '$.appId'), '') || char(31) || "
     "json_extract(payload, '$.servPosCode') END) VIRTUAL"},
};

}  // namespace

namespace {
// A thread's tag: the address of a thread-local object, distinct for every live thread.
const void* threadTag() {
  static thread_local const char tag = 0;
  return &tag;
}
}  // namespace

struct FairMutex::Waiter {
  explicit Waiter(const void* t) : thread(t) {}
  const void* thread;
  std::condition_variable turn;
  bool owns = false;
  Waiter* next = nullptr;
};

void FairMutex::lock() {
  std::unique_lock guard(mutex_);
  const void* self = threadTag();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  if (depth_ == 0) {
    owner_ = self;
    depth_ = 1;
    return;
  }
  Waiter me(self);
  (last_ ? last_->next : first_) = &me;
  last_ = &me;
  ++waiting_;
  // unlock() hands the lock over: the waiter wakes as its owner.
  me.turn.wait(guard, [&] { return me.owns; });
}

int FairMutex::waiting() {
  std::lock_guard guard(mutex_);
  return waiting_;
}

void FairMutex::unlock() {
  std::lock_guard guard(mutex_);
  if (--depth_ > 0) return;
  Waiter* next = first_;
  if (!next) {
    owner_ = nullptr;
    return;
  }
  first_ = next->next;
  if (!first_) last_ = nullptr;
  --waiting_;
  owner_ = next->thread;
  depth_ = 1;
  next->owns = true;
  // Under mutex_: the waiter, and its condition, live until it has seen `owns`.
  next->turn.notify_one();
}

// SQLite copies the write-ahead log into the database file (a checkpoint:
// every page written since the last one, then two fsyncs) in the commit
// that finds the log past its bound. With one connection under one lock,
// that commit held every request for the whole copy: under a flood of
// counted misses, each of which rewrites some 40 pages, a checkpoint came
// every 25 commits and took 25-650 ms of the lock. Here the server's
// connection only notes that the log has grown; a thread with a connection
// of its own copies it without the lock, a few passes until little is left,
// and once the log is long takes the lock for the last few pages, so that
// the log starts again from its beginning (it does at the first write after
// nothing in it is left to copy) rather than grow while writes keep coming.
// Commits are as durable as before (synchronous = NORMAL: in the log once
// committed; the log is synced before its pages are copied and the database
// after).
class Store::Checkpoints {
 public:
  // Pages in the log after which it is copied (SQLite's own default).
  static constexpr int kLogPages = 1000;
  // Pages left to copy that the last pass, under the lock, may copy; and
  // the passes without it to get there while writes keep coming (each pass
  // copies what came during the one before).
  static constexpr int kLockedPages = 200;
  static constexpr int kFreePasses = 16;
  // Pages in the log after which it is made to start again (the last pass,
  // under the lock), once no more than kLockedPages are left to copy; below
  // them, passes go on without the lock. Past kLongestLog it starts again
  // even with more left.
  static constexpr int kRestartPages = 8000;
  static constexpr int kLongestLog = 40000;
  // The log file's length kept when it starts again (pages of 4 KB): what
  // it reaches before each start under a steady flood, so that such a flood
  // does not cut it and grow it again each time (with 4 MB kept, a flood of
  // misses got through a fifth slower).
  static constexpr std::int64_t kKeptLogBytes = std::int64_t{kRestartPages} * 4096;

  Checkpoints(const std::filesystem::path& file, sqlite3* writer, FairMutex& storeMutex)
      : file_(file), writer_(writer), storeMutex_(storeMutex) {
    sqlite3* db = open();
    if (!db) {
      // Without a connection of its own, the writer checkpoints as SQLite would.
      sqlite3_wal_autocheckpoint(writer_, kLogPages);
      return;
    }
    sqlite3_close(db);
    // Once the log starts again, its file is cut back to kKeptLogBytes: the
    // length a burst gave it past that is not kept after the burst.
    const std::string limit = "PRAGMA journal_size_limit = " + std::to_string(kKeptLogBytes);
    sqlite3_exec(writer_, limit.c_str(), nullptr, nullptr, nullptr);
    // Replaces SQLite's own checkpoint in the commit.
    sqlite3_wal_hook(writer_, &Checkpoints::committed, this);
    thread_ = std::thread([this] { run(); });
  }

  ~Checkpoints() {
    {
      std::lock_guard guard(mutex_);
      stopping_ = true;
    }
    wanted_.notify_all();
    if (thread_.joinable()) {
      thread_.join();
      sqlite3_wal_hook(writer_, nullptr, nullptr);
    }
  }

 private:
  // Called in each commit of the server's connection, under the store lock:
  // asks for a pass once the log has grown by kLogPages since the last ask,
  // never copies. Not at every commit past the bound: a pass running as a
  // write begins keeps the log from starting again, and makes the reads of
  // that write wait for the pass's syncs.
  static int committed(void* self, sqlite3*, const char*, int pages) {
    auto* checkpoints = static_cast<Checkpoints*>(self);
    if (pages < checkpoints->seen_) checkpoints->askedAt_ = 0;  // the log has started again
    checkpoints->seen_ = pages;
    if (pages >= checkpoints->askedAt_ + kLogPages) {
      checkpoints->askedAt_ = pages;
      checkpoints->want();
    }
    return SQLITE_OK;
  }

  void want() {
    {
      std::lock_guard guard(mutex_);
      due_ = true;
    }
    wanted_.notify_one();
  }

  struct Pass {
    int logged = 0;  // pages in the log
    int left = 0;    // of them not yet in the database
  };
  // The checkpointing connection, open only while it copies: while a second
  // connection was open, the server's commits cost more (a lone login, three
  // commits, took 2.0 ms rather than 1.3).
  sqlite3* open() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
    // A connection reads the file's header, and so learns that it keeps a
    // log, only once it is first used.
    sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
    return db;
  }

  static Pass pass(sqlite3* db, int mode = SQLITE_CHECKPOINT_PASSIVE) {
    int logged = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db, "main", mode, &logged, &copied);
    if (rc != SQLITE_OK) return {};
    return {logged, logged - copied};
  }

  void run() {
    std::unique_lock guard(mutex_);
    for (;;) {
      wanted_.wait(guard, [&] { return stopping_ || due_; });
      if (stopping_) return;
      due_ = false;
      guard.unlock();
      if (sqlite3* db = open()) {
        Pass done = pass(db);
        for (int passes = 1; done.left > kLockedPages && passes < kFreePasses; ++passes) done = pass(db);
        // A pass that copied all is not enough when writes keep coming: the
        // next one would have to begin before any other commit. Under the
        // lock, nothing commits, and the log starts again (RESTART); left
        // to the passes alone it grew past 600 MB, and a pass over it took
        // 130 ms.
        if (done.logged >= kRestartPages && (done.left <= kLockedPages || done.logged >= kLongestLog)) {
          std::lock_guard store(storeMutex_);
          pass(db, SQLITE_CHECKPOINT_RESTART);
        }
        sqlite3_close(db);
      }
      guard.lock();
    }
  }

  const std::filesystem::path file_;
  sqlite3* writer_;
  FairMutex& storeMutex_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  bool due_ = false;
  bool stopping_ = false;
  // The log's length in pages at the last commit, and at the last ask for a
  // pass (only committed() uses them, under the store lock).
  int seen_ = 0;
  int askedAt_ = 0;
  std::thread thread_;
};

Store::Store(const std::filesystem::path& file) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 2000);
  sqlite3_progress_handler(
      db_, 100,
      [](void* steps) {
        static_cast<std::atomic<std::int64_t>*>(steps)->fetch_add(1, std::memory_order_relaxed);
        return 0;
      },
      &steps_);
  // Synced at checkpoints only: a committed write survives a crash of the
  // server, and a start no longer waits on a disk flush per statement.
  exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
  // The schema and its added columns in one transaction: one commit, not one per statement.
  transaction([&] {
    exec(kSchema);
    migrate();
  });
  checkpoints_ = std::make_unique<Checkpoints>(file, db_, mutex_);
}

bool Store::hasColumn(std::string_view table, std::string_view column) {
  // table_xinfo: table_info leaves out generated columns.
  auto query = prepare("SELECT 1 FROM pragma_table_xinfo(?1) WHERE name = ?2");
  query.bind(1, table).bind(2, column);
  return query.step();
}

void Store::migrate() {
  for (const auto& added : kAddedColumns)
    if (!hasColumn(added.table, added.column)) exec(added.sql);
  exec("CREATE INDEX IF NOT EXISTS accounts_folded_name ON accounts(folded_name)");
  // What makes room for a newcomer, oldest first: strangers' accounts, and
  // comments without an account (user_id NULL, by their time: one index
  // serves that and an account's comments, which an account that goes
  // leaves without one). A device is found by its digest whichever accounts
  // know it.
  exec(
      "CREATE INDEX IF NOT EXISTS accounts_strangers ON accounts(created) WHERE stranger = 1;"
      "CREATE INDEX IF NOT EXISTS feedback_user ON feedback(user_id, created);"
      "CREATE INDEX IF NOT EXISTS known_devices_digest ON known_devices(digest);");
  // A user's favourites of a kind newest first, and one of them by what it
  // is (or a place by its code): each look-up reads only what it finds.
  exec(
      "CREATE INDEX IF NOT EXISTS favourites_newest ON favourites(user_id, kind, created);"
      "CREATE INDEX IF NOT EXISTS favourites_item ON favourites(user_id, kind, item);"
      "CREATE INDEX IF NOT EXISTS favourites_code ON favourites(user_id, code) WHERE code IS NOT NULL;"
      "DROP INDEX IF EXISTS favourites_user;");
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

Store::~Store() {
  // The checkpointer's connection closes first: the last one to close copies
  // what is left of the log and removes it.
  checkpoints_.reset();
  sqlite3_close(db_);
}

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
