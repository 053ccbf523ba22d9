/*
 * Keeps a screen's history list and its property-list file in step. Rules decide the file, how an
 * entry is trimmed (kept), how it is named (nameOf) and how same-named entries are treated. read()
 * rebuilds the list from the file. add() trims, names, deduplicates, inserts at the top, applies
 * the cap and writes. remove() and add() rewrite the whole file, and clear() deletes it. The named
 * functions at the end give each screen's fixed Rules.
 */
#include "src/Utility/Customm/HistoryStore.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/store/plist.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;
using platform::base::textOf;

namespace history {

Store::Store(Rules rules) : rules_(std::move(rules)), entries_(std::make_unique<Record>(Record::array())) {}

Store::~Store() = default;

std::size_t Store::size() const { return entries_->size(); }

std::filesystem::path Store::path() const {
  return rules_.file.empty() ? std::filesystem::path() : UICustommFile::dataFilePath(rules_.file);
}

std::vector<std::string> Store::texts() const {
  std::vector<std::string> out;
  for (const auto& entry : *entries_)
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  return out;
}

// For a keyed row, the texts of the names keys are joined. With busTransfers, startname "A" and
// endname "B" give "A\x1fB\x1f". With NameBeforeHash, "北京#BJP#beijing" is named "北京". A text with
// no "#" keeps its whole self, because find returns npos and substr then takes everything.
std::string Store::nameOf(const Record& entry) const {
  std::string name;
  if (rules_.keys.empty()) {
    name = entry.is_string() ? entry.get<std::string>() : std::string();
    if (rules_.match == Match::NameBeforeHash) name = name.substr(0, name.find('#'));
  } else {
    // A character no typed name holds keeps ("ab", "c") apart from ("a", "bc").
    for (const auto& key : rules_.names) name += textOf(entry, key) + '\x1f';
  }
  if (rules_.match == Match::IgnoringCase)
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Only the row's keys are kept, each as text, so extra fields in the entry are not stored or
// compared.
Record Store::kept(const Record& entry) const {
  if (rules_.keys.empty()) return entry;
  Record texts = Record::object();
  for (const auto& key : rules_.keys) texts[key] = textOf(entry, key);
  return texts;
}

void Store::read() {
  if (rules_.file.empty()) return;  // nothing to read: the list in memory is the history
  *entries_ = Record::array();
  auto stored = platform::store::readPlist(path());
  if (!stored || !stored->is_array()) return;
  const bool texts = rules_.keys.empty();
  for (const auto& entry : *stored) {
    if (texts ? !entry.is_string() : !entry.is_object()) continue;
    if (rules_.dropsNameless && std::any_of(rules_.names.begin(), rules_.names.end(), [&](const std::string& key) {
          return platform::base::isMissing(entry, key);
        }))
      continue;
    // Stored entries go through kept() as well, so entries read from the file have the same shape
    // as new ones.
    entries_->push_back(kept(entry));
  }
}

void Store::add(const Record& entry) {
  if (rules_.keys.empty() ? !entry.is_string() : !entry.is_object()) return;
  // For a shared file, reading first keeps entries another screen has written since this list was
  // loaded.
  if (rules_.shared) read();
  Record fresh = kept(entry);
  const std::string name = nameOf(fresh);
  auto& list = entries_->get_ref<Record::array_t&>();
  const auto sameName = [&](const Record& old) { return nameOf(old) == name; };
  // Tracing list [A, B, A'] with a new A added: EveryOlder gives [A, B]; FirstOlder gives [A, B,
  // A']; KeepOlder moves the old A to the top and drops the new one.
  if (rules_.dedupe == Dedupe::EveryOlder) {
    std::erase_if(list, sameName);
  } else if (auto older = std::find_if(list.begin(), list.end(), sameName); older != list.end()) {
    if (rules_.dedupe == Dedupe::KeepOlder) fresh = std::move(*older);
    list.erase(older);
  }
  list.insert(list.begin(), std::move(fresh));
  // With cap 15, a sixteenth entry removes the oldest one at the bottom.
  if (rules_.cap > 0 && list.size() > rules_.cap) list.resize(rules_.cap);
  write();
}

bool Store::remove(int row) {
  if (row < 0 || row >= int(entries_->size())) return false;
  entries_->erase(std::size_t(row));
  write();
  return true;
}

bool Store::clear() {
  if (!rules_.file.empty()) {
    std::error_code ec;
    const auto file = path();
    // symlink_status counts a dangling link as present. If removal fails, the list in memory is
    // left unchanged.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) &&
        !(std::filesystem::remove(file, ec) && !ec))
      return false;
  }
  *entries_ = Record::array();
  return true;
}

void Store::write() const {
  if (!rules_.file.empty()) platform::store::writePlist(path(), *entries_);
}

// ---- each screen's history ----

Rules busLines() {
  return {.file = "buslinehistory.plist",
          .keys = {"busLineName", "busLineId"},
          .names = {"busLineName"},
          .dropsNameless = true};
}

Rules busStops() {
  return {.file = "busstationhistory.plist", .keys = {"stationName"}, .names = {"stationName"}, .dropsNameless = true};
}

Rules busTransfers() {
  return {.file = "paststuff.plist",
          .keys = {"city", "startname", "startlatitude", "startlongitude", "endname", "endlatitude", "endlongitude"},
          .names = {"startname", "endname"},
          .dedupe = Dedupe::FirstOlder,
          .dropsNameless = true};
}

namespace {

Rules trips(std::string file) {
  return {.file = std::move(file),
          .keys = {"startCityName", "startName", "startLatitude", "startLongitude", "endCityName", "endName",
                   "endLatitude", "endLongitude"},
          .names = {"startName", "endName"},
          // The file is rewritten whole on every search: an unbounded list would make each search slower.
          .cap = 50,
          .dedupe = Dedupe::FirstOlder};
}

}  // namespace

Rules transitTrips() { return trips("publictTransport.plist"); }

Rules drivingTrips() { return trips("DrivingGo.plist"); }

Rules serviceSearches() {
  return {.file = "driversearch.plist", .cap = 15, .dedupe = Dedupe::FirstOlder, .shared = true};
}

Rules cityPicks(int kind) {
  // Any kind other than 1 or 2 gets an empty file, so that picker's history lives only in memory.
  return {.file = kind == 1   ? "VQJ_TRAINQUERY_CITY"
                  : kind == 2 ? "VQJ_AIRQUERY_CITY"
                              : "",
          .cap = 5,
          .match = Match::NameBeforeHash,
          .dedupe = Dedupe::KeepOlder};
}

Rules carRemovals() {
  return {.file = "parkingassis.plist",
          .keys = {"carnum", "time", "carstyle"},
          .names = {"carnum"},
          .match = Match::IgnoringCase};
}

}  // namespace history
