// Outside text read as a record, as replies and stored files are, then the
// record reading rules over it: missing values, text of any value, reply flags.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/base/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::base::Record;
  Record r = platform::base::parseRecord({reinterpret_cast<const char*>(data), size});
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
