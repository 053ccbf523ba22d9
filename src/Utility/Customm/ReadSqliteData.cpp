/*
 * Stores and reads the app's cached data in SQLite tables whose columns are fixed by the layout
 * each table name selects. The store holds one lazily opened connection: the read-write local
 * file, created if missing, or the read-only city file. `binding_` records which of the two was
 * chosen. Every public method takes `mutex_` first and then goes through `open` or
 * `openWithTable`; the private helpers assume that lock is held. Each upsert looks the key up and
 * then inserts or updates inside one transaction. Reads turn rows into records keyed by column
 * name, and failures come back as logs or empty answers.
 */
#include "src/Utility/Customm/ReadSqliteData.h"

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/store/database.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;
using platform::store::Connection;
using platform::store::Database;
using platform::store::quoteIdentifier;
using platform::store::SqlValues;

namespace {

// The local file's name, resolved by UICustommFile::dataFilePath unless the store was given
// explicit files.
constexpr std::string_view kLocalDatabase = "localCacheDatabase.sqlite3";

// Wraps a view in a string Record so that it can be bound as a statement parameter.
Record text(std::string_view s) { return Record(std::string(s)); }

// Table and column names are spliced into the SQL text rather than bound, so every one goes
// through quoteIdentifier.
std::string q(std::string_view name) { return quoteIdentifier(name); }

// A stored value as text; nothing for NULL and for blobs.
std::optional<std::string> textValue(const Record& v) {
  if (v.is_null() || v.is_binary()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  // Numbers and other non-string values are turned into text by valueText, with "" as its
  // fallback.
  return platform::base::valueText(v, "");
}

// A removed message keeps its row under its notice id with its texts
// emptied: the state says it was removed.
constexpr const char* kRemoveMessageSet =
    " SET msgState = ?, msgTitle = '', msgContent = '', msgJumpValue = '', msgParam = ''";

// Shared by the three upserts: it logs once per call with the outcome of whichever statement ran,
// and reports a failure when the look-up itself failed.
void logWrite(bool ok) {
  if (ok)
    platform::base::logDebug("insert or updata success！");
  else
    platform::base::logWarning("insert or updata failure！");
}

}  // namespace

// explicitFiles_ stays false, so `open` resolves the bundled city file and the documents-folder
// file.
ReadSqliteData::ReadSqliteData(Tables tables, CurrentUser currentUser)
    : tables_(std::move(tables)), currentUser_(std::move(currentUser)) {}

// explicitFiles_ set to true makes `open` use these two paths exactly as given.
ReadSqliteData::ReadSqliteData(Tables tables, std::filesystem::path localFile, std::filesystem::path cityFile,
                               CurrentUser currentUser)
    : tables_(std::move(tables)),
      currentUser_(std::move(currentUser)),
      localFile_(std::move(localFile)),
      cityFile_(std::move(cityFile)),
      explicitFiles_(true) {}

ReadSqliteData::~ReadSqliteData() = default;

// ---- layouts ----

ReadSqliteData::Layout ReadSqliteData::layoutOf(std::string_view table) const {
  // An unset (empty) slot never matches, so a table named "" with no main-page name configured
  // still gets the key-value layout.
  auto is = [&](const std::string& name) { return !name.empty() && name == table; };
  // When two slots hold the same name, the first check wins; for example, main page beats message
  // box.
  if (is(tables_.mainPage)) return Layout::MainPage;
  if (is(tables_.messageBox)) return Layout::MessageBox;
  if (is(tables_.trainCity)) return Layout::TrainCity;
  if (is(tables_.airCity)) return Layout::AirCity;
  if (is(tables_.imageCache)) return Layout::ImageCache;
  return Layout::KeyValue;
}

const std::vector<std::string>& ReadSqliteData::columnsOf(Layout layout) {
  // These are static locals built on the first call, so the returned references stay valid for the
  // rest of the program.
  static const std::vector<std::string> mainPage{"nameKey",   "jsonData", "itemClassName",
                                                 "itemTitle", "itemTag",  "itemState"};
  static const std::vector<std::string> messageBox{"msgTitle",     "msgContent", "msgNoticeIdID", "msgState",
                                                   "msgCreatDate", "msgType",    "msgAppType",    "msgJumpId",
                                                   "msgJumpValue", "msgParam",   "msgDeviceId",   "msguserID"};
  static const std::vector<std::string> city{"CITY_NAME", "CITY_CODE", "CITY_PINYIN"};
  static const std::vector<std::string> image{"Adver_imageName", "Adver_imageKey", "Adver_imageTimeKey"};
  static const std::vector<std::string> keyValue{"nameKey", "jsonData"};
  switch (layout) {
    case Layout::MainPage:
      return mainPage;
    case Layout::MessageBox:
      return messageBox;
    // Train and air city tables share the same three columns.
    case Layout::TrainCity:
    case Layout::AirCity:
      return city;
    case Layout::ImageCache:
      return image;
    case Layout::KeyValue:
      break;
  }
  // KeyValue, and any value outside the enum, gets the two-column layout.
  return keyValue;
}

// ---- connection ----

Database* ReadSqliteData::open(Binding wanted) {
  // The first call fixes the binding. Later calls asking for another one are ignored: after a
  // local write, a city request still opens the local file. Only creatDatabase and
  // creatLocalDatabase change it.
  if (binding_ == Binding::None) binding_ = wanted;
  // An open connection is returned whatever binding was asked for.
  if (db_) return db_.get();
  std::optional<std::filesystem::path> file;
  if (binding_ == Binding::City) {
    if (explicitFiles_)
      file = cityFile_;
    else
      file = UICustommFile::getBundleFilePath("CitySql", "s3db");
  } else {
    file = explicitFiles_ ? localFile_ : UICustommFile::dataFilePath(kLocalDatabase);
  }
  // With no path, nothing is opened and the error below is logged.
  if (file)
    db_ = Database::open(*file, binding_ == Binding::City ? Database::Mode::ReadOnly : Database::Mode::ReadWriteCreate);
  // A failed open leaves db_ null, so the next operation tries to open it again.
  if (!db_) platform::base::logError("数据库打开失败");
  return db_.get();
}

// Only positive answers are cached. A missing table is asked about again each time, so a table
// created later is still found.
bool ReadSqliteData::existsLocked(std::string_view table) {
  if (!db_) return false;
  if (knownTables_.count(table)) return true;
  bool exists = db_->use([&](Connection& c) { return c.tableExists(table); });
  if (exists) knownTables_.emplace(table);
  return exists;
}

// For example, a key-value table gets two text columns, nameKey and jsonData. Because of IF NOT
// EXISTS, an existing table of that name is left as it is, even if its columns differ.
bool ReadSqliteData::createLocked(std::string_view table) {
  if (!db_) return false;
  const Layout layout = layoutOf(table);
  std::string sql = "CREATE TABLE IF NOT EXISTS " + q(table) + " (";
  const auto& columns = columnsOf(layout);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    // Only the first image column, Adver_imageName, is a blob, because that column holds the image
    // bytes.
    sql += q(columns[i]) + (layout == Layout::ImageCache && i == 0 ? " blob" : " text");
  }
  sql += ")";
  bool ok = db_->exec(sql);
  if (ok) knownTables_.emplace(table);
  return ok;
}

Database* ReadSqliteData::openWithTable(std::string_view table) {
  // Asks for the local binding, but a store already bound to the city file keeps using it. A
  // failed create is ignored here, so the statement that follows reports the failure.
  Database* db = open(Binding::Local);
  if (db && !existsLocked(table)) createLocked(table);
  return db;
}

// Without a provider the id is "", so message rows are read and written under an empty user id.
std::string ReadSqliteData::currentUserId() const { return currentUser_ ? currentUser_() : std::string(); }

bool ReadSqliteData::creatDatabase() {
  std::lock_guard lock(mutex_);
  // Switching files closes the connection and forgets the known tables, because they belong to the
  // old file; when already local, the open connection is reused.
  if (binding_ != Binding::Local) {
    db_.reset();
    knownTables_.clear();
  }
  binding_ = Binding::Local;
  return open(Binding::Local) != nullptr;
}

bool ReadSqliteData::creatLocalDatabase() {
  std::lock_guard lock(mutex_);
  // The same switch as in creatDatabase, towards the city file.
  if (binding_ != Binding::City) {
    db_.reset();
    knownTables_.clear();
  }
  binding_ = Binding::City;
  return open(Binding::City) != nullptr;
}

bool ReadSqliteData::openSqlite(std::string_view table) {
  std::lock_guard lock(mutex_);
  return openWithTable(table) != nullptr;
}

void ReadSqliteData::closeDatabase() {
  std::lock_guard lock(mutex_);
  // binding_ is kept, so the next operation reopens the same file.
  db_.reset();
  knownTables_.clear();
}

bool ReadSqliteData::creatTable(std::string_view table) {
  std::lock_guard lock(mutex_);
  // Runs CREATE TABLE IF NOT EXISTS even when the table is known, so an existing table still
  // answers true.
  return open(Binding::Local) && createLocked(table);
}

bool ReadSqliteData::tableExists(std::string_view table) {
  std::lock_guard lock(mutex_);
  return open(Binding::Local) && existsLocked(table);
}

// ---- upserts ----

void ReadSqliteData::insertVersionData(std::string_view table, std::string_view key, std::string_view data) {
  std::lock_guard lock(mutex_);
  const Layout layout = layoutOf(table);
  std::string select, update, insert;
  SqlValues keyValues, updateValues, insertValues;
  // The layout decides which column acts as the key. City and image tables return before the
  // database is opened.
  switch (layout) {
    case Layout::MainPage:
      select = "SELECT 1 FROM " + q(table) + " WHERE itemTitle = ? LIMIT 1";
      update = "UPDATE " + q(table) + " SET jsonData = ? WHERE itemTitle = ?";
      insert = "INSERT INTO " + q(table) + " (jsonData, itemTitle) VALUES (?, ?)";
      keyValues = {text(key)};
      // Update and insert share parameters because both place data first and the key second.
      updateValues = insertValues = {text(data), text(key)};
      break;
    case Layout::MessageBox: {
      // A message's read state belongs to one user: the look-up and the
      // update match the current user, so one account never marks another's messages.
      const std::string user = currentUserId();
      select = "SELECT 1 FROM " + q(table) + " WHERE msgNoticeIdID = ? AND msguserID = ? LIMIT 1";
      // A row already in the removed state is not matched, so that message stays removed; a NULL
      // state compares as ''.
      update = "UPDATE " + q(table) +
               " SET msgState = ? WHERE msgNoticeIdID = ? AND msguserID = ? AND IFNULL(msgState, '') <> ?";
      insert = "INSERT INTO " + q(table) + " (msgState, msgNoticeIdID, msguserID) VALUES (?, ?, ?)";
      // The user id converts to a string Record, so it is bound like the key.
      keyValues = {text(key), user};
      insertValues = {text(data), text(key), user};
      updateValues = {text(data), text(key), user, std::string(kRemovedMessageState)};
      break;
    }
    case Layout::KeyValue:
      select = "SELECT 1 FROM " + q(table) + " WHERE nameKey = ? LIMIT 1";
      update = "UPDATE " + q(table) + " SET jsonData = ? WHERE nameKey = ?";
      insert = "INSERT INTO " + q(table) + " (jsonData, nameKey) VALUES (?, ?)";
      keyValues = {text(key)};
      updateValues = insertValues = {text(data), text(key)};
      break;
    default:
      return;  // city and image tables are not written this way
  }
  Database* db = openWithTable(table);
  if (!db) return;
  bool written = false;
  // The lambda answers true so that the transaction ends normally; the outcome reaches the log
  // only through `written`.
  db->transaction([&](Connection& c) {
    auto found = c.query(select, keyValues);
    // A failed look-up writes nothing. No row means insert; any row means update.
    if (found) written = found->empty() ? c.run(insert, insertValues) : c.run(update, updateValues);
    return true;
  });
  logWrite(written);
}

// Only nameKey identifies a tile. For an existing key just jsonData changes: a second call with
// key "a" and a new title keeps the first title.
void ReadSqliteData::insertData(std::string_view table, std::string_view key, std::string_view data,
                                std::string_view className, std::string_view classTitle, std::string_view classTag,
                                std::string_view classState) {
  std::lock_guard lock(mutex_);
  Database* db = openWithTable(table);
  if (!db) return;
  bool written = false;
  db->transaction([&](Connection& c) {
    auto found = c.query("SELECT 1 FROM " + q(table) + " WHERE nameKey = ? LIMIT 1", {text(key)});
    // A failed look-up leaves `written` false and writes nothing.
    if (!found) return true;
    if (!found->empty())
      written = c.run("UPDATE " + q(table) + " SET jsonData = ? WHERE nameKey = ?", {text(data), text(key)});
    else
      written = c.run("INSERT INTO " + q(table) +
                          " (nameKey, jsonData, itemClassName, itemTitle, itemTag, itemState)"
                          " VALUES (?, ?, ?, ?, ?, ?)",
                      {text(key), text(data), text(className), text(classTitle), text(classTag), text(classState)});
    return true;
  });
  logWrite(written);
}

// The user comes from msgUserID, not from the current-user provider, so messages can be stored for
// any user.
void ReadSqliteData::insertMsgData(std::string_view table, std::string_view msgTitle, std::string_view msgContent,
                                   std::string_view msgJumpID, std::string_view msgJumpValue,
                                   std::string_view msgCreatDate, std::string_view msgType, std::string_view msgAppType,
                                   std::string_view msgNoticeId, std::string_view msgParam,
                                   std::string_view msgDeviceId, std::string_view msgReadState,
                                   std::string_view msgUserID) {
  std::lock_guard lock(mutex_);
  Database* db = openWithTable(table);
  if (!db) return;
  bool written = false;
  db->transaction([&](Connection& c) {
    // The look-up key is the pair of notice id and user id, so the same notice held by two users
    // gives two rows.
    auto found = c.query("SELECT 1 FROM " + q(table) + " WHERE msgNoticeIdID = ? AND msguserID = ? LIMIT 1",
                         {text(msgNoticeId), text(msgUserID)});
    if (!found) return true;
    if (!found->empty()) {
      // Only this user's copy of the notice changes state; a removed one stays removed.
      written = c.run("UPDATE " + q(table) +
                          " SET msgState = ? WHERE msgNoticeIdID = ? AND msguserID = ? AND IFNULL(msgState, '') <> ?",
                      {text(msgReadState), text(msgNoticeId), text(msgUserID), std::string(kRemovedMessageState)});
    } else {
      written = c.run(
          "INSERT INTO " + q(table) +
              " (msgTitle, msgContent, msgNoticeIdID, msgState, msgCreatDate, msgType, msgAppType,"
              " msgJumpId, msgJumpValue, msgParam, msgDeviceId, msguserID)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {text(msgTitle), text(msgContent), text(msgNoticeId), text(msgReadState), text(msgCreatDate), text(msgType),
           text(msgAppType), text(msgJumpID), text(msgJumpValue), text(msgParam), text(msgDeviceId), text(msgUserID)});
    }
    return true;
  });
  logWrite(written);
}

// ---- reads ----

std::optional<std::string> ReadSqliteData::getFileData(std::string_view table, std::string_view key, int mark) {
  // The mark picks both the column read and the column matched. The table's layout is not checked,
  // so mark 1 on a table without itemTag makes the query fail and returns nothing.
  std::lock_guard lock(mutex_);
  std::string sql;
  if (mark == 0)
    sql = "SELECT jsonData FROM " + q(table) + " WHERE nameKey = ? ORDER BY rowid LIMIT 1";
  else if (mark == 1)
    sql = "SELECT itemState FROM " + q(table) + " WHERE itemTag = ? ORDER BY rowid LIMIT 1";
  else
    return std::nullopt;
  Database* db = openWithTable(table);
  if (!db) return std::nullopt;
  // With duplicate keys, ORDER BY rowid LIMIT 1 answers the earliest row inserted.
  auto rows = db->query(sql, {text(key)});
  if (!rows || rows->empty() || rows->rows[0].empty()) return std::nullopt;
  // A blob or NULL in that cell gives nothing.
  return textValue(rows->rows[0][0]);
}

std::optional<Record> ReadSqliteData::readSqliteFile(std::string_view table, int markSql) {
  std::lock_guard lock(mutex_);
  const Layout layout = layoutOf(table);
  // City tables are read through the city binding; every other table goes through openWithTable.
  const bool city = layout == Layout::TrainCity || layout == Layout::AirCity;
  Database* db = city ? open(Binding::City) : openWithTable(table);
  if (!db) return std::nullopt;
  if (city && !existsLocked(table)) createLocked(table);  // fails on the read-only city database

  std::string sql = "SELECT * FROM " + q(table);
  SqlValues params;
  switch (layout) {
    case Layout::TrainCity:
    case Layout::AirCity:
      break;
    case Layout::MainPage:
      if (markSql == 0) {
        sql += " WHERE itemState <> ?";
        // In SQL, NULL <> 'X' is not true, so a tile with a NULL itemState is left out as well.
        params = {"X"};
      }
      break;
    case Layout::MessageBox:
      sql += " WHERE msguserID = ?";
      params = {currentUserId()};
      if (markSql == 0) {
        // IFNULL keeps messages whose state is NULL.
        sql += " AND IFNULL(msgState, '') <> ?";
        params.push_back(std::string(kRemovedMessageState));
      }
      break;
    default:
      // Other layouts answer an empty list rather than nothing, after the database is opened and
      // the table created if missing.
      return Record::array();
  }
  sql += " ORDER BY rowid";

  Record list = Record::array();
  auto rows = db->query(sql, params);
  // A failed query answers an empty list; nothing is returned only when the database cannot be
  // opened.
  if (!rows) return list;
  const auto& columns = columnsOf(layout);
  for (size_t i = 0; i < rows->size(); ++i) {
    Record record = Record::object();
    // A NULL column is simply left out; the columns after it are kept.
    for (const auto& column : columns) {
      // Cells are read by column name, so the record keeps this layout's column names whatever
      // order the table stores them in.
      if (auto value = textValue(rows->value(i, column))) record[column] = *value;
    }
    list.push_back(std::move(record));
  }
  return list;
}

void ReadSqliteData::selectImageData(std::string_view table, std::string_view key,
                                     const std::function<void(const std::string&)>& success,
                                     const std::function<void(const std::string&)>& failure) {
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(mutex_);
    // The table queried is the configured image table, not the `table` argument. With no image
    // table configured the answer is failure.
    const std::optional<std::string> imageTable =
        tables_.imageCache.empty() ? std::nullopt : std::optional(tables_.imageCache);
    if (openWithTable(table) && imageTable) {
      auto rows = db_->query(
          "SELECT Adver_imageName FROM " + q(*imageTable) + " WHERE Adver_imageKey = ? ORDER BY rowid LIMIT 1",
          {text(key)});
      if (rows && !rows->empty()) {
        const Record& v = rows->rows[0][0];
        // Blob bytes are copied into a string. A text value goes through textValue, which drops
        // NULL.
        if (v.is_binary())
          bytes = std::string(v.get_binary().begin(), v.get_binary().end());
        else
          bytes = textValue(v);
      }
    }
  }
  // Callbacks run outside the lock: they may use the store again.
  if (bytes) {
    if (success) success(*bytes);
  } else if (failure) {
    // The failure text is always "error", whether the key was missing or the database could not be
    // opened.
    failure("error");
  }
}

// ---- other writes ----

void ReadSqliteData::updataData(std::string_view table, std::string_view key, std::string_view value,
                                std::string_view key2) {
  std::lock_guard lock(mutex_);
  // Any layout other than main page returns without opening the database.
  if (layoutOf(table) != Layout::MainPage) return;
  Database* db = openWithTable(table);
  if (!db) return;
  bool ok = false;
  db->transaction([&](Connection& c) {
    // key matches itemTag, so every tile with that tag gets the new state (value) and jsonData
    // (key2).
    ok = c.run("UPDATE " + q(table) + " SET itemState = ?, jsonData = ? WHERE itemTag = ?",
               {text(value), text(key2), text(key)});
    return true;
  });
  if (ok)
    platform::base::logDebug("updata success！");
  else
    platform::base::logWarning("updata failure！");
}

// The first parameter is not used; rows always go to the configured image table.
void ReadSqliteData::insertImgaeData(std::string_view, std::string_view value, std::string_view key,
                                     std::string_view insertTime) {
  std::lock_guard lock(mutex_);
  const std::optional<std::string> imageTable =
      tables_.imageCache.empty() ? std::nullopt : std::optional(tables_.imageCache);
  if (!imageTable) {
    platform::base::logWarning("插入失败");
    return;
  }
  Database* db = openWithTable(*imageTable);
  if (!db) return;
  bool ok = false;
  // The value's bytes become a binary Record, so they are stored as a blob.
  Record blob = Record::binary(Record::binary_t::container_type(value.begin(), value.end()));
  // This is a plain INSERT. Storing the same key twice gives two rows, and selectImageData answers
  // the earlier one.
  db->transaction([&](Connection& c) {
    ok = c.run("INSERT INTO " + q(*imageTable) +
                   " (Adver_imageName, Adver_imageKey, Adver_imageTimeKey)"
                   " VALUES (?, ?, ?)",
               {blob, text(key), text(insertTime)});
    return true;
  });
  if (!ok) platform::base::logWarning("插入失败");
}

void ReadSqliteData::deleteMessage(std::string_view table, std::string_view content) {
  std::lock_guard lock(mutex_);
  Database* db = openWithTable(table);
  if (!db) return;
  bool ok;
  // The layout decides the operation: message rows are emptied in place, while every other table,
  // the main page included, loses the row whose nameKey matches.
  if (layoutOf(table) == Layout::MessageBox) {
    // Only the current user's copy of the message goes; its row stays,
    // emptied, so that the server listing it again does not bring it back.
    ok = db->run("UPDATE " + q(table) + kRemoveMessageSet + " WHERE msgNoticeIdID = ? AND msguserID = ?",
                 {std::string(kRemovedMessageState), text(content), currentUserId()});
  } else {
    ok = db->run("DELETE FROM " + q(table) + " WHERE nameKey = ?", {text(content)});
  }
  if (!ok) platform::base::logWarning("删除失败");
}

void ReadSqliteData::deleteAllMessages(std::string_view table) {
  std::lock_guard lock(mutex_);
  if (layoutOf(table) != Layout::MessageBox) return;
  Database* db = openWithTable(table);
  if (!db) return;
  const std::string removed(kRemovedMessageState);
  // Rows already removed are skipped; removed rows of other users are not touched.
  if (!db->run("UPDATE " + q(table) + kRemoveMessageSet + " WHERE msguserID = ? AND IFNULL(msgState, '') <> ?",
               {removed, currentUserId(), removed}))
    platform::base::logWarning("删除失败");
}

void ReadSqliteData::eraseTable(std::string_view table) {
  std::lock_guard lock(mutex_);
  // Nothing happens when the table is missing. The statement's result is not logged.
  if (open(Binding::Local) && existsLocked(table)) db_->exec("DELETE FROM " + q(table));
}

void ReadSqliteData::deleteMessageTable(std::string_view table) {
  std::lock_guard lock(mutex_);
  // A missing table returns without logging.
  if (!open(Binding::Local) || !existsLocked(table)) return;
  if (!db_->exec("DROP TABLE " + q(table))) platform::base::logWarning("Delete table error!");
  // The table is forgotten even if the drop failed, so the next existence check asks the database
  // again.
  knownTables_.erase(std::string(table));
}

bool ReadSqliteData::deleteTable(std::string_view table) {
  std::lock_guard lock(mutex_);
  if (!open(Binding::Local)) return false;
  // There is no existence check first: dropping a missing table fails, is logged and answers
  // false.
  knownTables_.erase(std::string(table));
  if (!db_->exec("DROP TABLE " + q(table))) {
    platform::base::logWarning("Delete table error!");
    return false;
  }
  return true;
}
