/*
 * Provides stateless helpers for the parking map. They parse an entry text, build the cloud search
 * and live-space request parameters, and write live free-space counts into car-park records under
 * "avainum". They also turn counts into pin images and build the card text, coordinates,
 * distances, place records and pin subtitles. The text "-1" stands for an unknown count.
 */
#include "src/driving/ParkingRules.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/map/search_types.h"
#include "platform/text/utf8.h"
#include "platform/ui/localization.h"

using platform::base::isMissing;
using platform::base::isMissingText;
using platform::base::Record;
using platform::base::textOf;
using platform::map::Coordinate;
using platform::ui::localized;

namespace parking {

namespace {

// Splits at every separator, so "a,,b" gives "a", "" and "b", and an empty text gives one empty
// part; the result is never empty.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A text of only whitespace trims to "".
std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The whole text as one integer, or nothing.
std::optional<long long> wholeInteger(const std::string& text) {
  // "+12" gives 12. "12a", "", "+" and whitespace alone give nothing, through the three checks
  // below: a parse error, unread characters left over, or nothing left after the sign.
  const std::string t = trimmed(text);
  long long value = 0;
  const char* first = t.data();
  if (!t.empty() && t.front() == '+') ++first;
  auto [end, error] = std::from_chars(first, t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size() || first == t.data() + t.size()) return std::nullopt;
  return value;
}

// A free-space text's integer as a phone reads one: leading digits after an
// optional sign, 0 for a text without any.
long long leadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// The text is "mode,latitude,longitude". With fewer than three fields or an unknown mode, a
// default Entry comes back; extra fields are ignored, and the coordinates stay as unparsed text.
Entry parseEntry(const std::string& text) {
  const auto fields = splitAt(text, ',');
  Entry entry;
  if (fields.size() < 3) return entry;
  if (fields[0] == "fromParkingFav")
    entry.mode = EntryMode::Favourite;
  else if (fields[0] == "fromParkingLocationSearch")
    entry.mode = EntryMode::LocationSearch;
  else
    return entry;
  entry.latitude = fields[1];
  entry.longitude = fields[2];
  return entry;
}

Record cloudParameters(const std::string& key, const std::string& tableId, Coordinate centre) {
  // The centre is written longitude first, with six decimals, e.g. longitude 120.5 and latitude
  // 30.25 give "120.500000,30.250000".
  Record parameters = {{"radius", std::to_string(kCloudRadius)},
                       {"limit", kCloudLimit},
                       {"page", 1},
                       {"center", fmt::format("{:f},{:f}", centre.longitude, centre.latitude)}};
  // The key and table id are added only when they hold text.
  if (!isMissingText(key)) parameters["key"] = key;
  if (!isMissingText(tableId)) parameters["tableid"] = tableId;
  return parameters;
}

Record liveParameters(const std::vector<Record>& carParks) {
  std::string ids, codes;
  bool first = true;
  for (const auto& park : carParks) {
    // A park without both fields is skipped in both lists, so the ids and codes stay paired by
    // position: parks 7 and 9 give "7,9" and their two codes in the same order.
    if (isMissing(park, "park_id") || isMissing(park, "park_sys_code")) continue;
    if (!first) {
      ids += ',';
      codes += ',';
    }
    first = false;
    ids += textOf(park, "park_id");
    codes += textOf(park, "park_sys_code");
  }
  return {{"parkId", ids}, {"parkSysCode", codes}};
}

bool sameParkId(const std::string& a, const std::string& b) {
  // " 7" and "7" match after trimming; "007" and "7" match as integers.
  if (trimmed(a) == trimmed(b)) return true;
  auto x = wholeInteger(a), y = wholeInteger(b);
  return x && y && *x == *y;
}

void applyLiveFreeSpaces(std::vector<Record>& carParks, const Record& parkInfoList) {
  for (auto& park : carParks) {
    // Stays "-1" when the list is not an array or no entry matches.
    std::string free = "-1";
    if (!isMissing(park, "park_id") && !isMissing(park, "park_sys_code") && parkInfoList.is_array()) {
      const std::string id = textOf(park, "park_id");
      for (const auto& entry : parkInfoList) {
        // The first matching entry decides. If it has no "freePos", the park keeps "-1" and later
        // entries are not checked.
        if (!entry.is_object() || isMissing(entry, "parkId") || !sameParkId(textOf(entry, "parkId"), id)) continue;
        if (!isMissing(entry, "freePos")) free = textOf(entry, "freePos");
        break;
      }
    }
    park["avainum"] = free;
  }
}

std::string pinImage(const std::string& freeSpaces) {
  // Only the exact text "-1" gets the plain pin. Otherwise "25" is yellow, "40" is green, and a
  // missing text counts as 0 and is red.
  if (freeSpaces == "-1") return "parkingpin";
  const long long value = isMissingText(freeSpaces) ? 0 : leadingInteger(freeSpaces);
  if (value <= 19) return "parkingpinred";
  if (value <= 39) return "parkingpinyellow";
  return "parkingpingreen";
}

bool showsSpaces(const std::string& freeSpaces) {
  // A count shows when its text is present and its leading integer is not negative, so "0" shows
  // and "-1" does not.
  return !isMissingText(freeSpaces) && leadingInteger(freeSpaces) >= 0;
}

std::string pressedImage(const std::string& freeSpaces) {
  if (!showsSpaces(freeSpaces)) return "parkingPressed";
  // The pressed image is the pin's name with "pr" appended, e.g. "parkingpinyellowpr".
  return pinImage(freeSpaces) + "pr";
}

std::string cardText(const CardFields& f) {
  auto part = [](const char* before, const char* label, const std::string& value, const char* after) {
    // A missing value leaves only the label in that part.
    return before + localized(label) + (isMissingText(value) ? "" : value) + after;
  };
  // Without a count, the card has three lines: title, address and distance.
  if (!showsSpaces(f.freeSpaces))
    return part(" ", "Title: ", f.title, "\n") + part(" ", "Address: ", f.address, "\n") +
           part(" ", "Distance: ", f.distance, "\n ");
  // The figures' joint goes with the labels' language: "，" after "距离：".
  const std::string joint = localized(kFiguresJoint);
  // With a count, distance, total and free spaces share one line, separated by the localized
  // joint.
  return part(" ", "Title: ", f.title, "\n") + part(" ", "Address: ", f.address, "\n") +
         part(" ", "Distance: ", f.distance, "") + joint + part("", "Total spaces: ", f.total, "") + joint +
         part("", "Avai. spaces: ", f.freeSpaces, "\n");
}

std::optional<Coordinate> locationOf(const std::string& lonLat) {
  // The text is "longitude,latitude"; parts after the second are ignored. Each part needs a
  // leading number, and anything after that number is ignored.
  const auto parts = splitAt(lonLat, ',');
  if (parts.size() < 2) return std::nullopt;
  char* end = nullptr;
  const double lon = std::strtod(parts[0].c_str(), &end);
  if (end == parts[0].c_str()) return std::nullopt;
  const double lat = std::strtod(parts[1].c_str(), &end);
  if (end == parts[1].c_str()) return std::nullopt;
  // Infinite or not-a-number values, which `strtod` can return, give nothing.
  if (!std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
  return Coordinate{lat, lon};
}

std::pair<std::string, std::string> pinDegrees(const std::string& lonLat) {
  // Unreadable text gives the default coordinate. The values are rounded to float precision and
  // then printed with six decimals.
  const auto at = locationOf(lonLat).value_or(Coordinate{});
  return {fmt::format("{:f}", static_cast<double>(static_cast<float>(at.latitude))),
          fmt::format("{:f}", static_cast<double>(static_cast<float>(at.longitude)))};
}

std::string distanceText(std::optional<Coordinate> from, const std::string& lonLat) {
  const auto to = locationOf(lonLat);
  // Returns "" when either end is unknown.
  if (!from || !to) return "";
  const double metres = platform::map::metersBetweenMapPoints(platform::map::mapPointForCoordinate(*from),
                                                              platform::map::mapPointForCoordinate(*to));
  // Rounds to the nearest metre before adding the localized unit, e.g. 12.6 gives "13".
  return fmt::format("{}{}", std::llround(metres), localized("meters"));
}

std::optional<Record> placeRecord(const platform::map::Poi& place, std::optional<Coordinate> from) {
  // A place without a name or an address gives no record.
  if (isMissingText(place.name) || isMissingText(place.address)) return std::nullopt;
  std::string name = place.name;
  // A name of 19 or more characters, counted as characters rather than bytes, keeps its first 18.
  if (platform::text::characterCount(name) >= 19) name = platform::text::substringByCharacters(name, 0, 18);
  const std::string location = fmt::format("{:f},{:f}", place.location.longitude, place.location.latitude);
  Record record = {
      {"_location", location}, {"_name", name}, {"_address", place.address}, {"total_num", "-1"}, {"avainum", "-1"}};
  if (from)
    record["distance"] = fmt::format(
        "{}", static_cast<int>(platform::map::metersBetweenMapPoints(
                  platform::map::mapPointForCoordinate(*from), platform::map::mapPointForCoordinate(place.location))));
  return record;
}

std::string pinSubtitle(const Record& carPark, const std::string& distance) {
  // Each of the six fields is followed by "[]": address, distance, latitude, longitude, total and
  // free.
  const auto [latitude, longitude] = pinDegrees(textOf(carPark, "_location"));
  return fmt::format("{}[]{}[]{}[]{}[]{}[]{}[]", textOf(carPark, "_address"), distance, latitude, longitude,
                     textOf(carPark, "total_num"), textOf(carPark, "avainum"));
}

}  // namespace parking
