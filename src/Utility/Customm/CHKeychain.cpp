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
  platform::store::Keychain keychain;
  keychain.remove(name);
  if (!keychain.save(name, object)) platform::base::logWarning("keychain: cannot save item {}", name);
}

std::optional<Record> CHKeychain::load(std::string_view name) { return platform::store::Keychain().load(name); }

void CHKeychain::deleteItem(std::string_view name) { platform::store::Keychain().remove(name); }
