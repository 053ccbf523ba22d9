/*
 * Keeps one tab's trip history as a list in memory mirrored to a property-list file: read() loads
 * the file, while save() and remove() change the list and then rewrite the whole file. Coordinates
 * pass through microDegrees on the way in and degreesOf on the way out, so a place read back keeps
 * only whole millionths of a degree.
 */
#include "src/trip/TripHistory.h"

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::base::Record;
using platform::base::textOf;

namespace {

// Cuts toward zero after scaling: 116.5 degrees becomes "116500000".
std::string microDegrees(double degrees) { return std::to_string(static_cast<std::int32_t>(degrees * 1e6)); }

double degreesOf(const Record& entry, const std::string& key) {
  // A missing or non-numeric text reads as 0, putting that side at 0,0; "116500000" gives back
  // 116.5.
  return double(std::strtoll(textOf(entry, key, "0").c_str(), nullptr, 10)) / 1e6;
}

}  // namespace

TripHistory::TripHistory(std::string fileName)
    : fileName_(std::move(fileName)), entries_(std::make_unique<Record>(Record::array())) {}

TripHistory::~TripHistory() = default;

void TripHistory::read() {
  auto stored = platform::store::readPlist(UICustommFile::dataFilePath(fileName_));
  // A missing file, or one that is not an array, leaves the list as it is.
  if (!stored || !stored->is_array()) return;
  for (const auto& entry : *stored)
    if (entry.is_object()) entries_->push_back(entry);
}

void TripHistory::save(const platform::map::Poi& start, const platform::map::Poi& end) {
  auto& list = entries_->get_ref<Record::array_t&>();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Trips match by names alone, so the same names at other coordinates still replace the older
    // entry.
    if (textOf(*it, "startName") == start.name && textOf(*it, "endName") == end.name) {
      list.erase(it);
      break;
    }
  }
  list.insert(list.begin(), entryOf(start, end));
  // The file is rewritten whole on every search: an unbounded list would make each search slower.
  if (list.size() > kMaxEntries) list.resize(kMaxEntries);
  write();
}

std::size_t TripHistory::size() const { return entries_->size(); }

bool TripHistory::remove(int row) {
  // An out-of-range row changes nothing and leaves the file untouched.
  if (row < 0 || row >= int(entries_->size())) return false;
  entries_->erase(std::size_t(row));
  write();
  return true;
}

void TripHistory::write() const { platform::store::writePlist(UICustommFile::dataFilePath(fileName_), *entries_); }

Record TripHistory::entryOf(const platform::map::Poi& start, const platform::map::Poi& end) {
  return {{"startCityName", start.city},
          {"startName", start.name},
          {"startLatitude", microDegrees(start.location.latitude)},
          {"startLongitude", microDegrees(start.location.longitude)},
          {"endCityName", end.city},
          {"endName", end.name},
          {"endLatitude", microDegrees(end.location.latitude)},
          {"endLongitude", microDegrees(end.location.longitude)}};
}

platform::map::Poi TripHistory::placeOf(const Record& entry, const std::string& side) {
  platform::map::Poi place;
  place.name = textOf(entry, side + "Name");
  place.city = textOf(entry, side + "CityName");
  place.location = {degreesOf(entry, side + "Latitude"), degreesOf(entry, side + "Longitude")};
  return place;
}
