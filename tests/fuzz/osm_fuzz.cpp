// The package builder's reading of an OpenStreetMap XML file: any input
// builds a package or fails with the builder's own error, and leaves no
// temporary file behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tests/fuzz/scratch_file.h"
#include "tools/citypack/citypack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path in = hesha::fuzz::writeScratch("in.osm", data, size), out = hesha::fuzz::scratchDir() / "out.citypack";
  std::error_code ec;
  fs::remove(out, ec);
  try {
    citypack::buildPackage(in, out, {"fuzz", "测试市", "测试省", 1});
  } catch (const citypack::BuildError&) {
    if (fs::exists(out) || fs::exists(out.string() + ".tmp")) std::abort();
  }
  return 0;
}
