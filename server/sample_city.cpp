#include "server/sample_city.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

namespace citysim {

namespace {

struct Seed {
  PointTable table;
  const char* id;
  const char* name;
  const char* address;
  const char* tel;
  double lon;
  double lat;
  const char* code;
  const char* sysCode;
  const char* type;
};

// A few of each kind within about four kilometres of the centre; every service
// point type that the point screens search for has at least one point.
constexpr Seed kPoints[] = {
    {PointTable::Parking, "E001", "市民中心停车场", "禾沙市中山北路1号", "0570-87010001", 120.1568, 30.2751, "P1001", "HSP01", ""},
    {PointTable::Parking, "E002", "中山路地下停车库", "禾沙市中山路88号", "0570-87010002", 120.1602, 30.2705, "P1002", "HSP01", ""},
    {PointTable::Parking, "E003", "湖滨商场停车场", "禾沙市湖滨路15号", "0570-87010003", 120.1650, 30.2590, "P1003", "HSP02", ""},
    {PointTable::Parking, "E004", "禾沙火车站停车场", "禾沙市站前路2号", "0570-87010004", 120.1800, 30.2460, "P1004", "HSP02", ""},
    {PointTable::Parking, "E005", "体育馆停车场", "禾沙市体育场路210号", "0570-87010005", 120.1420, 30.2810, "P1005", "HSP01", ""},
    {PointTable::Parking, "E006", "文三路公共停车场", "禾沙市文三路77号", "0570-87010006", 120.1300, 30.2780, "P1006", "HSP03", ""},
    {PointTable::Bicycle, "C001", "市民中心自行车站", "禾沙市中山北路1号东侧", "0570-87020000", 120.1558, 30.2745, "B3001", "", ""},
    {PointTable::Bicycle, "C002", "中山路口自行车站", "禾沙市中山路与解放路口", "0570-87020000", 120.1598, 30.2712, "B3002", "", ""},
    {PointTable::Bicycle, "C003", "武林广场自行车站", "禾沙市武林广场北侧", "0570-87020000", 120.1630, 30.2785, "B3003", "", ""},
    {PointTable::Bicycle, "C004", "湖滨自行车站", "禾沙市湖滨路20号", "0570-87020000", 120.1660, 30.2600, "B3004", "", ""},
    {PointTable::Bicycle, "C005", "体育馆自行车站", "禾沙市体育场路200号", "0570-87020000", 120.1425, 30.2805, "B3005", "", ""},
    {PointTable::Bicycle, "C006", "文三路自行车站", "禾沙市文三路80号", "0570-87020000", 120.1310, 30.2775, "B3006", "", ""},
    {PointTable::Service, "F001", "禾沙汽车维修中心", "禾沙市环城北路36号", "0570-87030001", 120.1500, 30.2790, "", "", "J"},
    {PointTable::Service, "F002", "禾沙平安驾校", "禾沙市文一路118号", "0570-87030002/0570-87030012", 120.1350, 30.2650, "", "", "I"},
    {PointTable::Service, "F003", "禾沙大众4S店", "禾沙市石桥路9号", "0570-87030003", 120.1720, 30.2900, "", "", "H"},
    {PointTable::Service, "F004", "禾沙银行中山支行", "禾沙市中山路120号", "0570-87030004", 120.1590, 30.2720, "", "", "N"},
    {PointTable::Service, "F005", "一卡通服务网点(市民中心)", "禾沙市中山北路1号大厅", "0570-87030005", 120.1560, 30.2748, "", "", "P"},
    {PointTable::Service, "F006", "中山路加油站", "禾沙市中山南路45号", "0570-87030006", 120.1610, 30.2660, "", "", "K"},
    {PointTable::Service, "F007", "机动车尾气监测点", "禾沙市南山路300号", "0570-87030007", 120.1450, 30.2580, "", "", "O"},
    {PointTable::Service, "F008", "禾沙公交集团", "禾沙市解放路160号", "0570-87030008", 120.1530, 30.2700, "", "", "R"},
};

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A word matches a point whose name or address holds it (ASCII letters in any
// case), or whose type letter it is: the point screens search "R" for the bus
// company and "4S" for car dealers.
bool matches(const MapPoint& point, const std::vector<std::string>& words) {
  std::string name = lowerAscii(point.name), address = lowerAscii(point.address), type = lowerAscii(point.type);
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return name.find(w) != std::string::npos || address.find(w) != std::string::npos || (!type.empty() && type == w);
  });
}

}  // namespace

SampleCity::SampleCity(std::uint32_t seed) {
  // mt19937's sequence is fixed by the standard, so a seed gives the same city everywhere.
  std::mt19937 random(seed);
  auto between = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  for (const auto& p : kPoints) {
    MapPoint point{p.table, p.id, p.name, p.address, p.tel, p.lon, p.lat, p.code, p.sysCode, p.type};
    if (p.table == PointTable::Parking) point.capacity = between(80, 600);
    if (p.table == PointTable::Bicycle) point.capacity = between(20, 40);
    points_.push_back(std::move(point));
  }
}

double distanceMetres(double lon1, double lat1, double lon2, double lat2) {
  constexpr double kEarthRadius = 6371000.0;
  constexpr double kRad = std::numbers::pi / 180.0;
  double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
  double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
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
  std::stable_sort(found.begin(), found.end(), [](const PointHit& a, const PointHit& b) { return a.distance < b.distance; });

  PointPage page;
  page.count = static_cast<int>(found.size());
  int limit = std::max(1, search.limit);
  long first = static_cast<long>(std::max(1, search.page) - 1) * limit;
  for (long i = first; i < static_cast<long>(found.size()) && i < first + limit; ++i) page.hits.push_back(found[i]);
  return page;
}

}  // namespace citysim
