#pragma once
// The two steps every value read from a reply shares: a text the server may
// leave out or write as "(null)" reads as "", and a record of the wrong
// kinds gives no value instead of throwing.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record_reader.h"

namespace values {

inline std::string textAt(const platform::base::Record& record, std::string_view key) {
  std::string text = platform::base::read::text(record, key);
  return platform::base::isMissingText(text) ? std::string() : text;
}

// make() read from an object record, or nothing when the record is no object
// or make() finds a value of the wrong kind.
template <typename Make>
auto readObject(const platform::base::Record& record, Make make) -> std::optional<decltype(make())> {
  try {
    if (!record.is_object()) return std::nullopt;
    return make();
  } catch (const platform::base::read::Malformed&) {
    return std::nullopt;
  }
}

}  // namespace values
