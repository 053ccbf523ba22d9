/*
 * Implements the strict readers. member() finds a key and throws Malformed when handed a
 * non-object. text, number, point and forEach build on it, so each treats absent and null keys as
 * empty and rejects a value of the wrong type. numberIn parses the string form that number()
 * accepts; leadingWhole is a separate, lenient parser.
 */
#include "platform/base/record_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace platform::base::read {

std::optional<double> numberIn(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // from_chars takes no leading plus, so it is dropped here; a minus is left for from_chars.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be consumed: "12 m" stops at the space and fails, and "1e999" is
  // out of range and fails.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

long long leadingWhole(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  // Stops at a non-digit or once the value reaches 10^9; e.g. " -42kg" gives -42, and
  // "12345678901" stops at 1,234,567,890.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1'000'000'000; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

const Record* member(const Record& object, std::string_view key) {
  if (!object.is_object()) throw Malformed(fmt::format("an object was expected around \"{}\"", key));
  auto it = object.find(key);
  // A null value counts as absent, so null reads as empty instead of failing a type check.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const Record& object, std::string_view key) {
  const Record* value = member(object, key);
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  // Numbers are accepted as text through valueText, so 42 reads as "42".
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
    auto inText = numberIn(value->get_ref<const std::string&>());
    if (!inText) throw Malformed(fmt::format("\"{}\" is not a number", key));
    n = *inText;
  } else {
    throw Malformed(fmt::format("\"{}\" is not a number", key));
  }
  if (!std::isfinite(n)) throw Malformed(fmt::format("\"{}\" is not a finite number", key));
  return n;
}

// lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
long whole(const Record& object, std::string_view key) { return std::lround(number(object, key)); }

LatLong point(const Record& object, std::string_view key, bool required) {
  const Record* value = member(object, key);
  if (!value) {
    if (required) throw Malformed(fmt::format("\"{}\" is missing", key));
    return {};
  }
  // Absent coordinates read as 0, so {} gives the point 0,0; the range check then rejects e.g.
  // latitude 91.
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
