// The map data pipeline and the geographic service: the sample-city
// generator, the package builder, and the server's answers on small
// hand-made cities with known results.
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>

#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/citydata/city.h"
#include "server/citysim.h"
#include "server/geo/geo_service.h"
#include "server/geo/routing.h"
#include "tests/server/geo_fixtures.h"
#include "tests/support/test_env.h"
#include "tools/citypack/citypack.h"

using platform::base::Record;
namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One scalar of a query on a package.
std::string scalar(const fs::path& package, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(package.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  std::string out = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    out = sqlite3_column_text(stmt, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : "";
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// The two hand-made cities as packages in one folder, built once for all tests.
class GeoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new hesha::test::TempDir();
    writeFile(dir_->path() / "roads.osm", hesha::test::geo::kRoadsOsm);
    writeFile(dir_->path() / "transit.osm", hesha::test::geo::kTransitOsm);
    fs::create_directories(maps());
    citypack::buildPackage(dir_->path() / "roads.osm", maps() / "roads.citypack", {"ceshi", "测试市", "测试省", 3});
    citypack::buildPackage(dir_->path() / "transit.osm", maps() / "transit.citypack",
                           {"huancheng", "换乘市", "测试省", 1});
    writeFile(dir_->path() / "snap.osm", hesha::test::geo::kSnapOsm);
    citypack::buildPackage(dir_->path() / "snap.osm", maps() / "snap.citypack", {"xifu", "吸附市", "测试省", 1});
    writeFile(dir_->path() / "latin.osm", hesha::test::geo::kLatinOsm);
    citypack::buildPackage(dir_->path() / "latin.osm", maps() / "latin.citypack",
                           {"villeneuve", "Villeneuve", "Canton de Vaud", 1});
    service_ = new geo::GeoService(maps(), 7, [] { return std::int64_t{1700000000}; });
  }
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
  }
  static fs::path maps() { return dir_->path() / "maps"; }
  static const geo::GeoService& service() { return *service_; }

  static Record drive(geo::LonLat a, geo::LonLat b, int strategy) {
    return service().driving({a, b, strategy, "", -1})["route"];
  }

  static hesha::test::TempDir* dir_;
  static geo::GeoService* service_;
};
hesha::test::TempDir* GeoTest::dir_ = nullptr;
geo::GeoService* GeoTest::service_ = nullptr;

constexpr geo::LonLat kA{121.00, 31.00}, kC{121.02, 31.00}, kD{121.03, 31.00}, kE{121.00, 31.01};

// The points of a path's steps, one line, as the reply writes them.
std::vector<std::string> pointTexts(const Record& path) {
  std::string polyline;
  for (const auto& step : path["steps"])
    polyline += (polyline.empty() ? "" : ";") + step["polyline"].get<std::string>();
  std::vector<std::string> points;
  for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1)
    points.push_back(polyline.substr(at, (end = polyline.find(';', at)) - at));
  return points;
}

std::vector<std::string> roadsOf(const Record& path) {
  std::vector<std::string> roads;
  for (const auto& step : path["steps"]) roads.push_back(step["road"]);
  return roads;
}

TEST_F(GeoTest, DrivingStrategiesChooseTollsTimeOrDistance) {
  using Roads = std::vector<std::string>;
  struct Case {
    geo::LonLat from, to;
    int strategy;
    Roads roads;
  } cases[] = {
      {kA, kD, 0, {"环城高速"}},              // fastest: the toll expressway
      {kA, kD, 1, {"西路", "北路", "东路"}},  // cheapest: no toll, fast roads
      {kA, kD, 2, {"南路"}},                  // shortest distance
      {kD, kA, 1, {"南路"}},                  // 北路 is one-way eastbound
  };
  for (const auto& c : cases) {
    Record route = drive(c.from, c.to, c.strategy);
    ASSERT_FALSE(route["paths"].empty()) << c.strategy;
    EXPECT_EQ(roadsOf(route["paths"][0]), c.roads) << "strategy " << c.strategy;
  }
  Record fastest = drive(kA, kD, 0)["paths"][0];
  EXPECT_GT(fastest["tolls"].get<double>(), 0);
  EXPECT_EQ(drive(kA, kD, 1)["paths"][0]["tolls"], 0.0);
  EXPECT_EQ(drive(kA, kD, 2)["paths"][0]["distance"], std::lround(geo::metres(kA, kD)));
  // Several paths, the best first, each distinct.
  Record all = drive(kA, kD, 0)["paths"];
  ASSERT_GE(all.size(), 2u);
  EXPECT_LE(all.size(), 3u);
  EXPECT_NE(roadsOf(all[0]), roadsOf(all[1]));
}

// Asked for one path, a route holds the best path alone, the same as the first of several.
TEST_F(GeoTest, OnePathAskedIsTheBestAlone) {
  geo::CityPackage package(maps() / "roads.citypack");
  geo::Routing routing(package);
  struct Case {
    int strategy;  // -1 walking
    geo::LonLat from, to;
  } cases[] = {{0, kA, kD}, {1, kA, kD}, {2, kA, kD}, {-1, kE, kD}};
  for (const auto& c : cases) {
    auto ask = [&](int most) {
      return c.strategy < 0 ? routing.walking(c.from, c.to, most) : routing.driving(c.from, c.to, c.strategy, most);
    };
    Record several = ask(3)["paths"], one = ask(1)["paths"];
    ASSERT_GE(several.size(), 2u) << c.strategy;
    ASSERT_EQ(one.size(), 1u) << c.strategy;
    EXPECT_EQ(one[0], several[0]) << c.strategy;
  }
}

TEST_F(GeoTest, StepsCarChineseInstructions) {
  Record shortest = drive(kA, kD, 2)["paths"][0]["steps"];
  ASSERT_EQ(shortest.size(), 1u);
  EXPECT_EQ(shortest[0]["instruction"], "沿南路向东行驶2.9公里");
  EXPECT_EQ(shortest[0]["polyline"],
            "121.000000,31.000000;121.010000,31.000000;121.020000,31.000000;121.030000,31.000000");

  Record cheap = drive(kA, kD, 1)["paths"][0]["steps"];
  ASSERT_EQ(cheap.size(), 3u);
  EXPECT_EQ(cheap[0]["instruction"], "沿西路向北行驶1.1公里");
  EXPECT_EQ(cheap[0]["action"], "右转");
  EXPECT_EQ(cheap[1]["action"], "右转");
  EXPECT_EQ(cheap[2]["instruction"], "沿东路向南行驶1.1公里");
  EXPECT_EQ(cheap[2]["action"], "");
}

TEST_F(GeoTest, WalkingTakesFootpathsAndAvoidsMotorways) {
  // E to C: over 北路 and the park footpath, not round by 西路 and 南路.
  Record walk = service().walking({kE, kC, 0, "", -1})["route"]["paths"];
  ASSERT_FALSE(walk.empty());
  EXPECT_EQ(roadsOf(walk[0]), (std::vector<std::string>{"北路", "公园步道"}));
  EXPECT_EQ(walk[0]["steps"][0]["instruction"],
            fmt::format("沿北路向东步行{}米", std::lround(geo::metres(kE, {121.01, 31.01}))));
  EXPECT_EQ(walk[0]["steps"][1]["instruction"], "沿公园步道向东南步行1.5公里");
  // Walking against a one-way street is allowed; nobody walks on the expressway.
  Record back = service().walking({kD, kA, 0, "", -1})["route"]["paths"];
  for (const auto& path : back) {
    auto roads = roadsOf(path);
    EXPECT_EQ(std::count(roads.begin(), roads.end(), "环城高速"), 0);
  }
  EXPECT_EQ(roadsOf(back[0]), (std::vector<std::string>{"南路"}));
  // Driving cannot use the footpath.
  EXPECT_EQ(roadsOf(drive(kE, kC, 2)["paths"][0]), (std::vector<std::string>{"西路", "南路"}));
}

// An end joins the nearest point of the connected streets, on the street
// itself: not a lane that leads nowhere, not the crossing at the block's end;
// the route's line runs from the end to that point.
TEST_F(GeoTest, EndsJoinTheNearestPointOfTheConnectedStreets) {
  struct Case {
    const char* label;
    geo::LonLat from, to;
    const char* first;  // where the ends join the streets: the second and the last but one points of the polyline
    const char* last;
    double along;  // metres along the streets
  } cases[] = {
      // 33 m from the lane 死胡同, 111 m from 南大街: the route starts on 南大街, below the point.
      {"beside a lane that leads nowhere",
       {123.005, 32.001},
       {123.0098, 32.0025},
       "123.005000,32.000000",
       "123.010000,32.002500",
       geo::metres({123.005, 32.0}, {123.01, 32.0}) + geo::metres({123.01, 32.0}, {123.01, 32.0025})},
      // Mid-block, 44 m south of 北大街 and 190 m from its ends.
      {"mid-block",
       {123.002, 32.0046},
       {123.008, 32.0046},
       "123.002000,32.005000",
       "123.008000,32.005000",
       geo::metres({123.002, 32.005}, {123.008, 32.005})},
  };
  for (const auto& c : cases)
    for (bool walking : {true, false}) {
      Record paths =
          walking ? service().walking({c.from, c.to, 0, "", -1})["route"]["paths"] : drive(c.from, c.to, 2)["paths"];
      ASSERT_FALSE(paths.empty()) << c.label << (walking ? " walking" : " driving");
      const std::vector<std::string> points = pointTexts(paths[0]);
      ASSERT_GE(points.size(), 4u) << c.label;
      EXPECT_EQ(points.front(), fmt::format("{:.6f},{:.6f}", c.from.lon, c.from.lat)) << c.label;
      EXPECT_EQ(points[1], c.first) << c.label;
      EXPECT_EQ(points[points.size() - 2], c.last) << c.label;
      EXPECT_EQ(points.back(), fmt::format("{:.6f},{:.6f}", c.to.lon, c.to.lat)) << c.label;
      // Along the streets, and straight from each end to where it joins them.
      const double joins =
          geo::metres(c.from, *geo::parseLonLat(c.first)) + geo::metres(*geo::parseLonLat(c.last), c.to);
      EXPECT_NEAR(paths[0]["distance"].get<double>(), c.along + joins, 1) << c.label;
    }
}

// A point on the map stands on the ground: it joins a street on the surface
// rather than the tunnel below it, unless no way on the surface lies near.
// The words of a walk tell the way drawn: a straight way of 20 m or more
// between an end and the street is a step of its own, with its own heading
// and metres; a shorter one belongs to the street's step, whose heading stays
// the street's. On 北大街 (32.005), between 123.000 and 123.010.
TEST_F(GeoTest, WalkingWordsTellTheWayDrawn) {
  struct Case {
    const char* label;
    geo::LonLat from, to;
    std::vector<std::string> instructions;
  } cases[] = {
      {"from mid-block to mid-block",
       {123.002, 32.0046},
       {123.008, 32.0041},
       {"向北步行44米", "沿北大街向东步行566米", "向南步行100米"}},
      {"a step off the street short of 20 m",
       {123.002, 32.0049},
       {123.008, 32.0041},
       {"沿北大街向东步行577米", "向南步行100米"}},
      {"both ends beside one point of the street",
       {123.005, 32.0045},
       {123.005, 32.0041},
       {"向北步行56米", "向南步行100米"}},
  };
  for (const auto& c : cases) {
    Record paths = service().walking({c.from, c.to, 0, "", -1})["route"]["paths"];
    ASSERT_FALSE(paths.empty()) << c.label;
    std::vector<std::string> instructions, roads;
    for (const auto& step : paths[0]["steps"]) {
      instructions.push_back(step["instruction"]);
      roads.push_back(step["road"]);
      // An off-street step draws the straight line it tells.
      if (step["road"] != "") continue;
      const auto line = geo::parsePolyline(step["polyline"].get<std::string>());
      ASSERT_EQ(line.size(), 2u) << c.label;
      EXPECT_NEAR(geo::metres(line[0], line[1]), step["distance"].get<double>(), 0.5) << c.label;
    }
    EXPECT_EQ(instructions, c.instructions) << c.label;
  }
}

TEST(GeoRouteTest, EndsJoinTheSurfaceRatherThanATunnelBelow) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "surface.osm", hesha::test::geo::kSurfaceOsm);
  const fs::path p = dir.path() / "surface.citypack";
  citypack::buildPackage(dir.path() / "surface.osm", p, {"suidao", "隧道市", "测试省", 1});
  struct Way {
    const char* name;
    const char* surface;
  } ways[] = {{"隧道", "0"},     {"商场通道", "0"}, {"地铁通道", "0"}, {"廊道", "0"},   {"下沉路", "0"},
              {"过街通道", "0"}, {"地面街", "1"},   {"坡道", "1"},     {"高架桥", "1"}, {"明路", "1"}};
  for (const auto& w : ways)
    EXPECT_EQ(scalar(p, fmt::format("SELECT group_concat(DISTINCT surface) FROM edges WHERE name = '{}'", w.name)),
              w.surface)
        << w.name;

  // Where the ends join the streets: the second and the last but one points of the route's line.
  auto joins = [](const geo::Routing& routing, geo::LonLat from, geo::LonLat to, bool walking) {
    Record paths = (walking ? routing.walking(from, to) : routing.driving(from, to, 2))["paths"];
    if (paths.empty()) return std::string("no route");
    const std::vector<std::string> points = pointTexts(paths[0]);
    return points.size() < 4 ? std::string("too short") : points[1] + " " + points[points.size() - 2];
  };
  struct Case {
    const char* label;
    geo::LonLat from, to;
    const char* joined;
  } cases[] = {
      // Both ends 11 m from 隧道, over it, and 78 m from 地面街.
      {"above the tunnel", {125.005, 34.0001}, {125.015, 34.0001}, "125.005000,34.000800 125.015000,34.000800"},
      // 730 m from 东街, the nearest way on the surface.
      {"no surface near", {125.028, 34.0001}, {125.015, 34.0001}, "125.028000,34.000000 125.015000,34.000800"},
  };
  {
    geo::CityPackage package(p);
    geo::Routing routing(package);
    for (const auto& c : cases)
      for (bool walking : {true, false})
        EXPECT_EQ(joins(routing, c.from, c.to, walking), c.joined) << c.label << (walking ? " walking" : " driving");
  }
  // A package built before edges told the surface has every edge on it, the tunnel too.
  const fs::path old = dir.path() / "old.citypack";
  fs::copy_file(p, old);
  sqlite3* db = nullptr;
  sqlite3_open(old.c_str(), &db);
  EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE edges DROP COLUMN surface", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::unique_ptr<geo::CityPackage> package;
  ASSERT_NO_THROW(package = std::make_unique<geo::CityPackage>(old));
  geo::Routing routing(*package);
  EXPECT_EQ(joins(routing, cases[0].from, cases[0].to, true), "125.005000,34.000000 125.015000,34.000000");
}

TEST_F(GeoTest, NoRouteOutsideOrBetweenPackages) {
  geo::LonLat far{100.0, 20.0}, otherCity{122.01, 31.0};
  EXPECT_TRUE(drive(kA, far, 0)["paths"].empty());
  EXPECT_TRUE(drive(kA, otherCity, 0)["paths"].empty());
  EXPECT_TRUE(service().transit({kA, otherCity, 0, "", 720})["route"]["transits"].empty());
}

// Two packages covering both ends: the route comes from the asked city's.
TEST(GeoRouteTest, RoutesComeFromTheAskedCitysPackage) {
  hesha::test::TempDir dir;
  std::string renamed = hesha::test::geo::kRoadsOsm;
  for (auto at = renamed.find("南路"); at != std::string::npos; at = renamed.find("南路", at))
    renamed.replace(at, std::string("南路").size(), "南大道");
  writeFile(dir.path() / "a.osm", hesha::test::geo::kRoadsOsm);
  writeFile(dir.path() / "b.osm", renamed);
  fs::create_directories(dir.path() / "maps");
  citypack::buildPackage(dir.path() / "a.osm", dir.path() / "maps" / "a.citypack", {"a", "测试市", "测试省", 1});
  citypack::buildPackage(dir.path() / "b.osm", dir.path() / "maps" / "b.citypack", {"b", "新测试市", "测试省", 1});
  geo::GeoService service(dir.path() / "maps", 1, [] { return std::int64_t{1700000000}; });
  struct Case {
    const char* city;
    const char* road;
  } cases[] = {{"测试市", "南路"}, {"新测试市", "南大道"}, {"新测试", "南大道"}};
  for (const auto& c : cases) {
    Record drive = service.driving({kA, kD, 2, c.city, -1})["route"]["paths"];
    Record walk = service.walking({kD, kA, 0, c.city, -1})["route"]["paths"];
    ASSERT_FALSE(drive.empty() || walk.empty()) << c.city;
    EXPECT_EQ(drive[0]["steps"][0]["road"], c.road) << c.city;
    EXPECT_EQ(walk[0]["steps"][0]["road"], c.road) << c.city;
  }
}

// Transit from beside 西站 to 北四站 at noon.
constexpr geo::LonLat kTransitFrom{122.0, 31.0005}, kTransitTo{122.03, 31.01};

std::vector<std::string> ridden(const Record& transit) {
  std::vector<std::string> lines;
  for (const auto& segment : transit["segments"])
    if (!segment["buslines"].empty()) lines.push_back(segment["buslines"][0]["name"]);
  return lines;
}

TEST_F(GeoTest, TransitStrategiesRankDifferently) {
  auto plan = [](int strategy) {
    return service().transit({kTransitFrom, kTransitTo, strategy, "", 720})["route"]["transits"];
  };
  using Lines = std::vector<std::string>;
  Record quickest = plan(0), fewest = plan(2), leastWalking = plan(3);
  ASSERT_GE(quickest.size(), 3u);
  EXPECT_EQ(ridden(quickest[0]), (Lines{"1路(西站--东站)", "3路(中心站--北二站)"}));
  EXPECT_EQ(ridden(fewest[0]), (Lines{"2路(西站--北四站)"}));
  EXPECT_EQ(ridden(leastWalking[0]), (Lines{"1路(西站--东站)", "4路(中心站--北四站)"}));
  EXPECT_EQ(fewest[0]["changes"], 0);
  EXPECT_EQ(quickest[0]["changes"], 1);
  for (std::size_t i = 1; i < quickest.size(); ++i)
    EXPECT_LE(quickest[i - 1]["duration"].get<int>(), quickest[i]["duration"].get<int>());
}

TEST_F(GeoTest, TransitSegmentsWalkRideAndEndOnFoot) {
  Record quickest = service().transit({kTransitFrom, kTransitTo, 0, "", 720})["route"]["transits"][0];
  Record segments = quickest["segments"];
  ASSERT_EQ(segments.size(), 3u);
  // First: the walk to 西站, then 1路 with 2路 beside it (both serve 西站 to 中心站).
  EXPECT_EQ(segments[0]["walking"]["distance"], 56);
  ASSERT_FALSE(segments[0]["walking"]["steps"].empty());
  // Too short for the streets: straight there, told by its heading alone.
  EXPECT_EQ(segments[0]["walking"]["steps"][0]["instruction"].get<std::string>(), "向南步行56米");
  EXPECT_EQ(segments[0]["walking"]["steps"][0]["road"].get<std::string>(), "");
  Record lines = segments[0]["buslines"];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["name"], "1路(西站--东站)");
  EXPECT_EQ(lines[1]["name"], "2路(西站--北四站)");
  EXPECT_EQ(lines[0]["departureStop"]["name"], "西站");
  EXPECT_EQ(lines[0]["arrivalStop"]["name"], "中心站");
  EXPECT_EQ(lines[0]["viaBusStops"].size(), 2u);
  EXPECT_NEAR(lines[0]["distance"].get<double>(), geo::metres({122.0, 31.0}, {122.03, 31.0}), 1);
  // Each ride is drawn along its line from the stop boarded at to the stop left at.
  for (const auto& segment : segments)
    for (const auto& line : segment["buslines"]) {
      const auto points = geo::parsePolyline(line["polyline"].get<std::string>());
      ASSERT_GE(points.size(), 2u) << line["name"];
      for (auto [end, stop] : {std::pair{points.front(), "departureStop"}, {points.back(), "arrivalStop"}}) {
        const Record& at = line[stop]["location"];
        EXPECT_LT(geo::metres(end, {at["longitude"], at["latitude"]}), 1) << line["name"] << " " << stop;
      }
    }
  // The change at 中心站 needs no walk; the last segment is a walk only.
  EXPECT_FALSE(segments[1].contains("walking"));
  EXPECT_EQ(segments[1]["buslines"][0]["arrivalStop"]["name"], "北二站");
  EXPECT_TRUE(segments[2]["buslines"].empty());
  EXPECT_EQ(segments[2]["walking"]["distance"], 556);
  EXPECT_EQ(segments[2]["walking"]["steps"][0]["instruction"], "沿支路向北步行556米");
  // Buses keep their hours: at 21:30 only 4路 has stopped; past 22:00 nothing runs, and the plans
  // are those of the first buses.
  auto at = [](int minute) { return service().transit({kTransitFrom, kTransitTo, 3, "", minute})["route"]; };
  Record evening = at(21 * 60 + 30);
  for (const auto& t : evening["transits"])
    for (const auto& line : ridden(t)) EXPECT_EQ(line.find("4路"), std::string::npos);
  EXPECT_EQ(evening["time"], "21:30");
  Record night = at(23 * 60);
  EXPECT_EQ(night["time"], "06:00");
  EXPECT_FALSE(night["transits"].empty());
}

// Every plan between stops of 换乘市, by every strategy: none leaves a line to
// board it again (nor shows it again in the next segment), and no two plans
// ride the same lines.
TEST_F(GeoTest, TransitPlansNeverBoardTheLineJustLeftAgain) {
  const geo::LonLat points[] = {kTransitFrom,      kTransitTo,     {122.05, 31.0005}, {122.03, 31.005},
                                {122.01, 31.0005}, {122.04, 31.0}, {122.03, 31.02}};
  int plans = 0;
  for (int strategy : {0, 2, 3})
    for (auto from : points)
      for (auto to : points) {
        if (geo::metres(from, to) < 100) continue;
        Record transits = service().transit({from, to, strategy, "", 720})["route"]["transits"];
        std::set<std::vector<std::string>> seen;
        for (const auto& transit : transits) {
          ++plans;
          std::string plan = fmt::format("strategy {} {},{} to {},{}: ", strategy, from.lon, from.lat, to.lon, to.lat);
          std::vector<std::string> refs, before;
          for (const auto& segment : transit["segments"]) {
            std::vector<std::string> offered;
            for (const auto& line : segment["buslines"]) {
              std::string name = line["name"];
              offered.push_back(name.substr(0, name.find('(')));
              plan += offered.back() + " ";
            }
            if (offered.empty()) continue;
            for (const auto& ref : offered)
              EXPECT_EQ(std::count(before.begin(), before.end(), ref), 0) << plan << "offers " << ref << " again";
            refs.push_back(offered.front());
            before = offered;
          }
          EXPECT_TRUE(seen.insert(refs).second) << plan << "twice";
        }
      }
  EXPECT_GT(plans, 60);
}

// Fewest changes and least walking choose among plans not much slower than
// the quickest: from 西北站 to 北六站, 5路 rides all the way without a walk,
// but its bus comes every 90 minutes.
TEST_F(GeoTest, TransitStrategiesStayNearTheQuickest) {
  const geo::LonLat north6{122.03, 31.02};
  auto plan = [&](int strategy) {
    return service().transit({kTransitFrom, north6, strategy, "", 720})["route"]["transits"];
  };
  Record quickest = plan(0);
  ASSERT_FALSE(quickest.empty());
  const int fastest = quickest[0]["duration"];
  for (int strategy : {2, 3}) {
    Record first = plan(strategy)[0];
    EXPECT_LE(first["duration"].get<int>(), std::max(fastest * 3 / 2, fastest + 600)) << "strategy " << strategy;
    EXPECT_EQ(ridden(first), (std::vector<std::string>{"1路(西站--东站)", "6路(中心站--北六站)"})) << strategy;
  }
  // The slow plan still follows.
  bool slow = false;
  for (const auto& t : plan(3)) slow = slow || ridden(t) == std::vector<std::string>{"5路(西北站--北六站)"};
  EXPECT_TRUE(slow);
}

// An end over 1000 m from every stop walks further, within a bound, rather
// than finding nothing: 1.5 km from 东站 to ride 1路 to 西站.
TEST_F(GeoTest, TransitWalksFurtherWhenNoStopIsNear) {
  const geo::LonLat remote{122.05, 31.0135};
  Record transits = service().transit({remote, kTransitFrom, 0, "", 720})["route"]["transits"];
  ASSERT_FALSE(transits.empty());
  Record first = transits[0]["segments"][0];
  EXPECT_EQ(first["buslines"][0]["departureStop"]["name"], "东站");
  EXPECT_NEAR(first["walking"]["distance"].get<double>(), geo::metres(remote, {122.05, 31.0}), 1);
}

TEST_F(GeoTest, ReverseGeocodeByContainmentAndNearestRoad) {
  struct Case {
    geo::LonLat at;
    const char* district;
    const char* township;
    const char* street;
  } cases[] = {
      {{121.005, 31.0002}, "西区", "南苑街道", "南路"},  // 22 m from 南路
      {{121.025, 31.0095}, "东区", "", "北路"},
      {{120.96, 31.04}, "西区", "南苑街道", ""},  // no road within 150 m
  };
  for (const auto& c : cases) {
    Record r = service().regeocode(c.at)["regeocode"];
    ASSERT_TRUE(r.is_object());
    Record component = r["addressComponent"];
    EXPECT_EQ(component["province"], "测试省");
    EXPECT_EQ(component["city"], "测试市");
    EXPECT_EQ(component["district"], c.district);
    EXPECT_EQ(component["township"], c.township);
    EXPECT_EQ(component["streetNumber"]["street"], c.street);
    EXPECT_EQ(r["formattedAddress"].get<std::string>().rfind(
                  std::string("测试省测试市") + c.district + c.township + c.street, 0),
              0u);
  }
  Record beside = service().regeocode({121.005, 31.0002})["regeocode"];
  EXPECT_EQ(beside["addressComponent"]["building"], "南路加油站");
  EXPECT_EQ(beside["addressComponent"]["streetNumber"]["number"], "1号");
  EXPECT_EQ(beside["formattedAddress"], "测试省测试市西区南苑街道南路1号");
  EXPECT_TRUE(service().regeocode({10.0, 10.0})["regeocode"].is_null());
}

std::vector<std::string> names(const Record& reply) {
  std::vector<std::string> out;
  for (const auto& poi : reply["pois"]) out.push_back(poi["name"]);
  return out;
}

TEST_F(GeoTest, PlacesByKeywordOfAnyLength) {
  using Names = std::vector<std::string>;
  auto search = [](const char* keywords, const char* city = "") {
    return service().pois({keywords, city, {}, 3000, 1, 20});
  };
  // One and two characters scan; three use the trigram index.
  EXPECT_EQ(names(search("站")), (Names{"南路加油站", "北站", "东路加油站", "换乘加油站"}));
  EXPECT_EQ(names(search("银行")), (Names{"工商银行南路支行"}));
  EXPECT_EQ(names(search("加油站")), (Names{"南路加油站", "东路加油站", "换乘加油站"}));
  EXPECT_EQ(names(search("南路 加油站")), (Names{"南路加油站"})) << "every word must match";
  EXPECT_EQ(search("不存在的地方")["count"], 0);
  // The asked city comes first; the others still follow.
  EXPECT_EQ(names(search("加油站", "换乘市")), (Names{"换乘加油站", "南路加油站", "东路加油站"}));
  EXPECT_EQ(names(search("加油站", "测试")), (Names{"南路加油站", "东路加油站", "换乘加油站"}));
  Record poi = search("南路加油站")["pois"][0];
  EXPECT_EQ(poi["tel"], "021-1111/021-2222");
  EXPECT_EQ(poi["address"], "测试市南路1号");
  EXPECT_EQ(poi["city"], "测试市");
  EXPECT_EQ(poi["district"], "西区");
  EXPECT_EQ(search("银行")["pois"][0]["address"], "南路20号");
  // Pages.
  Record second = service().pois({"加油站", "", {}, 3000, 2, 2});
  EXPECT_EQ(second["count"], 3);
  EXPECT_EQ(names(second), (Names{"换乘加油站"}));
}

// Keywords and place texts are compared case-folded and without accents, in
// the index and in the scan of short words alike; Chinese as it stands.
TEST_F(GeoTest, KeywordsIgnoreCaseAndAccents) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* keywords;
    Names names;
  } cases[] = {
      {"hotel", {"Hôtel du Lac"}},
      {"HÔTEL DU LAC", {"Hôtel du Lac"}},
      {"cafe zoe", {"Café Zoé"}},
      {"boulangerie", {"BOULANGERIE MARTIN"}},
      {"z", {"Café Zoé"}},
      {"Z", {"Café Zoé"}},
      {"DU", {"Hôtel du Lac"}},
      {"rue haute 12", {"Hôtel du Lac"}},
      {"加油站", {"南路加油站", "东路加油站", "换乘加油站"}},
      {"ガスト", {"ガスト"}},
      {"カスト", {}},  // a voiced kana is no accent
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(service().pois({c.keywords, "", {}, 3000, 1, 20})), c.names) << c.keywords;
}

// A Latin-script city: spaces between the parts of an address, the house
// number as tagged, no "号".
TEST_F(GeoTest, LatinAddressesKeepTheirSpaces) {
  Record hotel = service().pois({"hotel", "", {}, 3000, 1, 20})["pois"][0];
  EXPECT_EQ(hotel["address"], "Villeneuve Rue Haute 12");
  Record r = service().regeocode({6.0010, 46.0002})["regeocode"];
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["addressComponent"]["building"], "Hôtel du Lac");
  EXPECT_EQ(r["addressComponent"]["streetNumber"]["street"], "Rue Haute");
  EXPECT_EQ(r["addressComponent"]["streetNumber"]["number"], "12");
  EXPECT_EQ(r["formattedAddress"], "Canton de Vaud Villeneuve Centre Rue Haute 12");
}

TEST_F(GeoTest, PlacesAroundByDistance) {
  Record near = service().pois({"", "", kA, 3000, 1, 20});
  std::vector<int> distances;
  for (const auto& poi : near["pois"]) distances.push_back(poi["distance"]);
  ASSERT_EQ(distances.size(), 5u);
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
  EXPECT_EQ(names(service().pois({"加油站", "", kA, 3000, 1, 20})),
            (std::vector<std::string>{"南路加油站", "东路加油站"}));
  EXPECT_EQ(names(service().pois({"加油站", "", kA, 1000, 1, 20})), (std::vector<std::string>{"南路加油站"}));
}

const geo::CityPackage& packageOf(const geo::GeoService& service, const std::string& code) {
  for (const auto& package : service.packages())
    if (package->code() == code) return *package;
  throw std::runtime_error("no package " + code);
}

// A reader held in the middle of a search of a package (a row read, more to come) while other
// searches of the same package run to their end beside it, on other threads.
TEST_F(GeoTest, ReadersOfAPackageDoNotWaitOnEachOther) {
  const geo::PoiQuery around{"", "", kA, 3000, 1, 20};
  const std::string alone = service().poisJson(around);
  const Record addressAlone = service().regeocode({121.005, 31.0002});
  std::optional<geo::CityPackage::Reader> held = packageOf(service(), "ceshi").reader();
  platform::store::Statement* rows = held->statement("SELECT name FROM places ORDER BY id");
  ASSERT_TRUE(rows && rows->step());
  const std::string first = rows->text(0);
  auto beside = std::async(std::launch::async, [&around] {
    return std::pair{service().poisJson(around), service().regeocode({121.005, 31.0002})};
  });
  // A bound only so that a search that waits fails rather than hangs: one that does not is done
  // in milliseconds.
  const bool done = beside.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  std::vector<std::string> rest;
  while (rows->step()) rest.push_back(rows->text(0));
  rows->reset();
  held.reset();
  ASSERT_TRUE(done) << "a search waited for another reader of its package";
  const auto [places, address] = beside.get();
  EXPECT_EQ(places, alone);
  EXPECT_EQ(address, addressAlone);
  // The held reader's rows went on where they were, whole.
  EXPECT_EQ(first, scalar(maps() / "roads.citypack", "SELECT name FROM places ORDER BY id"));
  EXPECT_EQ(rest.size() + 1, std::stoul(scalar(maps() / "roads.citypack", "SELECT count(*) FROM places")));
}

// A package file replaced by a new version or removed while the server reads it: every reader
// of the package, however many search at once, still reads the file the package loaded (its
// places agree with its roads and lines in memory) until the server opens its folder anew.
TEST_F(GeoTest, ReadersKeepTheFileTheirPackageLoaded) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "replaced");
    hesha::test::TempDir dir;
    fs::create_directories(dir.path() / "maps");
    fs::copy_file(maps() / "roads.citypack", dir.path() / "maps" / "roads.citypack");
    geo::GeoService fresh(dir.path() / "maps", 7, [] { return std::int64_t{1700000000}; });
    ASSERT_EQ(names(fresh.pois({"加油站", "", kA, 3000, 1, 20})),
              (std::vector<std::string>{"南路加油站", "东路加油站"}));
    if (removed) {
      fs::remove(dir.path() / "maps" / "roads.citypack");
    } else {
      std::string renamed = hesha::test::geo::kRoadsOsm;
      renamed.replace(renamed.find("南路加油站"), std::string("南路加油站").size(), "南路充电站");
      writeFile(dir.path() / "next.osm", renamed);
      citypack::buildPackage(dir.path() / "next.osm", dir.path() / "next.citypack", {"ceshi", "测试市", "测试省", 4});
      fs::rename(dir.path() / "next.citypack", dir.path() / "maps" / "roads.citypack");
    }
    // Readers held so that a search must take a connection no reader has used yet.
    const auto& package = packageOf(fresh, "ceshi");
    std::vector<geo::CityPackage::Reader> held;
    for (std::size_t i = 1; i < geo::CityPackage::readers(); ++i) held.push_back(package.reader());
    EXPECT_EQ(names(fresh.pois({"加油站", "", kA, 3000, 1, 20})),
              (std::vector<std::string>{"南路加油站", "东路加油站"}));
    EXPECT_EQ(fresh.pois({"充电站", "", {}, 3000, 1, 20})["count"], 0);
    EXPECT_EQ(fresh.regeocode({121.005, 31.0002})["regeocode"]["addressComponent"]["building"], "南路加油站");
  }
}

TEST_F(GeoTest, BusLinesByName) {
  Record both = service().buslines("1路", "");
  ASSERT_EQ(both["count"], 2);
  EXPECT_EQ(both["buslines"][0]["name"], "1路(西站--东站)");
  EXPECT_EQ(both["buslines"][1]["name"], "1路(东站--西站)");
  Record line = both["buslines"][0];
  EXPECT_EQ(line["busStops"].size(), 6u);
  EXPECT_EQ(line["busStops"][3]["name"], "中心站");
  EXPECT_EQ(line["headway"], 240);
  EXPECT_EQ(line["polyline"].get<std::string>().substr(0, 41), "122.000000,31.000000;122.005000,31.000000");
  EXPECT_EQ(service().buslines("3", "")["buslines"][0]["name"], "3路(中心站--北二站)");
  EXPECT_EQ(service().buslines("9路", "")["count"], 0);
}

// A package whose values are damaged (its schema's NOT NULLs gone too) loads
// what it can read or is refused; it never reads past what it holds.
TEST_F(GeoTest, DamagedValuesInAPackageAreLeftOutOrRefused) {
  struct Case {
    const char* package;
    const char* damage;  // SQL run on a copy of the package
    bool loads;
    std::size_t areasLeftOut = 0;
    std::optional<int> everyStopNode = std::nullopt;
  } cases[] = {
      {"roads", "UPDATE areas SET geometry = NULL WHERE id = (SELECT min(id) FROM areas)", true, 1},
      {"transit", "UPDATE stops SET node = -5", true, 0, -1},
      {"transit", "UPDATE stops SET node = 4294967297", true, 0, -1},
      {"transit", "UPDATE edges SET source = 4294967297 WHERE id = 1", false},
      {"transit", "UPDATE edges SET target = -9223372036854775808 WHERE id = 1", false},
  };
  hesha::test::TempDir dir;
  for (const auto& c : cases) {
    const fs::path original = maps() / (std::string(c.package) + ".citypack");
    const fs::path copy = dir.path() / "damaged.citypack";
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    // The schema's change is seen by the next connection only.
    for (const std::string& sql : {std::string("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                                               "replace(sql, ' NOT NULL', '') WHERE type = 'table';"),
                                   std::string(c.damage)}) {
      sqlite3* db = nullptr;
      sqlite3_open(copy.c_str(), &db);
      EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
      sqlite3_close(db);
    }
    if (!c.loads) {
      EXPECT_THROW(geo::CityPackage{copy}, std::runtime_error) << c.damage;
      continue;
    }
    geo::CityPackage package(copy);
    EXPECT_EQ(package.areas().size() + c.areasLeftOut, geo::CityPackage(original).areas().size()) << c.damage;
    if (c.everyStopNode) {
      ASSERT_FALSE(package.stops().empty()) << c.damage;
      for (const auto& stop : package.stops()) EXPECT_EQ(stop.node, *c.everyStopNode) << c.damage;
    }
  }
}

// The endpoints on a running server: the key, parameters, the catalogue and downloads.
class GeoServerTest : public GeoTest {
 protected:
  void SetUp() override {
    config_ = *platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
    key_ = config_["MapSdk_Formal_Key"];
    // A newer 测试市 and a damaged package beside the two good ones.
    fs::create_directories(own_.path() / "maps");
    for (const char* name : {"roads.citypack", "transit.citypack"})
      fs::copy_file(maps() / name, own_.path() / "maps" / name);
    std::string good = readFile(maps() / "transit.citypack");
    writeFile(own_.path() / "maps" / "damaged.citypack", good.substr(0, good.size() / 2));
    sim_ = std::make_unique<citysim::CitySim>(
        config_, citysim::CitySimOptions{.dataDir = own_.path() / "state", .mapsDir = own_.path() / "maps"});
    ASSERT_TRUE(sim_->start(0));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->port());
  }
  void TearDown() override { sim_->stop(); }

  Record get(const std::string& path, httplib::Params params, bool withKey = true) {
    if (withKey) params.emplace("key", key_);
    auto res = client_->Get(("/geo/" + path).c_str(), params, httplib::Headers{});
    if (!res) return Record{{"http", "no answer"}};
    return Record::parse(res->body, nullptr, false);
  }

  hesha::test::TempDir own_;
  Record config_;
  std::string key_;
  std::unique_ptr<citysim::CitySim> sim_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(GeoServerTest, RefusesWrongKeysAndBadParameters) {
  httplib::Params ok{{"keywords", "加油站"}};
  EXPECT_EQ(get("poi/keyword", ok)["status"], 1);
  EXPECT_EQ(get("poi/keyword", ok, false)["info"], "INVALID_KEY");
  EXPECT_EQ(get("poi/keyword", {{"keywords", "加油站"}, {"key", std::string(key_.size(), 'a')}}, false)["info"],
            "INVALID_KEY");
  EXPECT_EQ(get("poi/keyword", {{"keywords", "加油站"}, {"key", config_["MapSdk_Test_Key"]}}, false)["info"],
            "INVALID_KEY");
  struct Case {
    const char* path;
    httplib::Params params;
  } bad[] = {
      {"poi/keyword", {}},
      {"poi/keyword", {{"keywords", "站"}, {"page", "0"}}},
      {"poi/keyword", {{"keywords", "站"}, {"offset", "1e9"}}},
      {"poi/around", {{"location", "121.0"}}},
      {"poi/around", {{"location", "121,31"}, {"radius", "-5"}}},
      {"regeocode", {{"location", "200,31"}}},
      {"regeocode", {{"location", "nan,31"}}},
      {"busline", {{"keywords", " "}}},
      {"route/driving", {{"origin", "121,31"}}},
      {"route/transit", {{"origin", "121,31"}, {"destination", "121.03,31"}, {"time", "25:00"}}},
      {"route/transit", {{"origin", "121,31"}, {"destination", "121.03,31"}, {"time", "1a:3b"}}},
      {"route/driving", {{"origin", "121,31"}, {"destination", "121.03,31"}, {"strategy", "5"}}},
      {"poi/keyword", {{"keywords", std::string(1, '\0')}}},
      {"poi/around", {{"location", "121,31"}, {"keywords", std::string("站\0", 4)}}},
      {"traffic", {{"rectangle", "121,31;120,30"}}},
      {"traffic", {{"rectangle", "120,30;121,31"}}},
  };
  for (const auto& c : bad) {
    Record r = get(c.path, c.params);
    EXPECT_EQ(r["status"], 0) << c.path;
    EXPECT_EQ(r["info"], "INVALID_PARAMS") << c.path << " " << r.dump();
  }
  // A refusal names what is wrong in terms of what is accepted.
  EXPECT_EQ(get("route/driving", {{"origin", "121,31"}, {"destination", "121.03,31"}, {"strategy", "3"}})["message"],
            "strategy must be 0 (fastest), 1 (cheapest) or 2 (shortest)");
  Record route = get("route/driving", {{"origin", "121,31"}, {"destination", "121.03,31"}, {"strategy", "2"}});
  EXPECT_EQ(route["route"]["paths"][0]["steps"][0]["road"], "南路");
  Record traffic = get("traffic", {{"rectangle", "120.99,30.98;121.04,31.02"}, {"level", "3"}});
  ASSERT_EQ(traffic["status"], 1);
  ASSERT_FALSE(traffic["roads"].empty());
  for (const auto& road : traffic["roads"]) {
    EXPECT_TRUE(road["class"] == "primary" || road["class"] == "motorway") << road.dump();
    EXPECT_GE(road["status"].get<int>(), 1);
    EXPECT_LE(road["status"].get<int>(), 4);
  }
}

TEST_F(GeoServerTest, CatalogueAndRangedDownloadsWithAChecksum) {
  Record catalogue = get("offline/catalogue", {});
  ASSERT_EQ(catalogue["provinces"].size(), 1u) << catalogue.dump();
  Record cities = catalogue["provinces"][0]["cities"];
  ASSERT_EQ(cities.size(), 2u) << "the damaged package is not offered";
  EXPECT_EQ(catalogue["provinces"][0]["name"], "测试省");
  EXPECT_EQ(cities[0]["name"], "测试市");
  EXPECT_EQ(cities[0]["version"], 3);
  EXPECT_EQ(cities[1]["version"], 1);

  std::string file = readFile(maps() / "roads.citypack");
  EXPECT_EQ(cities[0]["size"], file.size());
  EXPECT_EQ(cities[0]["sha256"], platform::crypto::sha256Hex(file));

  auto whole = client_->Get(("/geo/offline/package?code=ceshi&key=" + key_).c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, file);
  EXPECT_EQ(whole->get_header_value("X-Checksum-SHA256"), platform::crypto::sha256Hex(file));

  // Resuming: the rest from a byte offset, and a middle piece.
  auto rest =
      client_->Get(("/geo/offline/package?code=ceshi&key=" + key_).c_str(), httplib::Headers{{"Range", "bytes=1000-"}});
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->status, 206);
  EXPECT_EQ(rest->body, file.substr(1000));
  auto piece =
      client_->Get(("/geo/offline/package?code=ceshi&key=" + key_).c_str(), httplib::Headers{{"Range", "bytes=10-19"}});
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->status, 206);
  EXPECT_EQ(piece->body, file.substr(10, 10));
  auto beyond = client_->Get(("/geo/offline/package?code=ceshi&key=" + key_).c_str(),
                             httplib::Headers{{"Range", fmt::format("bytes={}-", file.size() + 10)}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);

  EXPECT_EQ(get("offline/package", {{"code", "damaged"}})["info"], "NOT_FOUND");
  EXPECT_EQ(get("offline/package", {{"code", "../roads"}})["info"], "NOT_FOUND");
  auto noKey = client_->Get("/geo/offline/package?code=ceshi");
  ASSERT_TRUE(noKey);
  EXPECT_EQ(Record::parse(noKey->body, nullptr, false)["info"], "INVALID_KEY");
}

// A refusal is never taken for the file: it comes whole, as JSON with an
// error status, whatever Range the download asks; only the package itself
// answers Range, and an If-Range naming another version gets the whole file.
TEST_F(GeoServerTest, PackageRefusalsComeWholeWithAnErrorStatusWhateverTheRange) {
  struct Case {
    std::string query;
    int status;
    const char* info;
  } cases[] = {
      {"code=ceshi&key=" + std::string(key_.size(), 'a'), 403, "INVALID_KEY"},
      {"code=ceshi", 403, "INVALID_KEY"},
      {"key=" + key_, 400, "INVALID_PARAMS"},
      {"code=&key=" + key_, 400, "INVALID_PARAMS"},
      {"code=damaged&key=" + key_, 404, "NOT_FOUND"},  // withdrawn: no longer whole, so no longer offered
      {"code=gone&key=" + key_, 404, "NOT_FOUND"},
  };
  for (const auto& c : cases) {
    for (const char* range : {"", "bytes=1000-", "bytes=99999999-"}) {
      SCOPED_TRACE(c.query + " " + range);
      httplib::Headers headers;
      if (*range) headers.emplace("Range", range);
      auto reply = client_->Get(("/geo/offline/package?" + c.query).c_str(), headers);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, c.status);
      EXPECT_EQ(reply->get_header_value("Content-Range"), "");
      Record body = Record::parse(reply->body, nullptr, false);
      EXPECT_EQ(body["status"], 0) << reply->body;
      EXPECT_EQ(body["info"], c.info);
      EXPECT_FALSE(platform::base::textOf(body, "message").empty());
    }
  }

  const std::string file = readFile(maps() / "roads.citypack");
  const std::string path = "/geo/offline/package?code=ceshi&key=" + key_;
  const std::string etag = "\"" + platform::crypto::sha256Hex(file) + "\"";
  auto whole = client_->Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(whole->get_header_value("ETag"), etag);
  struct Ask {
    httplib::Headers headers;
    int status;
    std::string body;
  } asks[] = {
      {{{"Range", "bytes=x-"}}, 200, file},
      {{{"Range", "bytes=1000-"}, {"If-Range", etag}}, 206, file.substr(1000)},
      {{{"Range", "bytes=1000-"}, {"If-Range", "\"" + std::string(64, '0') + "\""}}, 200, file},
  };
  for (const auto& a : asks) {
    auto reply = client_->Get(path.c_str(), a.headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, a.status);
    EXPECT_TRUE(reply->body == a.body) << reply->body.size() << " bytes";
  }
}

TEST(CityPackTest, DamagedInputLeavesNothingBehind) {
  hesha::test::TempDir dir;
  std::string osm = hesha::test::geo::kRoadsOsm;
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {
      {"truncated", osm.substr(0, osm.size() / 2)},
      {"not xml", "PK\x03\x04 garbage"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    writeFile(dir.path() / "bad.osm", c.text);
    try {
      citypack::buildPackage(dir.path() / "bad.osm", dir.path() / "bad.citypack", {"bad", "坏市", "坏省", 1});
      ADD_FAILURE() << c.label << " built";
    } catch (const citypack::BuildError& e) {
      EXPECT_NE(std::string(e.what()).find("bad.osm"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "bad.citypack")) << c.label;
    EXPECT_FALSE(fs::exists(dir.path() / "bad.citypack.tmp")) << c.label;
  }
  EXPECT_THROW(citypack::buildPackage(dir.path() / "missing.osm", dir.path() / "x.citypack", {"x", "x", "x", 1}),
               citypack::BuildError);
  // An output folder that does not exist: refused, and (under the leak checker) nothing held on to.
  writeFile(dir.path() / "roads.osm", osm);
  try {
    citypack::buildPackage(dir.path() / "roads.osm", dir.path() / "absent" / "roads.citypack", {"x", "x", "x", 1});
    ADD_FAILURE() << "built into a missing folder";
  } catch (const citypack::BuildError& e) {
    EXPECT_NE(std::string(e.what()).find("absent"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(CityPackTest, RealStyleExportBuilds) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "real.osm", hesha::test::geo::kRealStyleOsm);
  auto stats =
      citypack::buildPackage(dir.path() / "real.osm", dir.path() / "real.citypack", {"real", "样例市", "样例省", 1});
  fs::path p = dir.path() / "real.citypack";
  EXPECT_EQ(stats.lines, 1);
  EXPECT_EQ(scalar(p, "SELECT name || '|' || ref FROM lines"), "K7路(人民广场--火车东站)|K7路");
  EXPECT_EQ(scalar(p,
                   "SELECT group_concat(name, ',') FROM (SELECT s.name FROM line_stops l JOIN stops s ON s.id = l.stop "
                   "ORDER BY l.seq)"),
            "人民广场,火车东站");
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM stops WHERE node IS NULL"), "0");
  // The park: an outer ring of two ways with a hole.
  EXPECT_EQ(
      scalar(p, "SELECT count(*) FROM features WHERE kind = 'park' AND name = '人民公园' AND geometry LIKE '%|%'"),
      "1");
  EXPECT_EQ(scalar(p, "SELECT name FROM places WHERE uid = 'n2147483714'"), "老百姓大药房");
  EXPECT_EQ(scalar(p, "SELECT address FROM places WHERE uid = 'n2147483714'"), "样例市解放路8号");
  // A road cut at the export's edge keeps the nodes it has; oneway=-1 runs against the way.
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM edges WHERE name = '解放路'"), "2");
  EXPECT_EQ(scalar(p, "SELECT car_forward || car_backward FROM edges WHERE name = '站前路'"), "01");
}

// Route relations often list their stops with an empty role: a node tagged
// as a stop position or a platform (a bus_stop counts as one) is a stop
// whatever its role, and so is any other node listed.
TEST(CityPackTest, RouteMembersWithoutRolesAreStops) {
  const std::string osm = hesha::test::geo::kRealStyleOsm;
  auto replaced = [&](std::vector<std::pair<std::string, std::string>> edits) {
    std::string out = osm;
    for (const auto& [from, to] : edits)
      for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
    return out;
  };
  const std::string stop = R"(role="stop")", stopExit = R"(role="stop_exit_only")", platform = R"(role="platform")",
                    platformExit = R"(role="platform_exit_only")", none = R"(role="")";
  struct Case {
    const char* label;
    std::string osm;
    const char* stops = "人民广场,火车东站";
  } cases[] = {
      {"no roles at all", replaced({{stop, none}, {stopExit, none}, {platform, none}, {platformExit, none}})},
      {"platforms without roles, no stop positions",
       replaced({{R"(<member type="node" ref="2147483702" role="stop"/>)", ""},
                 {R"(<member type="node" ref="2147483703" role="stop_exit_only"/>)", ""},
                 {platform, none},
                 {platformExit, none}})},
      // The untagged node, 1 km on, is a stop of its own, named by its street: the line's to
      // names a stop it calls at already.
      {"an untagged node without a role among them",
       replaced({{stop, none},
                 {stopExit, none},
                 {R"(<member type="way" ref="30000001" role=""/>)",
                  R"(<member type="node" ref="2147483701" role=""/><member type="way" ref="30000001" role=""/>)"}}),
       "人民广场,火车东站,解放路"},
  };
  for (const auto& c : cases) {
    hesha::test::TempDir dir;
    writeFile(dir.path() / "real.osm", c.osm);
    auto stats =
        citypack::buildPackage(dir.path() / "real.osm", dir.path() / "real.citypack", {"real", "样例市", "样例省", 1});
    fs::path p = dir.path() / "real.citypack";
    EXPECT_EQ(stats.lines, 1) << c.label;
    EXPECT_EQ(scalar(p,
                     "SELECT group_concat(name, ',') FROM (SELECT s.name FROM line_stops l JOIN stops s ON s.id = "
                     "l.stop ORDER BY l.seq)"),
              c.stops)
        << c.label;
  }
}

// A line keeps each of its stops once, in order, whether its relation names
// a stop by its stop position, its platform (a node or a way), both, a mix of
// them or members without roles; a platform and its position are one stop.
TEST(CityPackTest, EveryFormOfStopMemberGivesTheSameStops) {
  struct Case {
    const char* label;
    std::string osm;
  } cases[] = {
      {"platforms named as their positions", hesha::test::geo::kStopFormsOsm},
      {"a platform named apart from its position",
       std::regex_replace(hesha::test::geo::kStopFormsOsm, std::regex(R"((id="14"[^\n]*v=")四站)"), "$1四站北侧")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    hesha::test::TempDir dir;
    writeFile(dir.path() / "forms.osm", c.osm);
    auto stats =
        citypack::buildPackage(dir.path() / "forms.osm", dir.path() / "forms.citypack", {"liu", "六站市", "测试省", 1});
    fs::path p = dir.path() / "forms.citypack";
    EXPECT_EQ(stats.lines, 5);
    for (const char* line : {"r501", "r502", "r503", "r504", "r505"})
      EXPECT_EQ(scalar(p, fmt::format("SELECT group_concat(name, ',') FROM (SELECT s.name FROM line_stops ls JOIN "
                                      "lines l ON l.id = ls.line JOIN stops s ON s.id = ls.stop WHERE l.uid = '{}' "
                                      "ORDER BY ls.seq)",
                                      line)),
                "一站,二站,三站,四站,五站,六站")
          << line;
    // One stop each, at its position on the street.
    EXPECT_EQ(scalar(p, "SELECT count(*) || ' ' || count(DISTINCT name) FROM stops"), "6 6");
    EXPECT_EQ(scalar(p, "SELECT count(*) FROM stops WHERE lat <> 32.0 OR node IS NULL"), "0");
  }
}

// Every node a route relation lists with an empty, stop or platform role is a
// stop, whatever its tags: an untagged node on the road is a stop position
// (named by its platform beside it), a bus station off it a platform. A line
// calling at a stop twice keeps both calls, and a rider may ride to the
// second.
TEST(CityPackTest, EveryListedNodeIsAStopAndEveryCallIsKept) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "calls.osm", hesha::test::geo::kCallsOsm);
  fs::create_directories(dir.path() / "maps");
  const fs::path p = dir.path() / "maps" / "calls.citypack";
  citypack::buildPackage(dir.path() / "calls.osm", p, {"huicheng", "回程市", "测试省", 1});
  struct Case {
    const char* line;
    const char* calls;
  } cases[] = {
      {"r601", "n1 西站,n2 二站,n3 三站,n4 四站,n20 东客运站"},
      {"r602", "n2 二站,n3 三站,n31 北站,n3 三站,n4 四站"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scalar(p, fmt::format("SELECT group_concat(uid || ' ' || name, ',') FROM (SELECT s.uid, s.name FROM "
                                    "line_stops ls JOIN lines l ON l.id = ls.line JOIN stops s ON s.id = ls.stop "
                                    "WHERE l.uid = '{}' ORDER BY ls.seq)",
                                    c.line)),
              c.calls)
        << c.line;
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM stops WHERE node IS NULL"), "0");

  geo::GeoService service(dir.path() / "maps", 1, [] { return std::int64_t{1700000000}; });
  const Record line = service.buslines("2路", "回程市")["buslines"][0];
  std::vector<std::string> names;
  for (const auto& stop : line["busStops"]) names.push_back(stop["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"二站", "三站", "北站", "三站", "四站"}));
  // From beside 北站 to beside 三站, 2.1 km back down 北街: 2路's second call there.
  Record plans = service.transit({{124.0203, 33.0195}, {124.0203, 33.0005}, 0, "回程市", 720})["route"]["transits"];
  ASSERT_FALSE(plans.empty());
  const Record& buslines = plans[0]["segments"][0]["buslines"];
  ASSERT_FALSE(buslines.empty()) << plans[0];
  EXPECT_EQ(buslines[0]["name"], "2路(二站--四站)");
  EXPECT_EQ(buslines[0]["departureStop"]["name"], "北站");
  EXPECT_EQ(buslines[0]["arrivalStop"]["name"], "三站");
  // From 三站 to 四站 both lines take a rider, 2路 from its second call there, not round 北街.
  plans = service.transit({{124.0203, 33.0003}, {124.0303, 33.0003}, 0, "回程市", 720})["route"]["transits"];
  ASSERT_FALSE(plans.empty());
  std::set<std::string> rides;
  for (const auto& ride : plans[0]["segments"][0]["buslines"])
    rides.insert(fmt::format("{} {}-{} via {}", ride["name"].get<std::string>(),
                             ride["departureStop"]["name"].get<std::string>(),
                             ride["arrivalStop"]["name"].get<std::string>(), ride["viaNum"].get<int>()));
  EXPECT_EQ(rides, (std::set<std::string>{"1路(西站--东客运站) 三站-四站 via 0", "2路(二站--四站) 三站-四站 via 0"}));
}

// A stop without a name of its own or of its platform takes one a rider can
// read: the nearest named stop or platform of its line or station close by,
// a terminus its line's from or to, else the street, else its line's call.
TEST(CityPackTest, EveryStopHasANameARiderCanRead) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "nameless.osm", hesha::test::geo::kNamelessStopsOsm);
  const fs::path p = dir.path() / "nameless.citypack";
  citypack::buildPackage(dir.path() / "nameless.osm", p, {"wuming", "无名站市", "测试省", 1});
  struct Case {
    const char* stop;
    const char* name;
    const char* why;
  } cases[] = {
      {"n1", "一号公交总站", "a bus station 70 m away, before the line's from"},
      {"n2", "二号站", "the platform of the line's other direction, 30 m away"},
      {"n3", "东西街", "another line's stop 27 m away is not this line's: the street"},
      {"n4", "西湖站", "the last call: the line's to; the station 300 m away is too far"},
      {"n5", "2路第2站", "nothing named within reach"},
      {"n6", "三号枢纽站", "a bus station drawn as an area, 55 m away"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scalar(p, fmt::format("SELECT name FROM stops WHERE uid = '{}'", c.stop)), c.name) << c.why;
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM stops WHERE name = ''"), "0");
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM lines WHERE origin = '' OR terminal = '' OR name LIKE '%(--%'"), "0");
}

// What the builder reads from tags: the specific access tag wins over the
// general one, and addresses are written as their script writes them.
TEST(CityPackTest, AccessAndAddressesFollowTheTags) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "latin.osm", hesha::test::geo::kLatinOsm);
  citypack::buildPackage(dir.path() / "latin.osm", dir.path() / "latin.citypack",
                         {"villeneuve", "Villeneuve", "Canton de Vaud", 1});
  fs::path p = dir.path() / "latin.citypack";
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      // car_forward, car_backward, foot of each way's edges; "" when the way is not routable.
      {"SELECT group_concat(DISTINCT car_forward || car_backward || foot) FROM edges WHERE name = 'Chemin Privé'",
       "001"},
      {"SELECT group_concat(DISTINCT car_forward || car_backward || foot) FROM edges WHERE name = 'Allée du Parc'",
       "110"},
      {"SELECT group_concat(DISTINCT car_forward || car_backward || foot) FROM edges WHERE name = 'Sentier'", "001"},
      {"SELECT group_concat(DISTINCT car_forward || car_backward || foot) FROM edges WHERE name = 'Rue Basse'", "001"},
      {"SELECT count(*) FROM edges WHERE name IN ('Voie Fermée', 'Rue Longue')", "0"},
      // Parts joined by spaces, the number as tagged; CJK addresses as before (RealStyleExportBuilds).
      {"SELECT address FROM places WHERE name = 'Hôtel du Lac'", "Villeneuve Rue Haute 12"},
      {"SELECT address FROM places WHERE name = 'Café Zoé'", "Rue Haute 3b"},
      {"SELECT housenumber FROM places WHERE name = 'Café Zoé'", "3b"},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar(p, c.sql), c.expected) << c.sql;
}

TEST(CityGenTest, SameBytesEveryTimeAndTheSeedKeepsTheMap) {
  auto a = citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1));
  EXPECT_EQ(a, citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1)));
  auto b = citydata::generateCity(citydata::CityCode::Hesha, 2);
  auto one = citydata::generateCity(citydata::CityCode::Hesha, 1);
  ASSERT_EQ(one.nodes.size(), b.nodes.size());
  for (std::size_t i = 0; i < one.nodes.size(); ++i) {
    EXPECT_EQ(one.nodes[i].lon, b.nodes[i].lon);
    EXPECT_EQ(one.nodes[i].lat, b.nodes[i].lat);
  }
  EXPECT_NE(a, citydata::toOsmXml(b)) << "the seed changes figures";
}

// The generated 禾沙 built into a package: what the later screens rely on.
TEST(CityGenTest, HeshaPackageServesTheScreens) {
  hesha::test::TempDir dir;
  writeFile(dir.path() / "hesha.osm", citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1)));
  fs::create_directories(dir.path() / "maps");
  fs::path p = dir.path() / "maps" / "hesha.citypack";
  citypack::buildPackage(dir.path() / "hesha.osm", p, {"hesha", "禾沙市", "禾江省", 1});

  EXPECT_GE(std::stoi(scalar(p, "SELECT count(*) FROM places")), 2000);
  EXPECT_GE(std::stoi(scalar(p, "SELECT count(DISTINCT ref) FROM lines")), 14);
  EXPECT_GE(std::stoi(scalar(p, "SELECT count(*) FROM stops")), 150);
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM lines WHERE ref = '5路'"), "1") << "5路 runs one way";
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM lines WHERE ref = '12路' AND name = '12路(火车站--大学城)'"), "1");
  // Every stop on the road graph.
  EXPECT_EQ(scalar(p, "SELECT count(*) FROM stops WHERE node IS NULL"), "0");
  EXPECT_EQ(
      scalar(p,
             "SELECT max(abs(s.lon - n.lon) + abs(s.lat - n.lat)) < 1e-6 FROM stops s JOIN nodes n ON n.id = s.node"),
      "1");
  // 12路 and 5路 share 市政府.
  for (const char* ref : {"12路", "5路"})
    EXPECT_EQ(
        scalar(p, fmt::format(
                      "SELECT count(*) FROM line_stops l JOIN lines n ON n.id = l.line JOIN stops s ON s.id = l.stop "
                      "WHERE n.ref = '{}' AND s.name = '市政府'",
                      ref)),
        std::string(ref) == "5路" ? "1" : "2");
  // The favourites' stops at their numbers (direction 1 the line's own name, 2 the reverse).
  struct Favourite {
    const char* line;
    const char* stop;
    int strank;
    int flag;
  } favourites[] = {
      {"K101路(市民中心--禾沙火车站)", "市民中心", 1, 1}, {"K101路(市民中心--禾沙火车站)", "解放路口", 5, 1},
      {"K101路(市民中心--禾沙火车站)", "站前路", 9, 2},   {"K15路(体育馆--湖滨)", "湖滨", 8, 2},
      {"B2路(文三路--武林广场)", "武林广场", 7, 2},       {"K28路(中山路--石桥路)", "石桥路", 11, 1},
      {"K28路(中山路--石桥路)", "中山路", 2, 2}};
  for (const auto& f : favourites) {
    std::string name = f.line;
    if (f.flag == 2) {
      auto open = name.find('('), dash = name.find("--");
      name = name.substr(0, open + 1) + name.substr(dash + 2, name.size() - dash - 3) + "--" +
             name.substr(open + 1, dash - open - 1) + ")";
    }
    EXPECT_EQ(
        scalar(p, fmt::format(
                      "SELECT s.name FROM line_stops l JOIN lines n ON n.id = l.line JOIN stops s ON s.id = l.stop "
                      "WHERE n.name = '{}' AND l.seq = {}",
                      name, f.strank)),
        f.stop)
        << name;
  }
  // Every keyword the screens send finds places.
  geo::GeoService service(dir.path() / "maps", 1, [] { return std::int64_t{1700000000}; });
  for (const char* keyword : {"站", "停车", "加油站", "汽车维修", "驾校", "4S", "银行", "一卡通", "监测点", "公交公司"})
    EXPECT_GT(service.pois({keyword, "禾沙市", {}, 3000, 1, 20})["count"].get<int>(), 0) << keyword;
  // A place's very name ranks first, then names that begin with it, then names that hold it.
  Record station = service.pois({"禾沙火车站", "禾沙市", {}, 3000, 1, 20})["pois"];
  ASSERT_GE(station.size(), 2u);
  EXPECT_EQ(station[0]["name"], "禾沙火车站");
  bool begins = true;
  for (const auto& poi : station) {
    const std::string name = poi["name"];
    if (!name.starts_with("禾沙火车站")) begins = false;
    EXPECT_TRUE(begins || !name.starts_with("禾沙火车站")) << name << " after a name that does not begin so";
  }
  // The map-cloud points are among the places, where the table search puts them.
  EXPECT_EQ(scalar(p, "SELECT name FROM places WHERE uid = 'E001'"), "市民中心停车场");
  // A plan across the city.
  Record plan = service.transit({{120.115, 30.229}, {120.205, 30.314}, 0, "禾沙市", 600})["route"]["transits"];
  EXPECT_FALSE(plan.empty());
}

}  // namespace
