/*
 * Reads the place records of a trip's ends. coordinateOf takes latitude and longitude from the
 * "location" member through numberOf. numberOf accepts a JSON number, or a text that strtod reads
 * to its last character. nameOf and cityOf fall back to "".
 */
#include "src/trip/PlaceRecordFields.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

using platform::base::Record;

namespace tripplaces {

bool numberOf(const Record& record, const char* key, double& out) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  if (it == record.end()) return false;
  if (it->is_number()) {
    out = it->get<double>();
    return true;
  }
  if (!it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Nothing read, or text left over, is refused: "12.5x" stops at 'x' and " " converts nothing, so
  // out keeps its old value.
  if (end == text.c_str() || *end != '\0') return false;
  out = value;
  return true;
}

platform::map::Coordinate coordinateOf(const Record& place) {
  platform::map::Coordinate c;
  // Without a location object the coordinate is returned as it was constructed.
  if (!place.is_object() || !place.contains("location")) return c;
  const Record& location = place["location"];
  double value = 0;
  if (numberOf(location, "latitude", value)) c.latitude = value;
  if (numberOf(location, "longitude", value)) c.longitude = value;
  return c;
}

std::string nameOf(const Record& place) { return platform::base::textOf(place, "name", ""); }

std::string cityOf(const Record& place) { return platform::base::textOf(place, "city", ""); }

}  // namespace tripplaces
