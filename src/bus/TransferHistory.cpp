/*
 * Keeps the past-trip list in memory as a record array and mirrors it to the plist file. read
 * replaces the list from disk, while save and remove edit it in place and then call write to store
 * the whole list again. Coordinates are kept as text: microDegrees makes that text on save, and
 * degreesOf turns it back into degrees in placeOf.
 */
#include "src/bus/TransferHistory.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;
using platform::base::textOf;

namespace bus {

namespace {

// The seven texts copied out of each stored entry on read, so any other key in the file is dropped
// from memory and from the next write.
constexpr const char* kKeys[] = {"city",    "startname",   "startlatitude", "startlongitude",
                                 "endname", "endlatitude", "endlongitude"};

// The cast cuts toward zero: 31.2345678 becomes 31234567, and -121.4999999 becomes -121499999.
std::string microDegrees(double degrees) { return std::to_string(static_cast<std::int32_t>(degrees * 1e6)); }

// strtoll reads the leading digits, so "31234567" gives 31.234567; text with no leading number
// gives 0, a latitude that TransferPlace::isSet treats as not chosen.
double degreesOf(const std::string& millionths) { return double(std::strtoll(millionths.c_str(), nullptr, 10)) / 1e6; }

}  // namespace

TransferHistory::TransferHistory() : entries_(std::make_unique<Record>(Record::array())) {}

TransferHistory::~TransferHistory() = default;

std::size_t TransferHistory::size() const { return entries_->size(); }

void TransferHistory::read() {
  *entries_ = Record::array();
  auto stored = platform::store::readPlist(UICustommFile::dataFilePath(kFile));
  if (!stored || !stored->is_array()) return;
  for (const auto& entry : *stored) {
    if (!entry.is_object() || platform::base::isMissing(entry, "startname") ||
        platform::base::isMissing(entry, "endname"))
      continue;
    Record texts = Record::object();
    for (const char* key : kKeys) texts[key] = textOf(entry, key);
    entries_->push_back(std::move(texts));
  }
}

void TransferHistory::save(const std::string& city, const TransferPlace& start, const TransferPlace& end) {
  auto& list = entries_->get_ref<Record::array_t&>();
  // Only the first entry with both names equal is dropped; city and coordinates are not compared,
  // so the same two names in another city replace the older trip.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (textOf(*it, "startname") == start.name && textOf(*it, "endname") == end.name) {
      list.erase(it);
      break;
    }
  list.insert(list.begin(), Record{{"city", city},
                                   {"startname", start.name},
                                   {"startlatitude", microDegrees(start.at.latitude)},
                                   {"startlongitude", microDegrees(start.at.longitude)},
                                   {"endname", end.name},
                                   {"endlatitude", microDegrees(end.at.latitude)},
                                   {"endlongitude", microDegrees(end.at.longitude)}});
  write();
}

bool TransferHistory::remove(int row) {
  // Checked as int before the cast to size_t, so a negative row is refused instead of wrapping to
  // a huge index.
  if (row < 0 || row >= int(entries_->size())) return false;
  entries_->erase(std::size_t(row));
  write();
  return true;
}

// A missing coordinate falls back to "0", which gives a place whose isSet is false.
TransferPlace TransferHistory::placeOf(const Record& entry, const std::string& side) {
  return {textOf(entry, side + "name"),
          {degreesOf(textOf(entry, side + "latitude", "0")), degreesOf(textOf(entry, side + "longitude", "0"))}};
}

void TransferHistory::write() const { platform::store::writePlist(UICustommFile::dataFilePath(kFile), *entries_); }

}  // namespace bus
