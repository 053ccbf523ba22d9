#include "src/driving/VehicleFile.h"

#include <nlohmann/json.hpp>
#include <random>

#include "fmt/format.h"
#include "platform/store/keychain.h"
#include "platform/store/plist.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;

namespace VehicleFile {

namespace {

Record identityNumbers() {
  auto item = platform::store::Keychain().load(kKeychainItem);
  return item && item->is_object() ? *item : Record::object();
}

std::string newReference() {
  static std::mt19937_64 random{std::random_device{}()};
  return fmt::format("{:016x}", random());
}

}  // namespace

Record read() {
  auto file = platform::store::readPlist(UICustommFile::dataFilePath(kFileName));
  if (!file || !file->is_array()) return Record::array();
  const Record numbers = identityNumbers();
  Record vehicles = Record::array();
  for (auto vehicle : *file) {
    if (!vehicle.is_object()) continue;
    vehicle.erase("IDnum");  // a file from before the keychain held them is not trusted for it
    vehicle["IDnum"] = platform::base::textOf(numbers, platform::base::textOf(vehicle, "IDref", ""), "");
    vehicles.push_back(std::move(vehicle));
  }
  return vehicles;
}

bool write(const Record& vehicles) {
  Record numbers = identityNumbers();
  Record kept = Record::object();
  Record file = Record::array();
  for (const auto& vehicle : vehicles) {
    Record stored = vehicle;
    std::string ref = platform::base::textOf(vehicle, "IDref", "");
    if (ref.empty()) ref = newReference();
    stored["IDref"] = ref;
    kept[ref] = platform::base::textOf(vehicle, "IDnum", "");
    numbers[ref] = kept[ref];
    stored.erase("IDnum");
    file.push_back(std::move(stored));
  }
  platform::store::Keychain keychain;
  // The numbers go first, those of the old list with them, so that a file
  // that cannot be written leaves the old list whole.
  if (!keychain.save(kKeychainItem, numbers)) return false;
  if (!platform::store::writePlist(UICustommFile::dataFilePath(kFileName), file)) return false;
  keychain.save(kKeychainItem, kept);
  return true;
}

}  // namespace VehicleFile
