#include "platform/base/record.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace platform::base {

namespace {

// Whether text opens more than limit arrays and objects inside one another.
// Brackets inside strings are no structure; text that is no JSON at all is
// left for the parser to refuse.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Record parseRecord(std::string_view text) {
  // Measured before parsing: the parser itself does not recurse, but a deep
  // record would overflow the stack of whoever first copies or prints it.
  if (nestsDeeperThan(text, kMaxRecordDepth)) return Record(Record::value_t::discarded);
  return Record::parse(text, nullptr, /*allow_exceptions=*/false);
}

bool isMissingText(std::string_view text) {
  static constexpr std::array<std::string_view, 6> kMissing = {"", "(null)", "null", "(NULL)", "NULL", "<null>"};
  for (auto m : kMissing)
    if (text == m) return true;
  return false;
}

bool isMissing(const Record& value) {
  if (value.is_null() || value.is_discarded()) return true;
  if (value.is_string()) return isMissingText(value.get_ref<const std::string&>());
  return false;
}

bool isMissing(const Record& record, std::string_view key) {
  if (!record.is_object()) return true;
  auto it = record.find(key);
  if (it == record.end()) return true;
  return isMissing(*it);
}

std::string valueText(const Record& value, std::string_view fallback) {
  if (isMissing(value)) return std::string(fallback);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    std::string s = nlohmann::json(d).dump();
    return s;
  }
  return value.dump();
}

std::string textOf(const Record& record, std::string_view key, std::string_view fallback) {
  if (isMissing(record, key)) return std::string(fallback);
  return valueText(record.at(std::string(key)), fallback);
}

bool isTrueFlag(const Record& record, std::string_view key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  if (it == record.end()) return false;
  const Record& v = *it;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() == 1.0;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return s == "1" || s == "true";
  }
  return false;
}

}  // namespace platform::base
