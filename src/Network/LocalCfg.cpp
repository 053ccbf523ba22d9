/*
 * Reads a property list into a map of texts that the header's getters query by key, and keeps the
 * account record and device identifier in the keychain, plus an in-memory server date, city lists
 * and launcher records. Every constructor passes through the Record one, which sets the server
 * date to the system time and allocates the three arrays. The file-reading constructors then reset
 * the loaded flag and load the file only if it parses.
 */
#include "src/Network/LocalCfg.h"

#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/crypto/crypto.h"
#include "platform/net/web_address.h"
#include "platform/store/plist.h"
#include "src/Utility/Customm/CHKeychain.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/UICustommSystemTime.h"

using platform::base::isMissingText;
using platform::base::Record;

namespace {

constexpr std::string_view kAccountItem = "com.company.Hesha.usernamepassword";
constexpr std::string_view kUserNameEntry = "com.company.Hesha.username";
constexpr std::string_view kLoginNameEntry = "com.company.Hesha.loginname";
constexpr std::string_view kUserIdEntry = "com.company.Hesha.userid";
constexpr std::string_view kPhoneEntry = "com.company.Hesha.loginphone";
constexpr std::string_view kEmailEntry = "com.company.Hesha.loginemail";
constexpr std::string_view kDeviceItem = "com.korvane.Hesha.uuidfile";
constexpr std::string_view kDeviceEntry = "com.korvane.Hesha.uuid";

// Nothing when the account item is absent or not a record, or when the entry is missing or not a
// string.
std::optional<std::string> accountEntry(std::string_view entry) {
  auto record = CHKeychain::load(kAccountItem);
  if (!record || !record->is_object()) return std::nullopt;
  auto it = record->find(entry);
  if (it == record->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Nothing for no path, an unreadable file or a top level that is not a dictionary, so callers see
// one failure case.
std::optional<Record> readConfigFile(const std::optional<std::filesystem::path>& file) {
  if (!file) return std::nullopt;
  auto record = platform::store::readPlist(*file);
  if (!record || !record->is_object()) return std::nullopt;
  return record;
}

}  // namespace

// ---- creation ----

LocalCfg::LocalCfg() : LocalCfg(Record::object()) {
  // Loading the empty object in the delegated constructor marks the configuration loaded; this
  // reset makes isLoaded false when the file cannot be read.
  loaded_ = false;
  values_.clear();
  if (auto config = readConfigFile(UICustommFile::getBundleCfgFilePath("LocalCfg")))
    load(*config);
  else
    platform::base::logError("error:LocalCfg-->parseFile fail");
}

LocalCfg::LocalCfg(const std::filesystem::path& plistFile) : LocalCfg(Record::object()) {
  loaded_ = false;
  if (auto config = readConfigFile(plistFile))
    load(*config);
  else
    platform::base::logError("error:LocalCfg-->parseFile fail");
}

// The cached arrays are allocated once here so that later setters can refill them in place.
LocalCfg::LocalCfg(const Record& config)
    : serverTime_(UICustommSystemTime::getSystemTime()),
      trainCities_(std::make_unique<Record>(Record::array())),
      airCities_(std::make_unique<Record>(Record::array())),
      mainControllers_(std::make_unique<Record>(Record::array())) {
  load(config);
}

LocalCfg::~LocalCfg() = default;

ReadSqliteData::Tables LocalCfg::storeTables() const {
  // A missing table name becomes an empty string.
  return {getMainPageSqliteFile().value_or(""), getMessageBoxFile().value_or(""), getTrainCityNameFile().value_or(""),
          getAirCityNameFile().value_or(""), getImageCacheTableName().value_or("")};
}

void LocalCfg::load(const Record& config) {
  // Cleared first, so a second load drops keys the new record lacks. Only strings, numbers and
  // booleans are kept, the last two turned to text; arrays, objects and nulls are skipped, so
  // their getters answer nothing.
  values_.clear();
  loaded_ = config.is_object();
  if (!loaded_) return;
  for (auto it = config.begin(); it != config.end(); ++it) {
    const Record& v = it.value();
    if (v.is_string())
      values_[it.key()] = v.get<std::string>();
    else if (v.is_number() || v.is_boolean())
      values_[it.key()] = platform::base::valueText(v);
  }
}

std::optional<std::string> LocalCfg::value(std::string_view key) const {
  // The transparent comparator lets the string_view key be looked up without building a string.
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

Record LocalCfg::config() const {
  Record out = Record::object();
  // A number read from the file comes back here as text.
  for (const auto& [key, text] : values_) out[key] = text;
  return out;
}

// ---- the account record ----

void LocalCfg::saveUserCode(std::string_view /*password*/, std::string_view loginName, std::string_view userName,
                            std::string_view userId, std::string_view phone, std::string_view email) {
  // A fresh record replaces the stored one whole, so an entry passed as a missing value disappears
  // instead of keeping its earlier value.
  Record record = Record::object();
  auto put = [&](std::string_view entry, std::string_view value) {
    if (!isMissingText(value)) record[std::string(entry)] = std::string(value);
  };
  put(kUserNameEntry, userName);
  put(kLoginNameEntry, loginName);
  put(kUserIdEntry, userId);
  put(kPhoneEntry, phone);
  put(kEmailEntry, email);
  CHKeychain::save(kAccountItem, record);
}

std::optional<std::string> LocalCfg::getUserCode() { return std::nullopt; }
std::optional<std::string> LocalCfg::getUserName() { return accountEntry(kUserNameEntry); }
std::optional<std::string> LocalCfg::getLoginName() { return accountEntry(kLoginNameEntry); }
std::optional<std::string> LocalCfg::getUserLoginPhone() { return accountEntry(kPhoneEntry); }
std::optional<std::string> LocalCfg::getUserLoginEmail() { return accountEntry(kEmailEntry); }

std::string LocalCfg::getUserID() {
  auto id = accountEntry(kUserIdEntry);
  if (!id || isMissingText(*id)) return {};
  return *id;
}

void LocalCfg::deleteUserCode() { CHKeychain::deleteItem(kAccountItem); }

// ---- device identifier ----

std::string LocalCfg::getUUID() {
  // The stored identifier is reused only when it is a non-empty string; otherwise a new random
  // UUID is saved over the item.
  if (auto item = CHKeychain::load(kDeviceItem); item && item->is_object()) {
    auto it = item->find(kDeviceEntry);
    if (it != item->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  std::string uuid = platform::crypto::randomUuid();
  CHKeychain::save(kDeviceItem, Record{{std::string(kDeviceEntry), uuid}});
  return uuid;
}

std::string LocalCfg::getUUID_MD5() {
  std::string uuid = getUUID();
  // Upper-cased before hashing, so the digest does not depend on the letter case of the stored
  // identifier.
  for (char& c : uuid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return UICustommMd5::md5(uuid);
}

// ---- intercity values ----

void LocalCfg::setServeTime(std::string_view serverDate) {
  // A missing-value text thus replaces the start-up system time with an empty date.
  serverTime_.clear();
  if (!isMissingText(serverDate)) serverTime_ = std::string(serverDate);
}

void LocalCfg::setTrainportCityData(const Record& rows) {
  *trainCities_ = Record::array();
  // The array is reset in place, not reallocated, so a reference from getTrainCityData stays
  // valid; a non-array argument leaves it empty.
  if (rows.is_array())
    for (const auto& row : rows) trainCities_->push_back(row);
}

void LocalCfg::setAirportCityData(const Record& rows) {
  *airCities_ = Record::array();
  if (rows.is_array())
    for (const auto& row : rows) airCities_->push_back(row);
}

// ---- utilities ----

bool LocalCfg::getPhoneNum(std::string_view number) {
  if (isMissingText(number)) return false;
  std::string dial;
  for (char c : number)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '*' || c == '#' || c == '-') dial += c;
  // Text made only of other characters, such as letters, never opens a bare tel address.
  if (dial.empty()) return false;
  return screenServices()->openURL("tel://" + dial);
}

bool LocalCfg::goDownLoadPage(std::string_view address) {
  if (isMissingText(address)) return false;
  if (!platform::net::isWebPageAddress(address)) {
    platform::base::logWarning("LocalCfg: refused to open an address that is no http or https page");
    return false;
  }
  return screenServices()->openURL(std::string(address));
}

std::optional<std::string> LocalCfg::getVersions() {
  auto info = readConfigFile(UICustommFile::getBundleFilePath("Info", "plist"));
  if (!info) return std::nullopt;
  auto it = info->find("CFBundleShortVersionString");
  if (it == info->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void LocalCfg::changeCtrl(const std::shared_ptr<platform::ui::View>& view, float cornerRadius, float red, float green,
                          float blue, float borderWidth) {
  if (!view) return;
  BorderStyle style;
  style.cornerRadius = cornerRadius;
  style.borderColor = platform::base::Color{red, green, blue, 1.0};
  style.borderWidth = borderWidth;
  style.masksToBounds = true;
  screenServices()->setBorder(view, style);
}

// A non-array argument clears the launcher list.
void LocalCfg::setMainpageController(const Record& records) {
  *mainControllers_ = records.is_array() ? records : Record::array();
}
