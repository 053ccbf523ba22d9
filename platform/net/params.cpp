/*
 * Builds parameter lists from records and turns them into the percent-encoded form text used by
 * bodies and query strings.
 */
#include "platform/net/params.h"

#include <nlohmann/json.hpp>

namespace platform::net {

Params::Params(const base::Record& record) {
  // Members go in the record's own iteration order, and a null becomes an empty value, not the
  // text null.
  if (!record.is_object()) return;
  for (const auto& [key, value] : record.items()) {
    if (value.is_string())
      add(key, value.get<std::string>());
    else if (value.is_null())
      add(key, "");
    else
      add(key, base::valueText(value));
  }
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes are read as unsigned so that those above 0x7F index kHex correctly: UTF-8 é, bytes C3
  // A9, becomes %C3%A9.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string formEncode(const Params& params) {
  std::string out;
  for (const auto& [name, value] : params.pairs()) {
    // Empty params give an empty string; pairs keep their order and duplicates stay.
    if (!out.empty()) out += '&';
    out += percentEncode(name);
    out += '=';
    out += percentEncode(value);
  }
  return out;
}

}  // namespace platform::net
