// Property lists, XML and binary, as the store reads them from disk; what
// reads is written back and must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/store/plist.h"
#include "tests/fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto record = platform::store::readPlistBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  // What the store read from one list it must be able to keep in another.
  const auto file = hesha::fuzz::scratchDir() / "written.plist";
  if (!platform::store::writePlist(file, *record)) std::abort();
  if (!platform::store::readPlist(file)) std::abort();
  return 0;
}
