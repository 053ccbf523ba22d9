// hesha-citygen: writes a sample city as an OpenStreetMap XML file.
//   hesha-citygen --city hesha|shazhou|qinghe [--seed N] [--size NODES] --out FILE.osm
// The same arguments always write the same bytes; the seed changes figures
// (bus headways, capacities), never the map. --size grows the street grid
// until the road graph has at least NODES nodes (a large city for measuring).
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "server/citydata/city.h"

namespace {

int usage() {
  std::cerr << "usage: hesha-citygen --city hesha|shazhou|qinghe [--seed N] [--size NODES] --out FILE.osm\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  citydata::CityCode city = citydata::CityCode::Hesha;
  bool haveCity = false;
  std::uint32_t seed = 1;
  int size = 0;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view arg = argv[i], value = argv[i + 1];
    if (arg == "--city") {
      if (!citydata::parseCityCode(value, city)) return usage();
      haveCity = true;
    } else if (arg == "--seed") {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (ec != std::errc() || end != value.data() + value.size()) return usage();
    } else if (arg == "--size") {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
      if (ec != std::errc() || end != value.data() + value.size() || size < 0 || size > 2000000) return usage();
    } else if (arg == "--out") {
      out = value;
    } else {
      return usage();
    }
  }
  if (!haveCity || out.empty() || argc % 2 == 0) return usage();

  std::string xml = citydata::toOsmXml(citydata::generateCity(city, seed, size));
  // Written beside the target and renamed, so a reader never sees half a file.
  std::string tmp = out + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file.write(xml.data(), static_cast<std::streamsize>(xml.size()));
    if (!file) {
      std::cerr << "hesha-citygen: cannot write " << tmp << "\n";
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "hesha-citygen: cannot write " << out << ": " << ec.message() << "\n";
    std::filesystem::remove(tmp, ec);
    return 1;
  }
  return 0;
}
