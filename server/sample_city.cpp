#include "server/sample_city.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <sstream>

#include "server/citydata/city.h"
#include "server/citydata/geo.h"

namespace citysim {

namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The category words of the service-point maps and the type letter each stands
// for: a repair shop is found by "汽车维修" whatever its name says.
std::string_view typeOfCategoryWord(std::string_view word) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"汽车维修", "j"}, {"驾校", "i"}, {"4s", "h"}, {"银行", "n"}, {"一卡通", "p"}, {"加油站", "k"}, {"监测点", "o"}};
  for (auto [w, type] : kWords)
    if (w == word) return type;
  return {};
}

// A word matches a point whose name or address holds it (ASCII letters in any
// case), whose type letter it is, or a category word of that type: the point
// screens search "R" for the bus company, "4S" for car dealers and "汽车维修"
// for repair shops.
bool matches(const MapPoint& point, const std::vector<std::string>& words) {
  std::string name = lowerAscii(point.name), address = lowerAscii(point.address), type = lowerAscii(point.type);
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return name.find(w) != std::string::npos || address.find(w) != std::string::npos ||
           (!type.empty() && (type == w || type == typeOfCategoryWord(w)));
  });
}

}  // namespace

SampleCity::SampleCity(std::uint32_t seed) {
  // mt19937's sequence is fixed by the standard, so a seed gives the same city everywhere.
  std::mt19937 random(seed);
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  // The city's one place list: its map-cloud points are the ones the map draws.
  for (const auto& p : citydata::heshaPlaces()) {
    if (p.table == citydata::CloudTable::None) continue;
    PointTable table = p.table == citydata::CloudTable::Parking   ? PointTable::Parking
                       : p.table == citydata::CloudTable::Bicycle ? PointTable::Bicycle
                                                                  : PointTable::Service;
    MapPoint point{table, p.uid, p.name, p.address, p.tel, p.lon, p.lat, p.code, p.sysCode, p.type};
    if (table == PointTable::Parking) point.capacity = between(80, 600);
    if (table == PointTable::Bicycle) point.capacity = between(20, 40);
    // Points whose capacity the tables do not list: the screens show it as unknown.
    point.capacityListed = p.uid != "E008" && p.uid != "C009";
    points_.push_back(std::move(point));
  }
}

double distanceMetres(double lon1, double lat1, double lon2, double lat2) {
  return citydata::metres(lon1, lat1, lon2, lat2);
}

PointPage searchPoints(const SampleCity& city, const PointSearch& search) {
  std::vector<std::string> words;
  std::istringstream in(lowerAscii(search.keywords));
  for (std::string w; in >> w;) words.push_back(w);

  std::vector<PointHit> found;
  for (const auto& point : city.points()) {
    if (point.table != search.table || !matches(point, words)) continue;
    double d = distanceMetres(search.lon, search.lat, point.lon, point.lat);
    if (d <= search.radius) found.push_back({&point, d});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const PointHit& a, const PointHit& b) { return a.distance < b.distance; });

  PointPage page;
  page.count = static_cast<int>(found.size());
  int limit = std::max(1, search.limit);
  long first = static_cast<long>(std::max(1, search.page) - 1) * limit;
  for (long i = first; i < static_cast<long>(found.size()) && i < first + limit; ++i) page.hits.push_back(found[i]);
  return page;
}

}  // namespace citysim
