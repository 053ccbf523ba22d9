// hesha-citypack: builds a city package from an OpenStreetMap file.
//   hesha-citypack --in FILE.osm|FILE.osm.pbf --out FILE.citypack --code CODE --name NAME --province PROVINCE
//                  [--version N]
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/citypack/citypack.h"

namespace {

int usage() {
  std::cerr << "usage: hesha-citypack --in FILE.osm|FILE.osm.pbf --out FILE.citypack --code CODE --name NAME "
               "--province PROVINCE [--version N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  citypack::PackageInfo info;
  // Options come in flag and value pairs, so with the program name argc must be odd. An even count
  // means a flag lacks its value, which prints usage and exits with status 2.
  if (argc % 2 == 0) return usage();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view arg = argv[i], value = argv[i + 1];
    if (arg == "--in")
      in = value;
    else if (arg == "--out")
      out = value;
    else if (arg == "--code")
      info.code = value;
    else if (arg == "--name")
      info.name = value;
    else if (arg == "--province")
      info.province = value;
    else if (arg == "--version") {
      // --version must be a whole decimal integer. from_chars must succeed and consume every
      // character, so "3x" or an empty value prints usage.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), info.version);
      if (ec != std::errc() || end != value.data() + value.size()) return usage();
    } else {
      return usage();
    }
  }
  // Code, name and province may stay empty; only the input and output paths are required.
  if (in.empty() || out.empty()) return usage();
  try {
    auto stats = citypack::buildPackage(in, out, info);
    std::cout << out << ": " << stats.features << " features, " << stats.places << " places, " << stats.nodes
              << " nodes, " << stats.edges << " edges, " << stats.stops << " stops, " << stats.lines << " lines, "
              << stats.areas << " areas\n";
  } catch (const citypack::BuildError& e) {
    // Only BuildError becomes a one-line message with status 1, kept apart from usage's 2. Other
    // exceptions are not caught here.
    std::cerr << "hesha-citypack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
