#pragma once
// The places the map screens are handed or build, read once instead of key by
// key: a saved home or office, the address a picker hands its opener, a point
// a map shows in its card, and the app's own name and link scheme.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/record.h"

// A home or office as the user server keeps it (geoLat, geoLon in degrees as
// text, cityName, provinceName, districtName, roadName). A coordinate is the
// number its text begins with, 0 when there is none.
struct SavedAddress {
  double latitude = 0;
  double longitude = 0;
  std::string province;
  std::string city;
  std::string district;
  std::string road;
  // Nothing when the record is no record.
  static std::optional<SavedAddress> fromRecord(const platform::base::Record& record);
};

// The address the picker holds and hands its opener. Each part is set or not:
// the record has the keys of the parts set (province, city, district,
// streetName, addr, and lat / long as degrees x 1,000,000 in text).
struct PickedAddress {
  std::optional<std::string> province;
  std::optional<std::string> city;
  std::optional<std::string> district;
  std::optional<std::string> streetName;
  std::optional<std::string> addr;
  std::optional<std::string> latitude;
  std::optional<std::string> longitude;

  // A part's text, "" when it is not set or says nothing ("(null)" and the like).
  static std::string textOf(const std::optional<std::string>& part);
  static bool isKnown(const std::optional<std::string>& part) { return !textOf(part).empty(); }
  // Whether it holds a point to confirm.
  bool hasPoint() const { return isKnown(latitude) && isKnown(longitude); }
  platform::base::Record toRecord() const;
  // What an opener is handed back: the parts the record has (texts or numbers).
  static PickedAddress fromRecord(const platform::base::Record& record);
  // A part's text, or fallback when it says nothing.
  static std::string textOr(const std::optional<std::string>& part, std::string_view fallback) {
    const std::string text = textOf(part);
    return text.empty() ? std::string(fallback) : text;
  }
};

// A point a map shows in its card: {_name, _address, _location ("lon,lat"), tel}.
struct MapPoint {
  std::string name;
  std::string address;
  std::string location;
  std::string phone;
  static MapPoint fromRecord(const platform::base::Record& record);
  // The location's first two parts; a missing part is "".
  std::pair<std::string, std::string> lonLat() const;
};

// What the app's own bundle information says of it.
struct AppBundleInfo {
  // The display name, else the bundle name.
  std::string name;
  // The first link scheme of the link type named after the bundle identifier.
  std::optional<std::string> scheme;
  static AppBundleInfo fromRecord(const platform::base::Record& info);
};
