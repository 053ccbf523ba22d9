/*
 * Stores one JSON reply text per request address in a SQLite table. Every public operation first
 * calls creatTable(), which opens the connection once through creatDatabase() and creates the
 * table when it is missing. selectHttpTable() and updateHttpTable() report their result through
 * callbacks before returning. The erase and drop helpers act only on a connection that is already
 * open.
 */
#include "src/Utility/Customm/HttpCacheSqlite.h"

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/store/database.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;
using platform::store::Connection;
using platform::store::Database;
using platform::store::quoteIdentifier;

namespace {
constexpr std::string_view kTable = "httpTable";
constexpr std::string_view kFile = "iosFrameworkSql.s3db";
}  // namespace

HttpCacheSqlite::HttpCacheSqlite() = default;
HttpCacheSqlite::HttpCacheSqlite(std::filesystem::path file) : file_(std::move(file)), explicitFile_(true) {}
HttpCacheSqlite::~HttpCacheSqlite() = default;

std::filesystem::path HttpCacheSqlite::databaseFilePath() const {
  return explicitFile_ ? file_ : UICustommFile::dataFilePath(kFile);
}

bool HttpCacheSqlite::creatDatabase() {
  // A failed open leaves db_ null, so the next call tries to open the file again.
  if (!db_) db_ = Database::open(databaseFilePath());
  if (!db_) platform::base::logError("reply cache: cannot open its database");
  return db_ != nullptr;
}

bool HttpCacheSqlite::tableExists(std::string_view name) {
  return db_ && db_->use([&](Connection& c) { return c.tableExists(name); });
}

bool HttpCacheSqlite::creatTable() {
  if (!creatDatabase()) return false;
  if (tableExists(kTable)) return true;
  return db_->exec("CREATE TABLE " + quoteIdentifier(kTable) + " (url text, json text)");
}

void HttpCacheSqlite::selectHttpTable(std::string_view url, const TextCallback& success, const TextCallback& failure) {
  if (!creatTable()) return;
  // If several rows share an address, the one with the lowest rowid is returned.
  auto rows = db_->query("SELECT json FROM " + quoteIdentifier(kTable) + " WHERE url = ? ORDER BY rowid LIMIT 1",
                         {std::string(url)});
  if (rows && !rows->empty() && rows->rows[0][0].is_string()) {
    if (success) success(rows->rows[0][0].get<std::string>());
  } else if (failure) {
    failure("NO Data ！");
  }
}

void HttpCacheSqlite::updateHttpTable(std::string_view url, std::string_view json, const TextCallback& success,
                                      const TextCallback& failure) {
  if (!creatTable()) return;
  const std::string table = quoteIdentifier(kTable);
  bool written = false;
  // The lookup and the write run in one transaction: an absent address is inserted, and a present
  // one has its text replaced, so this method never adds a second row for an address. When the
  // lookup itself fails, written stays false and failure is called.
  db_->transaction([&](Connection& c) {
    auto found = c.query("SELECT 1 FROM " + table + " WHERE url = ? LIMIT 1", {std::string(url)});
    if (!found) return true;
    if (found->empty())
      written = c.run("INSERT INTO " + table + " (url, json) VALUES (?, ?)", {std::string(url), std::string(json)});
    else
      written = c.run("UPDATE " + table + " SET json = ? WHERE url = ?", {std::string(json), std::string(url)});
    return true;
  });
  if (written) {
    if (success) success("insert or updata success！");
  } else if (failure) {
    failure("insert or updata failure！");
  }
}

std::optional<Record> HttpCacheSqlite::jsonDic(std::string_view text) {
  if (platform::base::isMissingText(text)) return std::nullopt;
  Record value = platform::base::parseRecord(text);
  // Text that does not parse yields nothing rather than a discarded value.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool HttpCacheSqlite::eraseTable(std::string_view name) {
  // The name is quoted as an identifier, so any table name can be passed and it is never read as
  // SQL.
  return db_ && db_->exec("DELETE FROM " + quoteIdentifier(name));
}

bool HttpCacheSqlite::eraseHttpTable() { return eraseTable(kTable); }

bool HttpCacheSqlite::deleteTable(std::string_view name) {
  return db_ && db_->exec("DROP TABLE " + quoteIdentifier(name));
}
