#pragma once
// The parking map's rules, apart from its views so that a table of cases can
// pin them: how an entry text opens the map, what the map-cloud and live
// requests carry, how live free spaces are matched to car parks, the pin and
// pressed images by free spaces, the card's text, and the car-park records
// made from the geographic service's places.
//
// Car-park records are the map-cloud rows as the server sends them (`_location`
// "lon,lat", `_name`, `_address`, `total_num`, `park_id`, `park_sys_code`) with
// `parkdist` and `avainum` added by the screen. Free spaces travel as text:
// "-1" means the live service gave no figure.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/map/projection.h"

namespace platform::map {
struct Poi;
}

namespace parking {

// ---- entry ----

enum class EntryMode { Normal, Favourite, LocationSearch };
struct Entry {
  EntryMode mode = EntryMode::Normal;
  // Fields 2 and 3 as written (latitude, longitude); empty for a normal entry.
  std::string latitude, longitude;
};
// "fromParkingFav,<lat>,<lon>,<name>," and "fromParkingLocationSearch,<lat>,<lon>,<name>,";
// anything else (or nothing) is a normal entry.
Entry parseEntry(const std::string& text);
// What the screen writes so that its next appearance takes the normal path.
inline constexpr const char* kSpentEntry = "anything,,,,";

// ---- requests ----

inline constexpr int kCloudRadius = 2000;
inline constexpr int kCloudLimit = 50;
// Around searches of the geographic service for "停车": a favourite's own
// surroundings, or the wider area of any other point.
inline constexpr int kFavouriteFallbackRadius = 200;
inline constexpr int kFallbackRadius = 2000;
inline constexpr const char* kParkingWord = "停车";

// The map-cloud table search around a point: `key` and `tableid` left out
// when missing, `radius` as text, `limit` and `page` as numbers (the first
// page: the rows nearest the point), `center` "lon,lat" with six decimals.
platform::base::Record cloudParameters(const std::string& key, const std::string& tableId,
                                       platform::map::Coordinate centre);

// The live request for the car parks in order. A car park missing its id or
// its code goes in neither list, so that the two lists stay aligned and the
// server can pair each id with the code at its position.
platform::base::Record liveParameters(const std::vector<platform::base::Record>& carParks);

// Ids match as trimmed texts, or as integers when both read fully as one ("007" is "7").
bool sameParkId(const std::string& a, const std::string& b);

// `avainum` of every car park from the live reply's list (absent or not a
// list: none): the first entry whose `parkId` matches gives its `freePos` as
// text, or "-1" when that is missing; no entry, or no `park_id`, gives "-1".
void applyLiveFreeSpaces(std::vector<platform::base::Record>& carParks, const platform::base::Record& parkInfoList);

// ---- pins and card ----

// "-1" grey ("parkingpin"); otherwise by integer value (missing or not a
// number counts as 0): up to 19 red, 20–39 yellow, 40 and more green.
std::string pinImage(const std::string& freeSpaces);
// The card shows the spaces when the free spaces are present and 0 or more
// as an integer ("abc" counts as 0).
bool showsSpaces(const std::string& freeSpaces);
// The image laid on a selected pin: the colour's pressed look for a full
// card, "parkingPressed" for a short one.
std::string pressedImage(const std::string& freeSpaces);

struct CardFields {
  std::string title, address, distance, total, freeSpaces;
};
// The localisation key of what stands between the full card's figures
// (distance, total, free): ", " in English, "，" in Chinese.
inline constexpr const char* kFiguresJoint = ",  ";
// The card's text, with the labels and the figures' joint localised; a missing field leaves its label alone.
std::string cardText(const CardFields& fields);

// ---- places and distances ----

// The point of a "lon,lat" text; nothing when either part does not read.
std::optional<platform::map::Coordinate> locationOf(const std::string& lonLat);
// "%f" latitude and longitude of the pin point, single precision as the pins hold it.
std::pair<std::string, std::string> pinDegrees(const std::string& lonLat);
// Whole metres with the localised "meters"; empty before any fix (a distance
// from 0°, 0° would mean nothing) or for an unreadable point.
std::string distanceText(std::optional<platform::map::Coordinate> from, const std::string& lonLat);
// A car-park record from one place of the geographic service: no record
// without a name or an address; a name of 19 characters or more cut to 18.
std::optional<platform::base::Record> placeRecord(const platform::map::Poi& place,
                                                  std::optional<platform::map::Coordinate> from);

// The pin's subtitle: address, distance, latitude, longitude, total ("" when
// missing) and free spaces, each followed by "[]".
std::string pinSubtitle(const platform::base::Record& carPark, const std::string& distance);

}  // namespace parking
