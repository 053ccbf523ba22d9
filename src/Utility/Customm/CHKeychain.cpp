#include "src/Utility/Customm/CHKeychain.h"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/log.h"
#include "platform/store/keychain.h"

using platform::base::Record;

Record CHKeychain::getKeychainQuery(std::string_view name) {
  return {{"class", "genericPassword"},
          {"service", std::string(name)},
          {"account", std::string(name)},
          {"accessible", "afterFirstUnlock"}};
}

void CHKeychain::save(std::string_view name, const Record& object) {
  // The keychain follows the sandbox, which tests move: make it on each use.
  // The store's save replaces the item whole in one rename: deleting it first
  // would leave no item at all if the app ended between the two steps.
  platform::store::Keychain keychain;
  if (!keychain.save(name, object)) platform::base::logWarning("keychain: cannot save item {}", name);
}

std::optional<Record> CHKeychain::load(std::string_view name) { return platform::store::Keychain().load(name); }

void CHKeychain::deleteItem(std::string_view name) { platform::store::Keychain().remove(name); }
