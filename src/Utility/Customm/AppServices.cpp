/*
 * Thin bridges from free functions to the installed ClassFactory: appStore hands out its store by
 * reference, and KeyValueTable turns get, set and remove into store calls against one table name,
 * which for appKeyValues is the configured version-message file.
 */
#include "src/Utility/Customm/AppServices.h"

#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"

ReadSqliteData& appStore() { return *ClassFactory::getInstance()->getReadSqliteData(); }

KeyValueTable::KeyValueTable(std::shared_ptr<ReadSqliteData> store, std::string table)
    : store_(std::move(store)), table_(std::move(table)) {}

std::optional<std::string> KeyValueTable::get(std::string_view key) const {
  return store_->getFileData(table_, key, 0);
}

void KeyValueTable::set(std::string_view key, std::string_view value) const {
  store_->insertVersionData(table_, key, value);
}

void KeyValueTable::remove(std::string_view key) const { store_->deleteMessage(table_, key); }

KeyValueTable appKeyValues() {
  auto factory = ClassFactory::getInstance();
  // A table name missing from the configuration becomes the empty name.
  return KeyValueTable(factory->getReadSqliteData(), factory->getLocalCfg()->getVersionMsgFile().value_or(""));
}
