/*
 * Generates a synthetic city as OSM nodes, ways and relations, plus a place list for 禾沙, from one
 * of three fixed layouts keyed by CityCode. A layout is a rectangular street grid measured in
 * steps of 0.0025 degrees. Builder turns it into grid nodes shared where roads cross, road and
 * area ways, bus stops and route relations, place nodes and administrative boundaries, all
 * numbered from counters it owns, so build() runs these steps in a fixed order. Place positions
 * come from a generator keyed to the city alone, while the seed drives only car-park capacities,
 * line intervals and the choice of all-night lines, so one city, seed and node minimum always give
 * the same data. generateCity widens a layout until it has enough grid nodes, and toOsmXml writes
 * the result as OSM XML.
 */
#include "server/citydata/city.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <stdexcept>
#include <tuple>

#include "platform/text/markup.h"

namespace citydata {

namespace {

// Sub-node positions on the street grid: four steps between grid lines, one
// step 0.0025 degrees (about 240 m east-west, 280 m north-south here).
constexpr int kStepsPerBlock = 4;
// One grid step, in degrees of both longitude and latitude; lonAt and latAt multiply a step
// position by it, so x = 4 on 禾沙 lies at longitude 120.105.
constexpr double kStep = 0.0025;

// The fixed layout of one city. Its grid size comes from the road name lists: 13 columns and 11
// rows give 禾沙 a grid of 48 by 40 steps, and the smaller layouts' 5 by 5 roads give 16 by 16.
struct Spec {
  CityCode code;
  const char* codeText;
  const char* name;
  const char* province;
  const char* phonePrefix;
  double lon0, lat0;                     // the grid's south-west corner
  std::vector<const char*> columns;      // north-south roads, west to east
  std::vector<const char*> rows;         // east-west roads, south to north
  std::array<const char*, 4> districts;  // NW, NE, SW, SE
  std::array<std::array<const char*, 4>, 4> townships;
  double placeShare;  // of 禾沙's generated places
  bool full;          // expressway, airport, one-way pair, all road classes
};

// The three layouts are built once, on the first call, and live for the rest of the program, so
// callers may keep the returned reference, as Builder does.
const Spec& specOf(CityCode code) {
  static const Spec hesha{
      CityCode::Hesha,
      "hesha",
      "禾沙市",
      "禾江省",
      "0570",
      120.095,
      30.224,
      {"环城西路", "古荡路", "文苑路", "学院路", "教工路", "保俶路", "中山路", "延安路", "建国路", "秋涛路", "石桥路",
       "机场路", "环城东路"},
      {"南环路", "钱江路", "站前路", "望江路", "湖滨路", "解放路", "庆春路", "体育场路", "文三路", "文一路", "北环路"},
      {"江南区", "禾中区", "湖西区", "禾北区"},
      {{{"望江街道", "清波街道", "南星街道", "紫阳街道"},
        {"凯旋街道", "采荷街道", "湖滨街道", "小营街道"},
        {"翠苑街道", "文新街道", "西溪街道", "古荡街道"},
        {"朝晖街道", "潮鸣街道", "武林街道", "天水街道"}}},
      1.0,
      true};
  static const Spec shazhou{CityCode::Shazhou,
                            "shazhou",
                            "沙洲市",
                            "禾江省",
                            "0571",
                            120.420,
                            30.080,
                            {"沙西路", "人民路", "沙洲大道", "新华路", "沙东路"},
                            {"滨江路", "建设路", "洲中路", "和平路", "沙北路"},
                            {"滨江区", "沙中区", "沙西区", "洲北区"},
                            {{{"渡口街道", "沙湾街道", "江滨街道", "南湖街道"},
                              {"新华街道", "沙港街道", "东城街道", "中心街道"},
                              {"桃源街道", "梅溪街道", "西园街道", "柳林街道"},
                              {"洲头街道", "城北街道", "北关街道", "新村街道"}}},
                            0.1,
                            false};
  static const Spec qinghe{CityCode::Qinghe,
                           "qinghe",
                           "青禾市",
                           "青川省",
                           "0580",
                           118.600,
                           29.600,
                           {"青西路", "禾丰路", "青禾大道", "长安路", "青东路"},
                           {"青川路", "兴业路", "中兴路", "府前路", "青北路"},
                           {"川南区", "青中区", "青西区", "禾北区"},
                           {{{"溪口街道", "花园街道", "川口街道", "南坪街道"},
                             {"长安街道", "东湖街道", "府前街道", "青云街道"},
                             {"竹园街道", "石门街道", "龙井街道", "松林街道"},
                             {"禾田街道", "望湖街道", "北山街道", "丰收街道"}}},
                           0.1,
                           false};
  switch (code) {
    case CityCode::Hesha:
      return hesha;
    case CityCode::Shazhou:
      return shazhou;
    case CityCode::Qinghe:
      return qinghe;
  }
  // A value outside the three listed codes falls back to 禾沙's layout.
  return hesha;
}

double lonAt(const Spec& s, double x) { return s.lon0 + kStep * x; }
double latAt(const Spec& s, double y) { return s.lat0 + kStep * y; }
// The easternmost step index, where the last column road lies: 12 gaps of 4 steps give 48 on 禾沙.
// maxY does the same for rows, and a layout needs at least one road of each kind.
int maxX(const Spec& s) { return kStepsPerBlock * static_cast<int>(s.columns.size() - 1); }
int maxY(const Spec& s) { return kStepsPerBlock * static_cast<int>(s.rows.size() - 1); }

// The quadrant of a half east or west and a half north or south: 0 NW, 1 NE,
// 2 SW, 3 SE. The one rule of districts: addresses and the boundaries that
// the map, the alerts and reverse geocoding read both come from it.
int quadrant(bool east, bool north) { return north ? (east ? 1 : 0) : (east ? 3 : 2); }

// The quadrant a grid position lies in: north where y >= Y/2, east where
// x >= X/2 (a boundary takes in its southern and western edges alike).
int quadrantOf(const Spec& s, double x, double y) { return quadrant(x >= maxX(s) / 2.0, y >= maxY(s) / 2.0); }

// The map-cloud points of 禾沙, the ids and texts its screens already know.
std::vector<Place> cloudPlaces() {
  using T = CloudTable;
  // One row of the table below: the shared place fields, plus the cloud table the point belongs to
  // and the codes that table carries.
  struct P {
    T table;
    const char* id;
    const char* name;
    const char* address;
    const char* tel;
    double lon, lat;
    const char *code, *sysCode, *type, *category;
  };
  // Coordinates here are given directly in degrees, not as grid steps.
  static const P kPoints[] = {
      {T::Parking, "E001", "市民中心停车场", "禾沙市中山北路1号", "0570-87010001", 120.1568, 30.2751, "P1001", "HSP01",
       "", "parking"},
      {T::Parking, "E002", "中山路地下停车库", "禾沙市中山路88号", "0570-87010002", 120.1602, 30.2705, "P1002", "HSP01",
       "", "parking"},
      {T::Parking, "E003", "湖滨商场停车场", "禾沙市湖滨路15号", "0570-87010003", 120.1650, 30.2590, "P1003", "HSP02",
       "", "parking"},
      {T::Parking, "E004", "禾沙火车站停车场", "禾沙市站前路2号", "0570-87010004", 120.1800, 30.2460, "P1004", "HSP02",
       "", "parking"},
      {T::Parking, "E005", "体育馆停车场", "禾沙市体育场路210号", "0570-87010005", 120.1420, 30.2810, "P1005", "HSP01",
       "", "parking"},
      {T::Parking, "E006", "文三路公共停车场", "禾沙市文三路77号", "0570-87010006", 120.1300, 30.2780, "P1006", "HSP03",
       "", "parking"},
      {T::Bicycle, "C001", "市民中心自行车站", "禾沙市中山北路1号东侧", "0570-87020000", 120.1558, 30.2745, "B3001", "",
       "", "bicycle_rental"},
      {T::Bicycle, "C002", "中山路口自行车站", "禾沙市中山路与解放路口", "0570-87020000", 120.1598, 30.2712, "B3002",
       "", "", "bicycle_rental"},
      {T::Bicycle, "C003", "武林广场自行车站", "禾沙市武林广场北侧", "0570-87020000", 120.1630, 30.2785, "B3003", "",
       "", "bicycle_rental"},
      {T::Bicycle, "C004", "湖滨自行车站", "禾沙市湖滨路20号", "0570-87020000", 120.1660, 30.2600, "B3004", "", "",
       "bicycle_rental"},
      {T::Bicycle, "C005", "体育馆自行车站", "禾沙市体育场路200号", "0570-87020000", 120.1425, 30.2805, "B3005", "", "",
       "bicycle_rental"},
      {T::Bicycle, "C006", "文三路自行车站", "禾沙市文三路80号", "0570-87020000", 120.1310, 30.2775, "B3006", "", "",
       "bicycle_rental"},
      {T::Service, "F001", "禾沙汽车维修中心", "禾沙市环城北路36号", "0570-87030001", 120.1500, 30.2790, "", "", "J",
       "car_repair"},
      {T::Service, "F002", "禾沙平安驾校", "禾沙市文一路118号", "0570-87030002/0570-87030012", 120.1350, 30.2650, "",
       "", "I", "driving_school"},
      {T::Service, "F003", "禾沙大众4S店", "禾沙市石桥路9号", "0570-87030003", 120.1720, 30.2900, "", "", "H",
       "car_dealer"},
      {T::Service, "F004", "禾沙银行中山支行", "禾沙市中山路120号", "0570-87030004", 120.1590, 30.2720, "", "", "N",
       "bank"},
      {T::Service, "F005", "一卡通服务网点(市民中心)", "禾沙市中山北路1号大厅", "0570-87030005", 120.1560, 30.2748, "",
       "", "P", "card_service"},
      {T::Service, "F006", "中山路加油站", "禾沙市中山南路45号", "0570-87030006", 120.1610, 30.2660, "", "", "K",
       "fuel"},
      {T::Service, "F007", "机动车尾气监测点", "禾沙市南山路300号", "0570-87030007", 120.1450, 30.2580, "", "", "O",
       "monitoring"},
      {T::Service, "F008", "禾沙公交集团", "禾沙市解放路160号", "0570-87030008", 120.1530, 30.2700, "", "", "R",
       "bus_company"},
      // Car parks of the guidance system near the centre: "007" is what the
      // live counter knows as 7; E008's capacity is not listed.
      {T::Parking, "E007", "武林广场地下停车场", "禾沙市武林广场地下一层", "0570-87010007", 120.1625, 30.2790, "007",
       "HSP02", "", "parking"},
      {T::Parking, "E008", "解放路临时停车场", "禾沙市解放路98号", "0570-87010008", 120.1500, 30.2700, "P1008", "HSP03",
       "", "parking"},
      {T::Parking, "E009", "庆春路停车场", "禾沙市庆春路66号", "0570-87010009", 120.1580, 30.2830, "P1009", "HSP01", "",
       "parking"},
      {T::Parking, "E010", "延安路地下停车库", "禾沙市延安路200号", "0570-87010010", 120.1700, 30.2720, "P1010",
       "HSP02", "", "parking"},
      // Bicycle stations: two at one distance from the centre, codes that are
      // numbers, one without a listed dock count, and a second cluster 2 km north.
      {T::Bicycle, "C007", "延安路口自行车站", "禾沙市解放路与延安路口", "0570-87020000", 120.1590, 30.2740, "3007", "",
       "", "bicycle_rental"},
      {T::Bicycle, "C008", "解放路西自行车站", "禾沙市解放路西段", "0570-87020000", 120.1510, 30.2740, "3008", "", "",
       "bicycle_rental"},
      {T::Bicycle, "C009", "市政府自行车站", "禾沙市中山北路18号", "0570-87020000", 120.1530, 30.2790, "B3009", "", "",
       "bicycle_rental"},
      {T::Bicycle, "C010", "文三路口自行车站", "禾沙市中山路与文三路口", "0570-87020000", 120.1550, 30.2920, "B3010",
       "", "", "bicycle_rental"},
      {T::Bicycle, "C011", "文三路东自行车站", "禾沙市文三路12号", "0570-87020000", 120.1580, 30.2930, "3011", "", "",
       "bicycle_rental"},
      {T::Bicycle, "C012", "中山公园自行车站", "禾沙市中山公园南门", "0570-87020000", 120.1520, 30.2940, "B3012", "",
       "", "bicycle_rental"},
      // At least three service stations of each kind within 5 km (one
      // without an address), and two or more of each "Around Me" category.
      {T::Service, "F009", "中山路汽车快修", "禾沙市中山南路88号", "0570-87030009", 120.1580, 30.2620, "", "", "J",
       "car_repair"},
      {T::Service, "F010", "石桥汽车修理厂", "禾沙市石桥路66号", "0570-87030010", 120.1780, 30.2850, "", "", "J",
       "car_repair"},
      {T::Service, "F011", "禾沙东方驾校", "禾沙市庆春路180号", "0570-87030011", 120.1650, 30.2840, "", "", "I",
       "driving_school"},
      {T::Service, "F012", "禾沙通达驾校", "", "0570-87030012", 120.1400, 30.2600, "", "", "I", "driving_school"},
      {T::Service, "F013", "禾沙丰田4S店", "禾沙市机场路18号", "0570-87030013", 120.1900, 30.2950, "", "", "H",
       "car_dealer"},
      {T::Service, "F014", "禾沙本田4S店", "禾沙市南环路120号", "0570-87030014", 120.1500, 30.2450, "", "", "H",
       "car_dealer"},
      {T::Service, "F015", "禾沙银行解放路支行", "禾沙市解放路200号", "0570-87030015/0570-87030025", 120.1480, 30.2740,
       "", "", "N", "bank"},
      {T::Service, "F016", "一卡通服务网点(武林广场)", "禾沙市武林广场南侧", "0570-87030016", 120.1620, 30.2770, "", "",
       "P", "card_service"},
      {T::Service, "F017", "庆春路加油站", "禾沙市庆春路300号", "0570-87030017/0570-87030027", 120.1750, 30.2830, "",
       "", "K", "fuel"},
      {T::Service, "F018", "禾北机动车监测点", "禾沙市北环路58号", "0570-87030018", 120.1650, 30.3000, "", "", "O",
       "monitoring"},
      {T::Service, "F019", "禾沙公交集团第二营运公司", "禾沙市站前路10号", "0570-87030019", 120.1700, 30.2500, "", "",
       "R", "bus_company"},
  };
  // Copies each row into a Place in its declared field order. Only these cloud places get a table
  // and codes, because generatedPlaces never sets them.
  std::vector<Place> out;
  for (const auto& p : kPoints)
    out.push_back({p.id, p.name, p.address, p.tel, p.category, p.lon, p.lat, p.table, p.code, p.sysCode, p.type});
  return out;
}

// One category of generated place and how many 禾沙 gets; every other layout scales the count by its
// placeShare.
struct Kind {
  const char* category;
  int count;  // in 禾沙
  // name pattern: {0} the road, {1} a running number, {2} the city's short name
  const char* pattern;
};

// Every keyword that the later screens send finds places: 站, 停车, 加油站,
// 汽车维修, 驾校, 4S, 银行, 一卡通, 监测点, 公交公司.
constexpr Kind kKinds[] = {
    {"hospital", 40, "{2}{0}医院{1}"},
    {"school", 80, "{2}{0}小学{1}"},
    {"hotel", 120, "{0}如家酒店{1}"},
    {"bank", 120, "{2}银行{0}支行{1}"},
    {"fuel", 40, "{0}加油站{1}"},
    {"parking", 150, "{0}停车场{1}"},
    {"bicycle_rental", 200, "{0}自行车站{1}"},
    {"car_repair", 60, "{0}汽车维修厂{1}"},
    {"driving_school", 20, "{2}{0}驾校{1}"},
    {"car_dealer", 30, "{0}4S店{1}"},
    {"card_service", 30, "一卡通服务网点({0}{1})"},
    {"monitoring", 20, "{0}机动车监测点{1}"},
    {"bus_company", 8, "{2}公交公司第{1}分公司"},
    {"restaurant", 480, "{0}美食{1}"},
    {"shop", 380, "{0}便利店{1}"},
    {"pharmacy", 80, "{0}大药房{1}"},
    {"post_office", 30, "{2}{0}邮政所{1}"},
    {"police", 30, "{0}派出所{1}"},
    {"supermarket", 60, "{0}超市{1}"},
};

// A small fixed generator for geometry: independent of the seed.
struct Lcg {
  // The whole generator state. generatedPlaces starts it from the city code, so each city gets its
  // own fixed sequence.
  std::uint64_t state;
  // Advances the state with a multiply and an add modulo 2^64, then returns bits 33 to 63, so the
  // result is at most 2^31 - 1.
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  }
  // A draw in 0..n-1, taken as a remainder; n must be positive.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Drops the last three bytes, which is the final character when that character takes three bytes
// in UTF-8, as 市 does.
std::string shortName(const Spec& s) {
  std::string name = s.name;
  // "禾沙市" -> "禾沙": drop the final three-byte character.
  return name.substr(0, name.size() - 3);
}

// Builds the places of one layout: for each kind, in table order, its count of points spread over
// random roads, then four or five landmarks. The serial runs across all kinds, so every uid in a
// city is distinct. The draws come in a fixed order, so inserting a draw would move every later
// place.
std::vector<Place> generatedPlaces(const Spec& s) {
  std::vector<Place> out;
  Lcg rng{static_cast<std::uint64_t>(s.code) * 7919 + 17};
  int serial = 0;
  for (const auto& kind : kKinds) {
    // Scales the 禾沙 count and keeps at least one. With a share of 0.1, hospitals go 40 -> 4 and
    // bus companies go 8 -> 0.8 -> 1.
    int count = std::max(1, static_cast<int>(std::lround(kind.count * s.placeShare)));
    for (int i = 0; i < count; ++i) {
      // Picks the road first: half the time a north-south column, otherwise an east-west row.
      bool alongColumn = rng.below(2) == 0;
      int line =
          alongColumn ? rng.below(static_cast<int>(s.columns.size())) : rng.below(static_cast<int>(s.rows.size()));
      // A position along that road, in tenths of a step: on a 禾沙 column, below(400) / 10 gives 0.0
      // to 39.9.
      double along = rng.below((alongColumn ? maxY(s) : maxX(s)) * 10) / 10.0;
      double side = rng.below(2) ? 0.12 : -0.12;  // about 30 m off the road
      // Column places sit at the road's x shifted by side, and row places at the road's y shifted
      // by side. For example, column 3 with side -0.12 gives x = 11.88.
      double x = alongColumn ? line * kStepsPerBlock + side : along;
      double y = alongColumn ? along : line * kStepsPerBlock + side;
      const char* road = alongColumn ? s.columns[line] : s.rows[line];
      // House numbers grow along the road, twelve per step, plus a random 0 to 9: along 10.0 gives
      // 121 to 130.
      int number = 1 + static_cast<int>(along * 12) + rng.below(10);
      ++serial;
      Place p;
      // The uid joins the code text and the serial padded to four digits, for example hesha-P0001.
      p.uid = fmt::format("{}-P{:04d}", s.codeText, serial);
      p.name = fmt::format(fmt::runtime(kind.pattern), road, i + 1, shortName(s));
      // The district comes from quadrantOf, the same rule boundaries() uses to draw districts, so
      // the point lies inside the district its address names.
      p.address = fmt::format("{}{}{}{}号", s.name, s.districts[quadrantOf(s, x, y)], road, number);
      // Puts serial * 37 into a seven-digit block after the city prefix, which keeps numbers apart
      // within a city.
      p.tel = fmt::format("{}-8{:07d}", s.phonePrefix, 1000000 + serial * 37);
      // Hospitals get a second number, after a slash, from another block.
      if (kind.category == std::string_view("hospital"))
        p.tel += fmt::format("/{}-8{:07d}", s.phonePrefix, 2000000 + serial);
      p.category = kind.category;
      p.lon = lonAt(s, x);
      p.lat = latAt(s, y);
      out.push_back(std::move(p));
    }
  }
  // Landmarks that routes and searches name.
  auto landmark = [&](const char* uid, std::string name, const char* category, double x, double y, const char* road) {
    Place p;
    p.uid = fmt::format("{}-{}", s.codeText, uid);
    p.name = std::move(name);
    p.address = fmt::format("{}{}{}", s.name, s.districts[quadrantOf(s, x, y)], road);
    // A landmark phone ends in the number of places made so far, modulo 1000.
    p.tel = fmt::format("{}-87000{}", s.phonePrefix, out.size() % 1000);
    p.category = category;
    p.lon = lonAt(s, x);
    p.lat = latAt(s, y);
    out.push_back(std::move(p));
  };
  std::string city = shortName(s);
  landmark("L001", city + "火车站", "station", 35.2, 8.5, s.rows[2]);
  // The bus station sits half a step below the top row road, which is the road its address names.
  landmark("L002", city + "汽车北站", "bus_station", 20.5, maxY(s) - 0.5, s.rows.back());
  // The town hall position is given for 禾沙's 48 by 40 grid and scaled to other grids: it is (24.4,
  // 22.2) there and about (8.13, 8.88) on a 16 by 16 grid.
  landmark("L003", city + "市政府", "townhall", 24.4 * maxX(s) / 48, 22.2 * maxY(s) / 40,
           s.columns[s.columns.size() / 2]);
  landmark("L004", city + "大学城", "university", 4.5, maxY(s) - 3.5, s.columns[1]);
  // Only the full layout gets the airport. It lies outside the grid at (maxX + 5, maxY + 2), which
  // is (53, 42) on 禾沙, inside the aerodrome area that areas() draws.
  if (s.full) landmark("L005", city + "机场", "airport", maxX(s) + 5, maxY(s) + 2, "机场路");
  return out;
}

}  // namespace

// Compares the text with each layout's code text. On no match it returns false and leaves out
// unchanged.
bool parseCityCode(std::string_view text, CityCode& out) {
  for (CityCode c : {CityCode::Hesha, CityCode::Shazhou, CityCode::Qinghe})
    if (text == specOf(c).codeText) {
      out = c;
      return true;
    }
  return false;
}

// Copies the layout's names; index q in both arrays follows quadrant()'s order, 0 NW to 3 SE.
CityInfo cityInfo(CityCode city) {
  const Spec& s = specOf(city);
  CityInfo info{s.codeText, s.name, s.province, {}, {}};
  for (int q = 0; q < 4; ++q) {
    info.districts[q] = s.districts[q];
    for (int t = 0; t < 4; ++t) info.townships[q][t] = s.townships[q][t];
  }
  return info;
}

// 禾沙's full place list, built once on the first call: the cloud points first, then the generated
// ones. Builder::places() reads this list for 禾沙, so the map carries the same uids.
const std::vector<Place>& heshaPlaces() {
  static const std::vector<Place> places = [] {
    std::vector<Place> all = cloudPlaces();
    for (auto& p : generatedPlaces(specOf(CityCode::Hesha))) all.push_back(std::move(p));
    return all;
  }();
  return places;
}

namespace {

// Turns one layout and seed into OsmData. It owns the node, way and relation id counters, and each
// step draws from them in turn, so ids depend on the order in which build() calls the steps. It
// can build only once, because build() moves data_ out.
class Builder {
 public:
  // The layout and the seed are the builder's only inputs; random_ is seeded with the city seed.
  Builder(const Spec& spec, std::uint32_t seed) : s_(spec), seed_(seed), random_(seed) {}

  OsmData build();

 private:
  std::int64_t nodeAt(double x, double y, Tags tags = {});
  std::int64_t gridNode(int x, int y);
  void way(std::vector<std::int64_t> nodes, Tags tags) {
    data_.ways.push_back({nextWay_++, std::move(nodes), std::move(tags)});
  }
  std::int64_t ring(double x0, double y0, double x1, double y1, Tags tags);
  void roads();
  void areas();
  void boundaries();
  void places();
  void busLines();
  std::string stopName(int x, int y) const;

  // Held by reference, so the layout must outlive the builder; generateCity's grown copy does.
  const Spec& s_;
  std::uint32_t seed_;
  // Draws car-park capacities and line intervals. Any added draw shifts every later one for a
  // given seed.
  std::mt19937 random_;
  OsmData data_;
  std::int64_t nextNode_ = 1, nextWay_ = 1, nextRelation_ = 1;
  // Maps a grid position to its node id, so roads that cross at a position share one node and
  // connect there.
  std::map<std::pair<int, int>, std::int64_t> grid_;
  // Maps a node id to its index in data_.nodes, so busLines can retag a grid node in place. Nodes
  // made by places() are not entered here.
  std::map<std::int64_t, std::size_t> nodeIndex_;
  // Stop names that override the ones stopName derives from the roads.
  std::map<std::pair<int, int>, std::string> stopNames_;
  // The way id of each column and row road, by index, filled by roads().
  std::vector<std::int64_t> columnWays_, rowWays_;
};

// Makes a new node at a step position, with ids counting up from 1. Two calls at one position give
// two separate nodes, which is why shared road nodes go through gridNode.
std::int64_t Builder::nodeAt(double x, double y, Tags tags) {
  std::int64_t id = nextNode_++;
  nodeIndex_[id] = data_.nodes.size();
  data_.nodes.push_back({id, lonAt(s_, x), latAt(s_, y), std::move(tags)});
  return id;
}

// Returns the node at an integer grid position, creating it on first use.
std::int64_t Builder::gridNode(int x, int y) {
  auto it = grid_.find({x, y});
  if (it != grid_.end()) return it->second;
  std::int64_t id = nodeAt(x, y);
  grid_[{x, y}] = id;
  return id;
}

// Draws a closed four-corner way from four fresh nodes, with the first node repeated at the end.
// It returns the way's id, read before way() advances the counter.
std::int64_t Builder::ring(double x0, double y0, double x1, double y1, Tags tags) {
  std::int64_t a = nodeAt(x0, y0), b = nodeAt(x1, y0), c = nodeAt(x1, y1), d = nodeAt(x0, y1);
  std::int64_t id = nextWay_;
  way({a, b, c, d, a}, std::move(tags));
  return id;
}

// Checks run in order. The outer two roads are trunk and the middle one is primary; the full
// layout adds primaries third from each end; rows get secondaries second from each end; the rest
// alternate secondary and tertiary. On 禾沙's 11 rows, index 3 is primary, 2 secondary and 1
// tertiary. On a 5-road list, index 2 becomes primary before the row rule can make it secondary.
const char* classOf(int index, int count, bool full, bool column) {
  if (index == 0 || index == count - 1) return "trunk";
  if (index == count / 2) return "primary";
  if (full && (index == 3 || index == count - 4)) return "primary";
  if (!column && (index == 2 || index == count - 3)) return "secondary";
  return index % 2 == 0 ? "secondary" : "tertiary";
}

// Returns the speed limit text by road class; any class not listed gets 30.
std::string speedOf(std::string_view highway) {
  if (highway == "motorway") return "100";
  if (highway == "trunk") return "70";
  if (highway == "primary") return "50";
  if (highway == "secondary") return "40";
  return "30";
}

// Lays the grid nodes, the column and row roads and the lanes; on the full layout only, it also
// lays the extra roads and the railway.
void Builder::roads() {
  const int cols = static_cast<int>(s_.columns.size()), rows = static_cast<int>(s_.rows.size());
  // The grid nodes, row by row, so ids follow a fixed order.
  for (int y = 0; y <= maxY(s_); ++y)
    for (int x = 0; x <= maxX(s_); ++x)
      if (x % kStepsPerBlock == 0 || y % kStepsPerBlock == 0) gridNode(x, y);

  // Each column runs through every step from y = 0 to maxY, so it has maxY + 1 nodes, 41 on 禾沙.
  for (int i = 0; i < cols; ++i) {
    std::vector<std::int64_t> nodes;
    for (int y = 0; y <= maxY(s_); ++y) nodes.push_back(gridNode(i * kStepsPerBlock, y));
    std::string highway = classOf(i, cols, s_.full, true);
    Tags tags{{"highway", highway}, {"name", s_.columns[i]}, {"maxspeed", speedOf(highway)}};
    // 延安路 northbound and 建国路 southbound: a one-way pair.
    if (s_.full && (i == 7 || i == 8)) {
      // Nodes are listed south to north, so reversing index 8 makes its one-way run southbound
      // while index 7 stays northbound.
      if (i == 8) std::reverse(nodes.begin(), nodes.end());
      tags.emplace_back("oneway", "yes");
      tags.emplace_back("lanes", "3");
    }
    // The id is recorded before way() uses it, so columnWays_[i] is column i's road.
    columnWays_.push_back(nextWay_);
    way(std::move(nodes), std::move(tags));
  }
  for (int j = 0; j < rows; ++j) {
    std::vector<std::int64_t> nodes;
    for (int x = 0; x <= maxX(s_); ++x) nodes.push_back(gridNode(x, j * kStepsPerBlock));
    std::string highway = classOf(j, rows, s_.full, false);
    rowWays_.push_back(nextWay_);
    way(std::move(nodes), {{"highway", highway}, {"name", s_.rows[j]}, {"maxspeed", speedOf(highway)}});
  }
  // Lanes between the grid roads.
  for (int i = 0; i + 1 < cols; ++i)
    for (int j = 0; j + 1 < rows; ++j) {
      // Only blocks where 7i + 3j is a multiple of 4 get a lane. Blocks (0, 0) and (0, 4) do; (1,
      // 1) gives 10 and does not.
      if ((i * 7 + j * 3) % 4 != 0) continue;
      int x = i * kStepsPerBlock, y = j * kStepsPerBlock + 2;
      // The lane runs east along the block's middle, y = 4j + 2, from one column road to the next.
      // Its ends are grid nodes on those columns, and its midpoint is a fresh node.
      std::int64_t mid = nodeAt(x + 2, y);
      way({gridNode(x, y), mid, gridNode(x + kStepsPerBlock, y)},
          {{"highway", "residential"}, {"name", fmt::format("{}{}巷", s_.rows[j], i + 1)}});
    }
  // Everything below draws at 禾沙's fixed positions, so only the full layout gets it.
  if (!s_.full) return;

  // The toll expressway south of the city, joined to both ring roads.
  std::vector<std::int64_t> express;
  // Nodes every four steps from x = -4 to maxX + 4, 15 of them on 禾沙, lying four steps south of
  // the grid. express[1] is at x = 0 and express[size - 2] is at x = maxX.
  for (int x = -4; x <= maxX(s_) + 4; x += kStepsPerBlock) express.push_back(nodeAt(x, -4));
  way(express,
      {{"highway", "motorway"}, {"name", "禾沙绕城高速"}, {"ref", "S12"}, {"toll", "yes"}, {"maxspeed", "100"}});
  // Each link ends at a south corner of the grid, where an outer column road meets the southern
  // row road.
  way({express[1], nodeAt(0, -2), gridNode(0, 0)}, {{"highway", "motorway_link"}, {"maxspeed", "60"}});
  way({express[express.size() - 2], nodeAt(maxX(s_), -2), gridNode(maxX(s_), 0)},
      {{"highway", "motorway_link"}, {"maxspeed", "60"}});
  // The riverside cycleway crosses every column road.
  std::vector<std::int64_t> green;
  // Positions that are multiples of four reuse the column roads' grid nodes at y = 1, so the
  // cycleway joins every column there; all other positions are fresh nodes.
  for (int x = 0; x <= maxX(s_); x += 2) green.push_back(x % kStepsPerBlock == 0 ? gridNode(x, 1) : nodeAt(x, 1));
  way(green, {{"highway", "cycleway"}, {"name", "禾江绿道"}, {"foot", "yes"}});
  // A footpath across 中山公园, a pedestrian street, a living street, a car-park lane, an unclassified road.
  way({gridNode(20, 28), nodeAt(21.5, 29.2), nodeAt(22.5, 30.8), gridNode(24, 32)},
      {{"highway", "footway"}, {"name", "中山公园步道"}});
  way({gridNode(16, 18), nodeAt(18, 18), gridNode(20, 18)}, {{"highway", "pedestrian"}, {"name", "湖滨步行街"}});
  way({gridNode(36, 26), nodeAt(38, 26), gridNode(40, 26)}, {{"highway", "living_street"}, {"name", "建国里"}});
  way({gridNode(40, 9), nodeAt(41.5, 9), nodeAt(42, 9.6)}, {{"highway", "service"}, {"service", "parking_aisle"}});
  way({gridNode(44, 34), nodeAt(46, 34.5), gridNode(48, 34)}, {{"highway", "unclassified"}, {"name", "机场支路"}});
  // The railway, drawn only.
  std::vector<std::int64_t> rail;
  // Uses fresh nodes only, so the railway shares no node with any road.
  for (int x = -4; x <= maxX(s_) + 4; x += 2) rail.push_back(nodeAt(x, 9.4));
  way(rail, {{"railway", "rail"}, {"name", "禾江铁路"}});
}

void Builder::areas() {
  // The river and its water, a lake in a park, another park.
  std::vector<std::int64_t> river;
  for (int x = -4; x <= maxX(s_) + 4; x += 2) river.push_back(nodeAt(x, 1.6));
  // Names the river from the short name's first character (its first three bytes) plus 江.
  way(river, {{"waterway", "river"}, {"name", fmt::format("{}江", shortName(s_).substr(0, 3))}});
  ring(-4, 1.4, maxX(s_) + 4, 1.8, {{"natural", "water"}, {"water", "river"}});
  ring(8.4, 12.4, 11.6, 15.6, {{"leisure", "park"}, {"name", shortName(s_) + "湖公园"}});
  ring(9, 13, 11, 15, {{"natural", "water"}, {"water", "lake"}, {"name", shortName(s_) + "湖"}});
  if (s_.full) ring(20.2, 28.2, 23.8, 31.8, {{"leisure", "park"}, {"name", "中山公园"}});
  // Buildings: four to a block in every third block.
  const int cols = static_cast<int>(s_.columns.size()), rows = static_cast<int>(s_.rows.size());
  for (int i = 0; i + 1 < cols; ++i)
    for (int j = 0; j + 1 < rows; ++j) {
      // Blocks where (i + 2j) mod 3 is 1, one block in three, get buildings. Block (5, 7), x 20 to
      // 24 and y 28 to 32, is left free for 中山公园's area, and block (2, 3) holds the lake park.
      if ((i + 2 * j) % 3 != 1 || (i == 2 && j == 3) || (i == 5 && j == 7)) continue;
      double x = i * kStepsPerBlock, y = j * kStepsPerBlock;
      for (int q = 0; q < 4; ++q) {
        // Places four buildings in a 2 by 2 pattern, each 1.2 by 1.1 steps and inset 0.4 steps.
        // Levels run 3, 8, 13, 18, and only the south-west building is commercial.
        double bx = x + 0.4 + (q % 2) * 2, by = y + 0.4 + (q / 2) * 2;
        ring(bx, by, bx + 1.2, by + 1.1,
             {{"building", q == 0 ? "commercial" : "residential"}, {"building:levels", std::to_string(3 + q * 5)}});
      }
    }
  // The aerodrome area lies east and north of the grid: x 50 to 56 and y 40 to 44 on 禾沙.
  if (s_.full) ring(maxX(s_) + 2, maxY(s_), maxX(s_) + 8, maxY(s_) + 4, {{"aeroway", "aerodrome"}, {"iata", "HSA"}});
}

// Adds nested administrative boundaries: the province, the city with its centre node, four
// districts and sixteen townships. Each is a relation with one closed outer way.
void Builder::boundaries() {
  auto boundary = [&](int level, const std::string& name, double x0, double y0, double x1, double y1,
                      std::int64_t centre) {
    // Every boundary gets its own ring of fresh nodes, so neighbouring areas share no nodes.
    std::int64_t outer = ring(x0, y0, x1, y1, {});
    std::vector<Member> members{{'w', outer, "outer"}};
    // A centre of zero means none; only the city passes one.
    if (centre) members.push_back({'n', centre, "admin_centre"});
    data_.relations.push_back({nextRelation_++,
                               std::move(members),
                               {{"type", "boundary"},
                                {"boundary", "administrative"},
                                {"admin_level", std::to_string(level)},
                                {"name", name}}});
  };
  double X = maxX(s_), Y = maxY(s_);
  // The province box reaches 40 steps past the grid on every side. The city box reaches 8 steps
  // past it on three sides and 12 on the east, which takes in the airport.
  boundary(4, s_.province, -40, -40, X + 40, Y + 40, 0);
  std::int64_t centre = nodeAt(X / 2 + 0.3, Y / 2 + 0.3, {{"place", "city"}, {"name", s_.name}});
  boundary(5, s_.name, -8, -8, X + 12, Y + 8, centre);
  // Districts split the city at its centre and townships split each district
  // again, each named by the quadrant its halves make (quadrant(), as the
  // addresses are): index 0 of a split is its western or southern half.
  double xs[] = {-8, X / 2, X + 12}, ys[] = {-8, Y / 2, Y + 8};
  // q walks 0 NW, 1 NE, 2 SW, 3 SE. The flags below rebuild q's halves so that quadrant(east,
  // north) returns q again.
  for (int q = 0; q < 4; ++q) {
    const int east = q == 1 || q == 3, north = q == 0 || q == 1;
    // For example, q = 3 (SE) spans x from X/2 to X + 12 and y from -8 to Y/2, which is 24 to 60
    // and -8 to 20 on 禾沙.
    double x0 = xs[east], x1 = xs[east + 1], y0 = ys[north], y1 = ys[north + 1];
    boundary(6, s_.districts[quadrant(east, north)], x0, y0, x1, y1, 0);
    // Townships split a district at its own quarter lines: 禾沙's SE district is split at x = 36 and
    // y = 10.
    double txs[] = {x0, east ? X * 3 / 4 : X / 4, x1}, tys[] = {y0, north ? Y * 3 / 4 : Y / 4, y1};
    for (int t = 0; t < 4; ++t) {
      const int te = t == 1 || t == 3, tn = t == 0 || t == 1;
      // The township name is picked by the township's own quadrant within its district.
      boundary(8, s_.townships[q][quadrant(te, tn)], txs[te], tys[tn], txs[te + 1], tys[tn + 1], 0);
    }
  }
}

// Maps a place category to an OSM key and value; an unknown category becomes amenity=<category>.
std::pair<std::string, std::string> placeTags(const std::string& category) {
  static const std::map<std::string, std::pair<std::string, std::string>> kTags = {
      {"hospital", {"amenity", "hospital"}},
      {"school", {"amenity", "school"}},
      {"university", {"amenity", "university"}},
      {"hotel", {"tourism", "hotel"}},
      {"bank", {"amenity", "bank"}},
      {"fuel", {"amenity", "fuel"}},
      {"parking", {"amenity", "parking"}},
      {"bicycle_rental", {"amenity", "bicycle_rental"}},
      {"car_repair", {"shop", "car_repair"}},
      {"driving_school", {"amenity", "driving_school"}},
      {"car_dealer", {"shop", "car"}},
      {"card_service", {"office", "card_service"}},
      {"monitoring", {"man_made", "monitoring_station"}},
      {"bus_company", {"office", "transport"}},
      {"restaurant", {"amenity", "restaurant"}},
      {"shop", {"shop", "convenience"}},
      {"pharmacy", {"amenity", "pharmacy"}},
      {"post_office", {"amenity", "post_office"}},
      {"police", {"amenity", "police"}},
      {"supermarket", {"shop", "supermarket"}},
      {"station", {"railway", "station"}},
      {"bus_station", {"amenity", "bus_station"}},
      {"townhall", {"amenity", "townhall"}},
      {"airport", {"aeroway", "aerodrome"}},
  };
  auto it = kTags.find(category);
  return it == kTags.end() ? std::pair<std::string, std::string>{"amenity", category} : it->second;
}

// Adds one tagged node per place. This runs after busLines, so the capacity draws from random_
// follow the interval draws.
void Builder::places() {
  // 禾沙 uses the shared list, so its map uids match heshaPlaces(); other cities get generated
  // places only.
  std::vector<Place> list = s_.code == CityCode::Hesha ? heshaPlaces() : generatedPlaces(s_);
  for (const auto& p : list) {
    auto [key, value] = placeTags(p.category);
    Tags tags{{key, value}, {"name", p.name}, {"hesha:uid", p.uid}, {"addr:full", p.address}};
    if (!p.tel.empty()) tags.emplace_back("phone", p.tel);
    // Gives a capacity of 80 to 600 from the seed, to cloud car parks and generated parking alike.
    if (p.table == CloudTable::Parking || p.category == "parking")
      tags.emplace_back("capacity", std::to_string(80 + random_() % 521));
    // Place nodes take ids straight from the counter, without a nodeIndex_ entry, and keep their
    // own coordinates rather than a grid position.
    std::int64_t id = nextNode_++;
    data_.nodes.push_back({id, p.lon, p.lat, std::move(tags)});
  }
}

// An override wins first. At a crossing the name is the column, then the row, plus 口. On a column
// it is the column and the row to its south plus 北; otherwise, on a row, it is the row and the
// column to its west plus 东. For example, (24, 10) on 禾沙 is column 6 above row 2: 中山路站前路北.
std::string Builder::stopName(int x, int y) const {
  if (auto it = stopNames_.find({x, y}); it != stopNames_.end()) return it->second;
  const int k = kStepsPerBlock;
  if (x % k == 0 && y % k == 0) return fmt::format("{}{}口", s_.columns[x / k], s_.rows[y / k]);
  if (x % k == 0) return fmt::format("{}{}北", s_.columns[x / k], s_.rows[y / k]);
  return fmt::format("{}{}东", s_.rows[y / k], s_.columns[x / k]);
}

// A bus line as waypoints joined by straight legs; bothWays adds the reversed direction as a
// second route.
struct LineSpec {
  const char* ref;
  std::vector<std::pair<int, int>> waypoints;  // grid positions, each leg along one road
  bool bothWays;
  const char* label;  // "A--B" when the line's name is not its first and last stop
  // Stop names by (direction 1 or 2, index) that the favourites know.
  std::vector<std::tuple<int, int, const char*>> names;
};

// A hash of a seed and a text that no draw of random_ disturbs: the night lines stay the same
// whatever else the city draws.
std::uint64_t nightDraw(std::uint32_t seed, std::string_view text) {
  // Spreads a value through shifts, xors and multiplies, so that nearby inputs give unrelated
  // outputs.
  auto mix = [](std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  };
  // Hashes the text byte by byte, then folds in the seed, so the result depends only on the seed
  // and the ref.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return mix(mix(mix(mix(mix(seed) ^ h) ^ 11) ^ 0) ^ 0);
}

// Defines the lines, names and tags their stops, then adds one route relation per direction.
void Builder::busLines() {
  std::vector<LineSpec> lines;
  // The full layout gets fifteen lines on 禾沙's coordinates; the smaller layouts get three lines on
  // their 16 by 16 grid.
  if (s_.full) {
    lines = {
        {"1路", {{0, 20}, {48, 20}}, true, nullptr, {}},
        {"2路", {{24, 0}, {24, 40}}, true, nullptr, {}},
        {"3路", {{12, 0}, {12, 40}}, true, nullptr, {}},
        {"4路", {{36, 0}, {36, 40}}, true, nullptr, {}},
        {"5路", {{8, 16}, {24, 16}, {24, 28}, {40, 28}}, false, nullptr, {}},
        {"6路", {{0, 32}, {48, 32}}, true, nullptr, {}},
        {"7路", {{0, 8}, {48, 8}}, true, nullptr, {}},
        {"8路", {{44, 0}, {44, 40}}, true, nullptr, {}},
        {"11路", {{8, 0}, {8, 40}}, true, nullptr, {}},
        {"12路", {{36, 8}, {24, 8}, {24, 32}, {4, 32}, {4, 36}}, true, nullptr, {}},
        {"K101路",
         {{24, 26}, {24, 8}, {36, 8}},
         true,
         "市民中心--禾沙火车站",
         {{1, 1, "市民中心"}, {1, 3, "中山北路"}, {1, 5, "解放路口"}, {2, 9, "站前路"}}},
        {"K15路",
         {{8, 28}, {20, 28}, {20, 12}},
         true,
         "体育馆--湖滨",
         {{1, 1, "体育馆"}, {1, 2, "体育场路"}, {1, 5, "南山路"}, {2, 8, "湖滨"}}},
        {"B2路",
         {{28, 36}, {16, 36}, {16, 24}},
         true,
         "文三路--武林广场",
         {{1, 1, "文三路"}, {1, 4, "文一路口"}, {2, 7, "武林广场"}}},
        {"K28路", {{40, 0}, {40, 12}, {22, 12}}, true, "中山路--石桥路", {{1, 11, "石桥路"}, {2, 2, "中山路"}}},
        {"9路", {{0, 36}, {48, 36}}, true, nullptr, {}},
    };
    // These overrides are set before the favourites, so a favourite that names one of these
    // positions differently throws.
    stopNames_[{36, 8}] = "火车站";
    stopNames_[{4, 36}] = "大学城";
    stopNames_[{24, 22}] = "市政府";
  } else {
    lines = {
        {"1路", {{0, 8}, {16, 8}}, true, nullptr, {}},
        {"2路", {{8, 0}, {8, 16}}, true, nullptr, {}},
        {"3路", {{0, 0}, {16, 0}, {16, 16}}, true, nullptr, {}},
    };
  }

  // Each direction's stops as grid positions, every second step along the way.
  auto positions = [](const LineSpec& line) {
    // Walks each leg two steps at a time on each axis until it reaches the waypoint; the
    // coordinate differences must be even for the walk to land on it. On 禾沙, 1路 from (0, 20) to
    // (48, 20) gives 25 stops, and 12路 gives 31.
    std::vector<std::pair<int, int>> out{line.waypoints.front()};
    for (std::size_t w = 1; w < line.waypoints.size(); ++w) {
      auto [x, y] = out.back();
      auto [tx, ty] = line.waypoints[w];
      while (x != tx || y != ty) {
        x += tx > x ? 2 : tx < x ? -2 : 0;
        y += ty > y ? 2 : ty < y ? -2 : 0;
        out.push_back({x, y});
      }
    }
    return out;
  };
  // Favourite names first, so that a clash of two names at one stop fails loudly.
  for (const auto& line : lines) {
    auto stops = positions(line);
    for (auto [direction, index, name] : line.names) {
      // Direction 2 counts from the other end. K101路 has 16 stops, so direction 2 index 9 is
      // stops[6], which is (24, 14).
      auto pos = direction == 1 ? stops.at(index) : stops.at(stops.size() - 1 - index);
      auto [it, added] = stopNames_.emplace(pos, name);
      // The same name given twice at one stop is accepted; only two different names throw.
      if (!added && it->second != name)
        throw std::logic_error(
            fmt::format("stop {} named both {} and {}", stopName(pos.first, pos.second), it->second, name));
    }
  }
  // The timetable the bus service runs and the planner reads: 12路 and two lines the seed picks
  // run all night, the others from 05:30 to 23:00.
  std::vector<std::pair<std::uint64_t, std::string>> draw;
  // 12路 always runs all night. Every other line gets a hash of the seed and its ref, which leaves
  // random_ undisturbed.
  for (const auto& line : lines)
    if (std::string_view(line.ref) != "12路") draw.push_back({nightDraw(seed_, line.ref), line.ref});
  // Sorting by hash, with ties broken by ref, makes the two smallest hashes the two extra
  // all-night lines. When there are two or fewer other lines, all of them run all night.
  std::sort(draw.begin(), draw.end());
  std::set<std::string> allNight{"12路"};
  for (std::size_t i = 0; i < draw.size() && i < 2; ++i) allNight.insert(draw[i].second);
  // A stop shared by several lines is tagged only once.
  std::map<std::pair<int, int>, bool> tagged;
  for (const auto& line : lines) {
    auto stops = positions(line);
    for (auto pos : stops) {
      if (tagged[pos]) continue;
      tagged[pos] = true;
      // nodeIndex_ finds the grid node's slot, and gridNode creates the node if the position had
      // none. The new tags replace the node's tags, which gridNode leaves empty.
      auto& node = data_.nodes[nodeIndex_.at(gridNode(pos.first, pos.second))];
      node.tags = {{"bus", "yes"},
                   {"highway", "bus_stop"},
                   {"name", stopName(pos.first, pos.second)},
                   {"public_transport", "stop_position"}};
    }
  }
  for (const auto& line : lines) {
    auto stops = positions(line);
    // Draws one interval of 5 to 15 minutes per line, before its directions, so both directions
    // share it and each line takes exactly one draw.
    int minutes = 5 + static_cast<int>(random_() % 11);
    for (int direction = 1; direction <= (line.bothWays ? 2 : 1); ++direction) {
      // stops is reversed in place, once, for direction 2.
      if (direction == 2) std::reverse(stops.begin(), stops.end());
      std::string from = stopName(stops.front().first, stops.front().second);
      std::string to = stopName(stops.back().first, stops.back().second);
      std::string label = line.label ? line.label : from + "--" + to;
      // A fixed label "A--B" is swapped to "B--A" for direction 2. Without a fixed label, the
      // label is the direction's first and last stop names.
      if (line.label && direction == 2) {
        std::string_view l = line.label;
        auto dash = l.find("--");
        label = std::string(l.substr(dash + 2)) + "--" + std::string(l.substr(0, dash));
      }
      std::vector<Member> members;
      for (auto pos : stops) members.push_back({'n', gridNode(pos.first, pos.second), "stop"});
      // The ways it drives on, in order, as exports list them.
      std::int64_t lastWay = 0;
      // A vertical leg keeps x, so it runs on column x/4; a horizontal leg runs on row y/4.
      // Consecutive legs on the same road add that way only once, so 12路 on 禾沙 lists row 2, column
      // 6, row 8 and column 1.
      for (std::size_t k = 1; k < stops.size(); ++k) {
        bool vertical = stops[k].first == stops[k - 1].first;
        std::int64_t w =
            vertical ? columnWays_[stops[k].first / kStepsPerBlock] : rowWays_[stops[k].second / kStepsPerBlock];
        if (w != lastWay) members.push_back({'w', w, ""});
        lastWay = w;
      }
      // No earlier step adds relations, so route relation ids start at 1 and boundaries() numbers
      // after them.
      data_.relations.push_back({nextRelation_++,
                                 std::move(members),
                                 {{"type", "route"},
                                  {"route", "bus"},
                                  {"ref", line.ref},
                                  {"name", fmt::format("{}({})", line.ref, label)},
                                  {"from", from},
                                  {"to", to},
                                  {"interval", std::to_string(minutes)},
                                  {"opening_hours", allNight.count(line.ref) ? "24/7" : "05:30-23:00"},
                                  {"operator", shortName(s_) + "公交集团"},
                                  {"public_transport:version", "2"}}});
    }
  }
}

// The order matters: busLines needs the grid nodes and way ids from roads(), and it draws random_
// before places() does, so this order fixes every id and every seeded value.
OsmData Builder::build() {
  roads();
  areas();
  busLines();
  places();
  boundaries();
  return std::move(data_);
}

// Writes each tag as an XML tag element, with the key and value escaped.
void tagsInto(std::string& out, const Tags& tags) {
  for (const auto& [k, v] : tags) {
    out += "    <tag k=\"";
    platform::text::appendMarkupEscaped(out, k);
    out += "\" v=\"";
    platform::text::appendMarkupEscaped(out, v);
    out += "\"/>\n";
  }
}

}  // namespace

// Builds the layout as given when its grid already has minNodes grid nodes. Otherwise it builds a
// copy widened east and north, one road at a time, until the grid is large enough. Lanes, places
// and other nodes are not counted.
OsmData generateCity(CityCode city, std::uint32_t seed, int minNodes) {
  // Grid nodes: every step along every street, crossings counted once.
  auto gridNodes = [](const Spec& s) {
    long cols = static_cast<long>(s.columns.size()), rows = static_cast<long>(s.rows.size());
    // Each column has maxY + 1 nodes and each row maxX + 1. Crossings are counted in both, so they
    // are subtracted once: 禾沙 gives 13*41 + 11*49 - 143 = 929, and a 5 by 5 layout gives 145.
    return cols * (maxY(s) + 1) + rows * (maxX(s) + 1) - cols * rows;
  };
  const Spec& base = specOf(city);
  if (gridNodes(base) >= minNodes) return Builder(base, seed).build();
  Spec grown = base;
  std::deque<std::string> names;  // the added streets' names: the grown layout points into them
  const std::string prefix = shortName(base);
  // Each round adds one column and one row. A 5 by 5 layout with minNodes 200 grows once, to 6 by
  // 6 roads on 20 by 20 steps: 6*21*2 - 36 = 216 nodes.
  while (gridNodes(grown) < minNodes) {
    names.push_back(fmt::format("{}东{}路", prefix, grown.columns.size() - base.columns.size() + 1));
    // The layout stores pointers into the deque's strings. A deque keeps existing elements in
    // place on push_back, so earlier pointers stay valid, and names outlives the build below.
    grown.columns.push_back(names.back().c_str());
    names.push_back(fmt::format("{}北{}路", prefix, grown.rows.size() - base.rows.size() + 1));
    grown.rows.push_back(names.back().c_str());
  }
  return Builder(grown, seed).build();
}

// Writes the nodes, then the ways, then the relations, each at version 1, with coordinates to
// seven decimals.
std::string toOsmXml(const OsmData& data) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"hesha-citygen\">\n";
  for (const auto& n : data.nodes) {
    out += fmt::format("  <node id=\"{}\" version=\"1\" lat=\"{:.7f}\" lon=\"{:.7f}\"", n.id, n.lat, n.lon);
    // A node without tags is written as one self-closing element.
    if (n.tags.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    tagsInto(out, n.tags);
    out += "  </node>\n";
  }
  for (const auto& w : data.ways) {
    out += fmt::format("  <way id=\"{}\" version=\"1\">\n", w.id);
    for (auto ref : w.nodes) out += fmt::format("    <nd ref=\"{}\"/>\n", ref);
    tagsInto(out, w.tags);
    out += "  </way>\n";
  }
  for (const auto& r : data.relations) {
    out += fmt::format("  <relation id=\"{}\" version=\"1\">\n", r.id);
    for (const auto& m : r.members) {
      // Member type 'n' is written as node and 'w' as way; any other letter is written as
      // relation.
      const char* type = m.type == 'n' ? "node" : m.type == 'w' ? "way" : "relation";
      out += fmt::format("    <member type=\"{}\" ref=\"{}\" role=\"", type, m.ref);
      platform::text::appendMarkupEscaped(out, m.role);
      out += "\"/>\n";
    }
    tagsInto(out, r.tags);
    out += "  </relation>\n";
  }
  out += "</osm>\n";
  return out;
}

}  // namespace citydata
