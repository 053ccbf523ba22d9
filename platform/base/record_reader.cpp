#include "platform/base/record_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace platform::base::read {

const Record* member(const Record& object, std::string_view key) {
  if (!object.is_object()) throw Malformed(fmt::format("an object was expected around \"{}\"", key));
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const Record& object, std::string_view key) {
  const Record* value = member(object, key);
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return valueText(*value);
  throw Malformed(fmt::format("\"{}\" is not a text", key));
}

double number(const Record& object, std::string_view key) {
  const Record* value = member(object, key);
  if (!value) return 0;
  double n = 0;
  if (value->is_number()) {
    n = value->get<double>();
  } else if (value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    std::size_t used = 0;
    try {
      n = std::stod(s, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != s.size()) throw Malformed(fmt::format("\"{}\" is not a number", key));
  } else {
    throw Malformed(fmt::format("\"{}\" is not a number", key));
  }
  if (!std::isfinite(n)) throw Malformed(fmt::format("\"{}\" is not a finite number", key));
  return n;
}

long whole(const Record& object, std::string_view key) { return std::lround(number(object, key)); }

LatLong point(const Record& object, std::string_view key, bool required) {
  const Record* value = member(object, key);
  if (!value) {
    if (required) throw Malformed(fmt::format("\"{}\" is missing", key));
    return {};
  }
  LatLong p{number(*value, "latitude"), number(*value, "longitude")};
  if (std::abs(p.latitude) > 90 || std::abs(p.longitude) > 180)
    throw Malformed(fmt::format("\"{}\" is outside the world", key));
  return p;
}

void forEach(const Record& object, std::string_view key, bool required,
             const std::function<void(const Record& element)>& each) {
  const Record* value = member(object, key);
  if (!value) {
    if (required) throw Malformed(fmt::format("\"{}\" is missing", key));
    return;
  }
  if (!value->is_array()) throw Malformed(fmt::format("\"{}\" is not a list", key));
  for (const Record& element : *value) each(element);
}

}  // namespace platform::base::read
