#pragma once
// The city package builder: turns an OpenStreetMap file (.osm or .osm.pbf)
// into a city package, one SQLite file of map features, places, the road
// graph, bus lines and administrative areas (docs/city-package.md).
#include <filesystem>
#include <stdexcept>
#include <string>

namespace citypack {

struct PackageInfo {
  std::string code;      // hesha
  std::string name;      // 禾沙市
  std::string province;  // 禾江省
  int version = 1;
};

// What went wrong with the input or the output, in one line.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BuildStats {
  long features = 0, places = 0, nodes = 0, edges = 0, stops = 0, lines = 0, areas = 0;
};

// Builds into "<out>.tmp" and renames it to out at the end, so a failure
// (BuildError) leaves neither a package nor a temporary file behind.
BuildStats buildPackage(const std::filesystem::path& in, const std::filesystem::path& out, const PackageInfo& info);

}  // namespace citypack
