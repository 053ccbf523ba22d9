#pragma once
// A cache of JSON reply texts by request address, in iosFrameworkSql.s3db in
// the documents folder (table "httpTable": url, json). Stands ready for
// features that show the last reply while a new one loads.
//
// Meant for the main thread; the connection is made on first need and kept.
// Callbacks run before the call returns.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"

namespace platform::store {
class Database;
}

class HttpCacheSqlite {
 public:
  using TextCallback = std::function<void(const std::string& text)>;

  // A cache with no connection yet, on the documents folder's file or on a given one.
  HttpCacheSqlite();
  explicit HttpCacheSqlite(std::filesystem::path file);
  ~HttpCacheSqlite();

  std::filesystem::path databaseFilePath() const;
  // Opens the connection (false, logged, when the file cannot be opened).
  bool creatDatabase();
  // Opens the connection if needed and creates "httpTable" when missing.
  bool creatTable();
  bool tableExists(std::string_view name);

  // success(json text) for a stored address, else failure("NO Data ！"). Either may be empty.
  // When the database cannot be opened neither is called.
  void selectHttpTable(std::string_view url, const TextCallback& success, const TextCallback& failure);
  // Stores (or replaces) the text for the address; then success("insert or updata success！")
  // or failure("insert or updata failure！").
  void updateHttpTable(std::string_view url, std::string_view json, const TextCallback& success,
                       const TextCallback& failure);

  // The value the JSON text parses to; nothing for a missing-value text or text that does not parse.
  static std::optional<platform::base::Record> jsonDic(std::string_view text);

  // On the open connection only (false when there is none).
  bool eraseTable(std::string_view name);
  bool eraseHttpTable();
  bool deleteTable(std::string_view name);

 private:
  std::filesystem::path file_;
  bool explicitFile_ = false;
  std::shared_ptr<platform::store::Database> db_;
};
