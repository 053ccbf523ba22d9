// A city package file damaged in any way, as the app's map opens it to draw
// tiles and as the stand-in server's geographic service loads it: refused or
// read, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/map/tile_package.h"
#include "server/geo/package.h"
#include "tests/fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = hesha::fuzz::writeScratch("package.citypack", data, size);
  if (auto package = platform::map::TilePackage::open(file)) {
    const auto all = [](std::string_view, std::string_view, const platform::map::MapRect&) { return true; };
    package->features(package->extent(), all);
    package->features(package->extent(), all, /*namedOnly=*/true);
    package->areas(package->extent(), 0);
  }
  try {
    citysim::geo::CityPackage package(file);
    for (const auto& area : package.areas()) area.contains(area.min);
    for (const auto& line : package.lines())
      for (int stop : line.stops) (void)package.stops().at(static_cast<std::size_t>(stop));
  } catch (const std::runtime_error&) {
    // refused: the service leaves the package out of its catalogue
  }
  // A file with a journal mode may have left companions behind.
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, ec);
  return 0;
}
