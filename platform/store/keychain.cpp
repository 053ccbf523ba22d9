#include "platform/store/keychain.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/crypto/crypto.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"

namespace platform::store {

using platform::base::Record;

namespace {
constexpr std::string_view kItemSuffix = ".item";
}  // namespace

// An item file holds {"name": <item name>, "item": <record>}. The name is kept
// so that a load can tell its own item from anything else in the file.

Keychain::Keychain() : folder_(Sandbox::keychain()) {}

Keychain::Keychain(std::filesystem::path folder) : folder_(std::move(folder)) {
  // Saves that an earlier run ended half way left their temporary files.
  removeStaleTemporariesIn(folder_, [](std::string_view name) { return name.ends_with(kItemSuffix); });
}

std::filesystem::path Keychain::itemPath(std::string_view name) const {
  // The digest only names files; it guards nothing, so MD5 is enough here.
  return folder_ / (platform::crypto::md5Hex(name) + std::string(kItemSuffix));
}

bool Keychain::save(std::string_view name, const Record& item) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  Record file = {{"name", std::string(name)}, {"item", item}};
  // Invalid UTF-8 in a value would make dump() throw; replace it rather than lose the item.
  std::string bytes = file.dump(-1, ' ', false, Record::error_handler_t::replace);
  if (!writeFileAtomically(itemPath(name), bytes, 0600)) {
    platform::base::logWarning("keychain: could not save item {}", name);
    return false;
  }
  return true;
}

std::optional<Record> Keychain::load(std::string_view name) const {
  std::optional<std::string> bytes = readWholeFile(itemPath(name));
  if (!bytes) return std::nullopt;
  Record file = platform::base::parseRecord(*bytes);
  if (!file.is_object() || !file.contains("item")) {
    platform::base::logWarning("keychain: item {} cannot be read", name);
    return std::nullopt;
  }
  auto stored = file.find("name");
  if (stored == file.end() || !stored->is_string() || stored->get_ref<const std::string&>() != name) {
    return std::nullopt;
  }
  return std::move(file["item"]);
}

bool Keychain::remove(std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(itemPath(name), ec);
  return !ec;
}

}  // namespace platform::store
