/*
 * Decodes the live bicycle reply and reads its entries. decodeBicycleList takes the Base64
 * `cryptograph` through DesEncrypt with the given key. It parses the plain text with
 * parseJsonLenient, which first rewrites unpaired escaped surrogates, and keeps the object entries
 * of `bicycleList`. bicyclePosCodes, bicycleFigure and bicycleFlag then read those entries without
 * throwing on odd types.
 */
#include "src/Utility/Customm/BicycleRealData.h"

#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/record.h"
#include "src/Utility/Customm/DesEncrypt.h"

using platform::base::Record;

namespace {

// The value of four hex digits at text[at], or -1.
int hexValue(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool isHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with every escaped surrogate that has no partner written as \uFFFD.
std::string pairedSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Outside strings only a quote matters: escapes are rewritten only inside string literals.
    if (!inString) {
      inString = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    // Any other escape is copied as two characters, so an escaped quote does not end the string.
    if (text[i + 1] != 'u') {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    int unit = hexValue(text, i + 2);
    if (isHigh(unit) && i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        isLow(hexValue(text, i + 8))) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (isHigh(unit) || isLow(unit)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += c;  // an ordinary escape, or a broken one that the parser will refuse
    }
  }
  return out;
}

}  // namespace

Record parseJsonLenient(std::string_view text) { return platform::base::parseRecord(pairedSurrogates(text)); }

std::optional<Record> decodeBicycleList(const Record& reply, std::string_view desKey) {
  if (!reply.is_object() || platform::base::isMissing(reply, "cryptograph") || platform::base::isMissingText(desKey))
    return std::nullopt;
  std::string plain = DesEncrypt::decryptWithText(platform::base::textOf(reply, "cryptograph"), desKey);
  // DesEncrypt answers the empty text on every failure, so empty plain text means no list.
  if (plain.empty()) return std::nullopt;
  Record parsed = parseJsonLenient(plain);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("bicycleList") ||
      !parsed["bicycleList"].is_array())
    return std::nullopt;
  Record list = Record::array();
  for (auto& entry : parsed["bicycleList"])
    if (entry.is_object()) list.push_back(std::move(entry));
  return list;
}

std::string bicyclePosCodes(const Record& stations) {
  std::string codes;
  if (!stations.is_array()) return codes;
  for (const auto& station : stations) {
    const std::string code = bicycleFigure(station, "bike_site_code");
    if (code.empty()) continue;
    if (!codes.empty()) codes += ',';
    codes += code;
  }
  return codes;
}

std::string bicycleFigure(const Record& entry, std::string_view key) {
  if (!entry.is_object() || platform::base::isMissing(entry, key)) return "";
  const Record& value = entry.at(std::string(key));
  // Objects and arrays give "" rather than a dumped JSON text.
  if (!value.is_string() && !value.is_number() && !value.is_boolean()) return "";
  return platform::base::valueText(value);
}

bool bicycleFlag(const Record& entry, std::string_view key) {
  if (!entry.is_object()) return false;
  const auto found = entry.find(key);
  if (found == entry.end()) return false;
  if (found->is_boolean()) return found->get<bool>();
  // A number counts as set when it is non-zero: 0.5 is true, 0 is false.
  if (found->is_number()) return found->get<double>() != 0;
  if (!found->is_string()) return false;
  const auto& text = found->get_ref<const std::string&>();
  std::size_t i = text.find_first_not_of(" \t\n\r");
  if (i == std::string::npos) return false;
  // Example: " -007" skips the space, the sign and two zeros and reads 7, so true; "000" runs out
  // of text and is false; "no" stops on n and is false.
  if (text[i] == '+' || text[i] == '-') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  const char c = text[i];
  return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}
