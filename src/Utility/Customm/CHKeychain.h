#pragma once
// One record per item name in the keychain (the account record, the device
// identifier). A save replaces the item whole. What items hold is secret:
// nothing here logs it.
#include <optional>
#include <string_view>

#include "platform/base/record.h"

class CHKeychain {
 public:
  // How an item is addressed: a generic password whose service and account
  // are both the item name, readable after the first unlock.
  static platform::base::Record getKeychainQuery(std::string_view name);
  // Deletes any item of that name, then stores the record. A failed write goes unreported.
  static void save(std::string_view name, const platform::base::Record& object);
  // Nothing when there is no item or it cannot be read back.
  static std::optional<platform::base::Record> load(std::string_view name);
  // Removes the item, if any.
  static void deleteItem(std::string_view name);
};
