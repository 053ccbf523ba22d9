// hesha-citygen: writes a sample city as an OpenStreetMap XML file.
//   hesha-citygen --city hesha|shazhou|qinghe [--seed N] [--size NODES] [--shape grown|real|winding|hill] --out FILE.osm
// The same arguments always write the same bytes; the seed changes figures
// (bus headways, capacities), never the map. --size grows the street grid
// until the road graph has at least NODES nodes (a large city for measuring).
// --shape real (禾沙 only) grows it instead by outskirts its lines do not reach
// and cuts its streets as dense as a real export until the graph has about
// NODES nodes; --shape winding (禾沙 only) gives it a river crossed by three
// bridges and a hillside of switchbacks, cut as dense; --shape hill (禾沙 only)
// a hilltop above a cliff, reached by one road of switchbacks, beside a fenced
// port, cut as dense (tools/citygen/shape.h).
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/citygen/shape.h"

namespace {

int usage() {
  std::cerr
      << "usage: hesha-citygen --city hesha|shazhou|qinghe [--seed N] [--size NODES] [--shape grown|real|winding|hill] "
         "--out FILE.osm\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  citydata::CityCode city = citydata::CityCode::Hesha;
  bool haveCity = false, real = false, wind = false, hill = false;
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
    } else if (arg == "--shape") {
      if (value != "grown" && value != "real" && value != "winding" && value != "hill") return usage();
      real = value == "real", wind = value == "winding", hill = value == "hill";
    } else if (arg == "--out") {
      out = value;
    } else {
      return usage();
    }
  }
  if (!haveCity || out.empty() || argc % 2 == 0 || ((real || wind || hill) && city != citydata::CityCode::Hesha))
    return usage();

  std::string xml = citydata::toOsmXml(real   ? citygen::realShaped(seed, size)
                                       : wind ? citygen::winding(seed, size)
                                       : hill ? citygen::hill(seed, size)
                                              : citydata::generateCity(city, seed, size));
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
