/*
 * Reads the loosely typed records that the map screens exchange into fixed structs. Missing keys
 * and non-object records give defaults instead of failures. PickedAddress alone goes both ways:
 * toRecord writes only the parts that are set, and fromRecord reads each part as text or number.
 */
#include "src/map/MapValues.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

using platform::base::Record;

std::optional<SavedAddress> SavedAddress::fromRecord(const Record& record) {
  if (!record.is_object()) return std::nullopt;
  using platform::base::textOf;
  // The number the text begins with, as the saved place has always been read.
  auto degrees = [&](const char* key) { return std::strtod(textOf(record, key, "0").c_str(), nullptr); };
  return SavedAddress{.latitude = degrees("geoLat"),
                      .longitude = degrees("geoLon"),
                      .province = textOf(record, "provinceName"),
                      .city = textOf(record, "cityName"),
                      .district = textOf(record, "districtName"),
                      .road = textOf(record, "roadName")};
}

std::string PickedAddress::textOf(const std::optional<std::string>& part) {
  // Placeholder texts that isMissingText recognises count as unset, so isKnown, hasPoint and
  // textOr treat them like an absent part.
  return part && !platform::base::isMissingText(*part) ? *part : std::string();
}

Record PickedAddress::toRecord() const {
  Record record = Record::object();
  auto put = [&](const char* key, const std::optional<std::string>& part) {
    // An unset part writes no key at all, so fromRecord reads it back as unset rather than as an
    // empty text.
    if (part) record[key] = *part;
  };
  put("province", province);
  put("city", city);
  put("district", district);
  put("streetName", streetName);
  put("addr", addr);
  put("lat", latitude);
  put("long", longitude);
  return record;
}

PickedAddress PickedAddress::fromRecord(const Record& record) {
  PickedAddress address;
  if (!record.is_object()) return address;
  auto take = [&](const char* key, std::optional<std::string>& part) {
    auto it = record.find(key);
    // A number is turned into text, so a numeric lat reads the same as a textual one; null, arrays
    // and objects leave the part unset.
    if (it != record.end() && (it->is_string() || it->is_number())) part = platform::base::valueText(*it);
  };
  take("province", address.province);
  take("city", address.city);
  take("district", address.district);
  take("streetName", address.streetName);
  take("addr", address.addr);
  take("lat", address.latitude);
  take("long", address.longitude);
  return address;
}

MapPoint MapPoint::fromRecord(const Record& record) {
  using platform::base::textOf;
  return {.name = textOf(record, "_name"),
          .address = textOf(record, "_address"),
          .location = textOf(record, "_location"),
          .phone = textOf(record, "tel")};
}

std::pair<std::string, std::string> MapPoint::lonLat() const {
  const auto comma = location.find(',');
  // Without a comma the whole location is the first part, as in "120.1" giving {"120.1", ""};
  // anything after a second comma is dropped, as in "1,2,3" giving {"1", "2"}.
  if (comma == std::string::npos) return {location, ""};
  const std::string rest = location.substr(comma + 1);
  return {location.substr(0, comma), rest.substr(0, rest.find(','))};
}

AppBundleInfo AppBundleInfo::fromRecord(const Record& info) {
  using platform::base::textOf;
  AppBundleInfo bundle;
  bundle.name = platform::base::isMissing(info, "CFBundleDisplayName") ? textOf(info, "CFBundleName")
                                                                       : textOf(info, "CFBundleDisplayName");
  const std::string identifier = textOf(info, "CFBundleIdentifier");
  // The name is already set here, so a non-object info returns with that name and no scheme.
  if (!info.is_object()) return bundle;
  const auto types = info.find("CFBundleURLTypes");
  if (identifier.empty() || types == info.end() || !types->is_array()) return bundle;
  for (const auto& type : *types) {
    // Only a link type named exactly after the bundle identifier counts, and the first match ends
    // the search whether or not it yields a scheme.
    if (!type.is_object() || textOf(type, "CFBundleURLName") != identifier) continue;
    const auto schemes = type.find("CFBundleURLSchemes");
    // The scheme is set only when the list's first entry is a string; an empty list or a
    // non-string entry leaves it unset.
    if (schemes != type.end() && schemes->is_array() && !schemes->empty() && schemes->front().is_string())
      bundle.scheme = schemes->front().get<std::string>();
    return bundle;
  }
  return bundle;
}
