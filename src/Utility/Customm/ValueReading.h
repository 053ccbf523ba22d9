#pragma once
// The two steps every value type of a reply takes on top of the strict record
// readers: a text the server may leave out or write as "(null)" and the like
// reads as "", and a record that is no object, or holds a field of the wrong
// kind, gives no value instead of throwing across a screen.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "platform/base/record_reader.h"

namespace valuereading {

inline std::string textAt(const platform::base::Record& record, std::string_view key) {
  std::string text = platform::base::read::text(record, key);
  return platform::base::isMissingText(text) ? std::string() : text;
}

// read() builds the value from record; nothing when record is no object or read() finds a field malformed.
template <typename Read>
auto fromObject(const platform::base::Record& record, Read read) -> std::optional<decltype(read())> {
  try {
    if (!record.is_object()) return std::nullopt;
    return read();
  } catch (const platform::base::read::Malformed&) {
    return std::nullopt;
  }
}

}  // namespace valuereading
