#pragma once
// The two steps every value type of a reply takes on top of the strict record
// readers: a text the server may leave out or write as "(null)" and the like
// reads as "", and a record that is no object, or holds a field of the wrong
// kind, gives no value instead of throwing across a screen.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/record_reader.h"

namespace valuereading {

inline std::string textAt(const platform::base::Record& record, std::string_view key) {
  std::string text = platform::base::read::text(record, key);
  return platform::base::isMissingText(text) ? std::string() : text;
}

namespace detail {
template <typename T>
struct Flattened {
  using type = std::optional<T>;
};
template <typename T>
struct Flattened<std::optional<T>> {
  using type = std::optional<T>;
};
}  // namespace detail

// read() builds the value from record; nothing when record is no object or
// read() finds a field malformed. A read() that may itself decline (returns
// an optional) gives that optional, not one wrapped twice.
template <typename Read>
auto fromObject(const platform::base::Record& record, Read read) -> typename detail::Flattened<decltype(read())>::type {
  try {
    if (!record.is_object()) return std::nullopt;
    return read();
  } catch (const platform::base::read::Malformed&) {
    return std::nullopt;
  }
}

// The list under key, or null when record is no object or holds no list there.
inline const platform::base::Record* listAt(const platform::base::Record& record, std::string_view key) {
  if (!record.is_object()) return nullptr;
  const auto list = record.find(key);
  return list != record.end() && list->is_array() ? &*list : nullptr;
}

// The entries of the list under key that readEntry can read; entries it
// declines are left out, and no list reads as an empty one.
template <typename ReadEntry,
          typename T = typename std::invoke_result_t<ReadEntry&, const platform::base::Record&>::value_type>
std::vector<T> valuesIn(const platform::base::Record& record, std::string_view key, ReadEntry readEntry) {
  std::vector<T> values;
  if (const platform::base::Record* list = listAt(record, key))
    for (const auto& entry : *list)
      if (auto value = readEntry(entry)) values.push_back(std::move(*value));
  return values;
}

}  // namespace valuereading
