#pragma once
// The short accessors through which screens and services reach the app's
// services. Each answers the one instance that ClassFactory owns, from
// start-up to exit, and is never null: a screen calls them where it needs
// them and checks nothing. A test installs other services with
// ClassFactory::init (its configuration, optionally its store).
//
//   appConfig()     the configuration (server method paths, table names, keys)
//   appStore()      the shared local store
//   appKeyValues()  the store's key-value table: small persistent values under text keys
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/Network/AppConfig.h"

class ReadSqliteData;

ReadSqliteData& appStore();

// A key-value table of a store: the configured one for appKeyValues().
class KeyValueTable {
 public:
  KeyValueTable(std::shared_ptr<ReadSqliteData> store, std::string table);
  // The value stored under key, or nothing.
  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string_view value) const;
  void remove(std::string_view key) const;
  const std::string& tableName() const { return table_; }

 private:
  std::shared_ptr<ReadSqliteData> store_;
  std::string table_;
};

KeyValueTable appKeyValues();
