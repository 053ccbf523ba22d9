#pragma once
// The sample city's points for the map-cloud table search: car parks, bicycle
// stations and service points around the city centre, from the city's one
// place list (server/citydata) that the map's places come from too. The points
// are fixed; the seed decides the figures that vary between sample cities
// (capacities), so a seed always gives the same city.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace citysim {

enum class PointTable { Parking, Bicycle, Service };

struct MapPoint {
  PointTable table;
  std::string id;
  std::string name;
  std::string address;
  std::string tel;
  double lon;
  double lat;
  std::string code;            // car park id or bicycle station code
  std::string sysCode;         // car parks: the parking system's code
  std::string type;            // service points: the type letter
  int capacity = 0;            // spaces or docks
  bool capacityListed = true;  // false: the table leaves total_num out
};

// The city centre that the sample points lie around.
inline constexpr double kCentreLon = 120.155;
inline constexpr double kCentreLat = 30.274;

class SampleCity {
 public:
  explicit SampleCity(std::uint32_t seed);
  const std::vector<MapPoint>& points() const { return points_; }

 private:
  std::vector<MapPoint> points_;
};

struct PointSearch {
  PointTable table;
  double lon;
  double lat;
  double radius;         // metres
  int limit;             // points per page, at least 1
  int page;              // from 1
  std::string keywords;  // words separated by spaces; every word must match; empty matches all
};

struct PointHit {
  const MapPoint* point;
  double distance;  // metres from the search centre
};

struct PointPage {
  int count = 0;               // points found in all pages
  std::vector<PointHit> hits;  // the asked page, nearest first
};

PointPage searchPoints(const SampleCity& city, const PointSearch& search);

// Great-circle distance in metres.
double distanceMetres(double lon1, double lat1, double lon2, double lat2);

}  // namespace citysim
