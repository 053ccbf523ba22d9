#pragma once
// The sample cities as map data: 禾沙 (the app's home city) and two smaller
// neighbours, 沙洲市 and 青禾市. Geometry and names are fixed; the seed only
// changes figures (bus headways, the lines that run all night, car-park
// capacities), so a seed always gives the same city and any seed gives the
// same map.
//
// The place list here is the one list of the sample city: the generator
// writes it into the OpenStreetMap file, and the stand-in server's map-cloud
// table search serves its car parks, bicycle stations and service points.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace citydata {

// The map-cloud table a place is served in, if any.
enum class CloudTable { None, Parking, Bicycle, Service };

struct Place {
  std::string uid;  // stable id: the map-cloud id (E001, C001, F001) or HS-P0001...
  std::string name;
  std::string address;
  std::string tel;       // several numbers joined by "/"
  std::string category;  // hospital, bank, fuel, parking, bicycle_rental, ...
  double lon = 0;
  double lat = 0;
  CloudTable table = CloudTable::None;
  std::string code;     // car park id or bicycle station code
  std::string sysCode;  // car parks: the parking system's code
  std::string type;     // service points: the type letter (J, I, H, N, P, K, O, R)
};

// 禾沙's places: the map-cloud points first, then about two thousand more.
const std::vector<Place>& heshaPlaces();

using Tags = std::vector<std::pair<std::string, std::string>>;

struct Node {
  std::int64_t id;
  double lon;
  double lat;
  Tags tags;
};

struct Way {
  std::int64_t id;
  std::vector<std::int64_t> nodes;
  Tags tags;
};

struct Member {
  char type;  // 'n', 'w' or 'r'
  std::int64_t ref;
  std::string role;
};

struct Relation {
  std::int64_t id;
  std::vector<Member> members;
  Tags tags;
};

struct OsmData {
  std::vector<Node> nodes;
  std::vector<Way> ways;
  std::vector<Relation> relations;
};

enum class CityCode { Hesha, Shazhou, Qinghe };

// Parses "hesha", "shazhou", "qinghe".
bool parseCityCode(std::string_view text, CityCode& out);

struct CityInfo {
  std::string code;      // hesha
  std::string name;      // 禾沙市
  std::string province;  // 禾江省
  // The districts as they lie, north-west, north-east, south-west and
  // south-east; and each one's townships as they lie within it, likewise.
  std::array<std::string, 4> districts;
  std::array<std::array<std::string, 4>, 4> townships;
};
CityInfo cityInfo(CityCode city);

// The whole city as OpenStreetMap objects, ids ascending within each kind.
// minNodes above the city's own size grows its street grid to the east and
// north, by the same rules, until the road graph has at least that many
// nodes (a large city for measuring routes); the rest stays as it is.
OsmData generateCity(CityCode city, std::uint32_t seed, int minNodes = 0);

// OpenStreetMap XML (version 0.6) of the data, byte for byte the same for the same data.
std::string toOsmXml(const OsmData& data);

}  // namespace citydata
