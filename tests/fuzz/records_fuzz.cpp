// The record reading rules over any JSON: missing values, text of any value,
// reply flags.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/base/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::base::Record;
  Record r = Record::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (r.is_discarded()) return 0;
  platform::base::isMissing(r);
  platform::base::valueText(r);
  if (!r.is_object()) return 0;
  for (const auto& [key, value] : r.items()) {
    platform::base::isMissing(r, key);
    platform::base::textOf(r, key, "-");
    platform::base::isTrueFlag(r, key);
    platform::base::valueText(value);
  }
  return 0;
}
