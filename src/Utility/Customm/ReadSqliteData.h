#pragma once
// The app's local SQLite store: the home tiles (main-page table), small
// persistent values under text keys (key-value table), the message box and an
// image cache, in localCacheDatabase.sqlite3 in the documents folder; and the
// train and air city tables of the city database shipped with the app
// (CitySql.s3db, read only).
//
// The store is given its table names when it is made (the configuration's,
// LocalCfg::storeTables); the layout of a table is chosen by comparing its
// name with them (main page, message box, train city, air city, image cache),
// and any other name gets the key-value layout. It is also given where the
// current user's id comes from: message rows belong to a user.
// Tables are created on first use. Keys and values always travel as bound
// parameters, so any text (quotes included) is a valid key.
//
// The first operation binds a store to one file for its whole life: reading a
// city table binds a fresh store to the city database, anything else to the
// local database. ClassFactory holds the shared store; the intercity screens
// make a fresh one per city-list read.
//
// Thread-safe: one mutex guards every operation, so callers on other threads
// cannot interleave statements on the connection. Failures never throw: a
// write that fails is logged, a read answers nothing or an empty list.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"

namespace platform::store {
class Database;
}

class ReadSqliteData {
 public:
  // The names of the tables with a layout of their own; "" names none.
  struct Tables {
    std::string mainPage;
    std::string messageBox;
    std::string trainCity;
    std::string airCity;
    std::string imageCache;
  };
  // The id of the user whose messages the store reads and writes ("" for nobody).
  using CurrentUser = std::function<std::string()>;

  // The shared store: the sandbox's documents folder and the bundled city database.
  explicit ReadSqliteData(Tables tables, CurrentUser currentUser = {});
  // A store on given files (tests, benchmarks).
  ReadSqliteData(Tables tables, std::filesystem::path localFile, std::filesystem::path cityFile,
                 CurrentUser currentUser = {});
  ~ReadSqliteData();
  ReadSqliteData(const ReadSqliteData&) = delete;
  ReadSqliteData& operator=(const ReadSqliteData&) = delete;

  // ---- upserts (each one transaction) ----

  // The general upsert by key: on the main-page table the key is the tile's
  // title (sets jsonData); on the message-box table the notice id of the
  // current user (sets msgState); on a key-value table the entry's key. City
  // and image tables are left alone.
  void insertVersionData(std::string_view table, std::string_view key, std::string_view data);
  // The main-page upsert by nameKey: an existing tile gets the new position
  // (jsonData); a new one is written with all six columns.
  void insertData(std::string_view table, std::string_view key, std::string_view data, std::string_view className,
                  std::string_view classTitle, std::string_view classTag, std::string_view classState);
  // The message upsert by notice id and user id: an existing message of that
  // user gets the read state; a new one is written whole.
  //
  // A removed message keeps an emptied row in state kRemovedMessageState, so
  // that a message the server lists again stays removed on this device: no
  // upsert changes that state, and reads leave such rows out unless asked.
  void insertMsgData(std::string_view table, std::string_view msgTitle, std::string_view msgContent,
                     std::string_view msgJumpID, std::string_view msgJumpValue, std::string_view msgCreatDate,
                     std::string_view msgType, std::string_view msgAppType, std::string_view msgNoticeId,
                     std::string_view msgParam, std::string_view msgDeviceId, std::string_view msgReadState,
                     std::string_view msgUserID);

  // ---- reads ----

  // mark 0: the jsonData of the key-value entry `key`; mark 1: the itemState of
  // the first tile whose itemTag is `key`. Nothing for no row, a NULL value or
  // another mark.
  std::optional<std::string> getFileData(std::string_view table, std::string_view key, int mark);
  // Records keyed by column name, in table order:
  //  - train-city or air-city table: every city row (binds a fresh store to the city database);
  //  - main-page table: every tile (markSql != 0) or every tile not withdrawn ("X") (markSql 0);
  //  - message-box table: the current user's messages not removed (markSql 0)
  //    or every one of them, removed ones included (markSql != 0);
  //  - any other table: an empty list.
  // A NULL column is left out of its record; the other columns are kept.
  // Nothing when the database cannot be opened.
  std::optional<platform::base::Record> readSqliteFile(std::string_view table, int markSql);
  // The image bytes stored under key in the configured image-cache table, or failure("error").
  void selectImageData(std::string_view table, std::string_view key,
                       const std::function<void(const std::string& data)>& success,
                       const std::function<void(const std::string& error)>& failure);
  bool tableExists(std::string_view table);

  // ---- other writes ----

  // Main-page table only: sets the state (value) and position (key2) of the tiles tagged key.
  void updataData(std::string_view table, std::string_view key, std::string_view value, std::string_view key2);
  // Adds one row to the configured image-cache table: image bytes, key and time stored.
  void insertImgaeData(std::string_view table, std::string_view value, std::string_view key,
                       std::string_view insertTime);
  // Message-box table: removes the current user's message with that notice
  // id. Any other table: deletes the key-value entry `content`.
  void deleteMessage(std::string_view table, std::string_view content);
  // Message-box table only: removes every message of the current user.
  void deleteAllMessages(std::string_view table);
  // Empties the table if it exists; the table stays.
  void eraseTable(std::string_view table);
  // Drops the table if it exists.
  void deleteMessageTable(std::string_view table);
  bool deleteTable(std::string_view table);

  // ---- connection ----

  // Binds to and opens the local database; false (logged) when it cannot be opened.
  bool creatDatabase();
  // Binds to and opens the city database.
  bool creatLocalDatabase();
  // Opens the bound database and creates the table if missing.
  bool openSqlite(std::string_view table);
  // Closes the connection; the next operation opens it again.
  void closeDatabase();
  // Creates the table with the layout its name selects.
  bool creatTable(std::string_view table);

  static constexpr std::string_view kRemovedMessageState = "2";

  enum class Layout { MainPage, MessageBox, TrainCity, AirCity, ImageCache, KeyValue };
  Layout layoutOf(std::string_view table) const;
  // The columns of a layout in table order.
  static const std::vector<std::string>& columnsOf(Layout layout);

 private:
  enum class Binding { None, Local, City };
  // Each expects mutex_ to be held.
  platform::store::Database* open(Binding wanted);
  platform::store::Database* openWithTable(std::string_view table);
  bool existsLocked(std::string_view table);
  bool createLocked(std::string_view table);
  std::string currentUserId() const;

  Tables tables_;
  CurrentUser currentUser_;
  std::filesystem::path localFile_;
  std::filesystem::path cityFile_;
  bool explicitFiles_ = false;

  std::mutex mutex_;
  Binding binding_ = Binding::None;
  std::shared_ptr<platform::store::Database> db_;
  std::set<std::string, std::less<>> knownTables_;  // tables seen to exist on db_
};
