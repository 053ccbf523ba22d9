// Routes as a rider and a driver take them, on 禾沙 and on a larger city
// grown from it: every route meets the places asked for, and every transit
// plan adds up, beats walking there in time or in walking, never rides a
// line back, and is found at any hour.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "server/citydata/city.h"
#include "server/geo/geo_service.h"
#include "server/methods.h"
#include "tests/support/test_env.h"
#include "tools/citypack/citypack.h"

using platform::base::Record;
namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

// Monday 2026-12-14 08:20 and 23:50, city time.
constexpr std::int64_t kMorning = 1797206400 + 20 * 60, kNight = 1797206400 + (15 * 60 + 50) * 60;

std::vector<geo::LonLat> pointsOf(const Record& path) {
  std::vector<geo::LonLat> points;
  for (const auto& step : path["steps"])
    for (auto p : geo::parsePolyline(step["polyline"].get<std::string>()))
      if (points.empty() || geo::metres(points.back(), p) > 0) points.push_back(p);
  return points;
}

geo::LonLat pointOf(const Record& point) { return {point["longitude"], point["latitude"]}; }

double lengthOf(const std::vector<geo::LonLat>& points) {
  double metres = 0;
  for (std::size_t i = 1; i < points.size(); ++i) metres += geo::metres(points[i - 1], points[i]);
  return metres;
}

std::string shortName(const Record& line) {
  std::string name = line["name"];
  return name.substr(0, name.find('('));
}

// The sample city's packages on a clock the test sets.
class HeshaRouteTest : public ::testing::Test {
 protected:
  static geo::LonLat placeNamed(const geo::GeoService& service, const char* name) {
    Record pois = service.pois({name, "禾沙市", {}, 3000, 1, 20})["pois"];
    for (const auto& poi : pois)
      if (poi["name"] == name) return {poi["location"]["longitude"], poi["location"]["latitude"]};
    ADD_FAILURE() << "no place named " << name;
    return {};
  }
  std::atomic<std::int64_t> now_{kMorning};
  geo::GeoService service_{citysim::defaultMapsDir(), 1, [this] { return now_.load(); }};
};

// Places that lie inside blocks, off the streets: every walk and drive between
// them starts and ends at them, and its length counts the way to the street.
TEST_F(HeshaRouteTest, RoutesMeetTheAskedPlaces) {
  const char* names[] = {"市民中心停车场", "市民中心自行车站", "一卡通服务网点(市民中心)",
                         "禾沙火车站",     "禾沙火车站停车场", "湖滨自行车站"};
  std::vector<geo::LonLat> places;
  for (const char* name : names) places.push_back(placeNamed(service_, name));
  int routes = 0;
  for (std::size_t a = 0; a < places.size(); ++a)
    for (std::size_t b = 0; b < places.size(); ++b) {
      if (a == b) continue;
      for (bool walking : {true, false}) {
        const std::string label = fmt::format("{} to {} {}", names[a], names[b], walking ? "on foot" : "by car");
        const geo::RouteQuery q{places[a], places[b], 0, "禾沙市", -1};
        Record paths = (walking ? service_.walking(q) : service_.driving(q))["route"]["paths"];
        ASSERT_FALSE(paths.empty()) << label;
        for (const auto& path : paths) {
          const auto points = pointsOf(path);
          ASSERT_GE(points.size(), 2u) << label;
          EXPECT_LT(geo::metres(points.front(), places[a]), 1) << label;
          EXPECT_LT(geo::metres(points.back(), places[b]), 1) << label;
          // The steps' rounding, a metre each, and the graph's lengths against the points'.
          EXPECT_NEAR(path["distance"].get<double>(), lengthOf(points), 1 + 0.002 * lengthOf(points)) << label;
          ++routes;
        }
      }
    }
  EXPECT_GT(routes, 60);
}

// The properties of every transit plan of one answer.
void expectHonestPlans(const Record& route, const Record& direct, int strategy, const std::string& label) {
  const long directMetres = direct["distance"], directSeconds = direct["duration"];
  long previous = 0;
  for (const auto& plan : route["transits"]) {
    double legs = 0;
    long walked = 0;
    std::vector<std::string> ridden;
    std::string text;
    for (const auto& segment : plan["segments"]) {
      if (segment.contains("walking")) {
        // A walk's line meets its ends, the first the route's origin, the last its destination.
        const Record& walk = segment["walking"];
        const auto points = pointsOf(walk);
        ASSERT_GE(points.size(), 2u) << label;
        EXPECT_LT(geo::metres(points.front(), pointOf(walk["origin"])), 1) << label;
        EXPECT_LT(geo::metres(points.back(), pointOf(walk["destination"])), 1) << label;
        if (&segment == &plan["segments"].front()) {
          EXPECT_LT(geo::metres(points.front(), pointOf(route["origin"])), 1) << label;
        }
        if (&segment == &plan["segments"].back() && segment["buslines"].empty()) {
          EXPECT_LT(geo::metres(points.back(), pointOf(route["destination"])), 1) << label;
        }
        legs += segment["walking"]["duration"].get<double>();
        walked += segment["walking"]["distance"].get<long>();
        text += fmt::format("walk {} m, ", segment["walking"]["distance"].get<long>());
      }
      if (segment["buslines"].empty()) continue;
      const Record& line = segment["buslines"][0];
      legs += line["duration"].get<double>() + line["headway"].get<double>() / 2;
      ridden.push_back(shortName(line));
      text += fmt::format("{} {} stops, ", ridden.back(), line["viaNum"].get<int>() + 1);
    }
    const std::string what = fmt::format("{} (strategy {}): {}", label, strategy, text);
    const long duration = plan["duration"];
    EXPECT_GE(static_cast<double>(duration), legs) << what;
    EXPECT_LE(static_cast<double>(duration), legs + 1) << what;
    EXPECT_EQ(plan["walkingDistance"], walked) << what;
    EXPECT_FALSE(walked > directMetres && duration > directSeconds)
        << what << "walks further than the direct " << directMetres << " m and arrives later";
    for (std::size_t i = 1; i < ridden.size(); ++i) EXPECT_NE(ridden[i - 1], ridden[i]) << what << "rides back";
    if (strategy == 0) {
      EXPECT_GE(duration, previous) << what << "ranked quickest first";
    }
    previous = duration;
  }
}

struct Pair {
  const char* label;
  geo::LonLat from, to;
};

// The same pairs in the morning and at night: plans both times, and each of them honest.
void expectPlansAtAnyHour(const geo::GeoService& service, std::atomic<std::int64_t>& now,
                          const std::vector<Pair>& pairs) {
  for (const auto& pair : pairs) {
    Record direct = service.walking({pair.from, pair.to, 0, "禾沙市", -1})["route"]["paths"][0];
    for (std::int64_t at : {kMorning, kNight}) {
      now = at;
      for (int strategy : {0, 2, 3}) {
        const std::string label = fmt::format("{} at {}", pair.label, at == kMorning ? "08:20" : "23:50");
        Record route = service.transit({pair.from, pair.to, strategy, "禾沙市", -1})["route"];
        EXPECT_FALSE(route["transits"].empty()) << label;
        EXPECT_EQ(route["time"], at == kMorning ? "08:20" : "06:00") << label;
        expectHonestPlans(route, direct, strategy, label);
      }
    }
  }
}

TEST_F(HeshaRouteTest, TransitPlansAreHonestAtAnyHour) {
  const auto station = placeNamed(service_, "禾沙火车站"), stationParking = placeNamed(service_, "禾沙火车站停车场");
  const std::vector<Pair> pairs = {
      {"station to its car park", station, stationParking},
      {"home to office", {120.1025, 30.2415}, {120.1800, 30.2890}},
      {"office to home", {120.1800, 30.2890}, {120.1025, 30.2415}},
      {"across the city", {120.115, 30.229}, {120.205, 30.314}},
      {"centre to the station", placeNamed(service_, "市民中心停车场"), station},
      {"lake to the park", placeNamed(service_, "湖滨自行车站"), placeNamed(service_, "中山公园自行车站")},
      {"west to the north-east", placeNamed(service_, "文三路公共停车场"), placeNamed(service_, "禾沙丰田4S店")},
      {"stadium to the south", placeNamed(service_, "体育馆停车场"), placeNamed(service_, "机动车尾气监测点")},
      // Near enough to walk: a ride there walks further and arrives later.
      {"lake station to the lake car park", placeNamed(service_, "湖滨自行车站"),
       placeNamed(service_, "湖滨商场停车场")},
      {"stadium to the repair centre", placeNamed(service_, "体育馆停车场"), placeNamed(service_, "禾沙汽车维修中心")},
      {"centre to the garage", placeNamed(service_, "市民中心停车场"), placeNamed(service_, "中山路地下停车库")},
  };
  expectPlansAtAnyHour(service_, now_, pairs);
  // A few hundred metres apart, walking there is the quickest plan.
  now_ = kMorning;
  Record walk = service_.walking({station, stationParking, 0, "禾沙市", -1})["route"]["paths"][0];
  Record plan = service_.transit({station, stationParking, 0, "禾沙市", -1})["route"]["transits"][0];
  ASSERT_EQ(plan["segments"].size(), 1u);
  EXPECT_TRUE(plan["segments"][0]["buslines"].empty());
  EXPECT_EQ(plan["changes"], 0);
  EXPECT_EQ(plan["walkingDistance"], walk["distance"]);
  EXPECT_EQ(plan["duration"], walk["duration"]);
}

// 禾沙 grown to a few thousand graph nodes: its lines and pairs reaching into the new streets.
TEST(GrownCityRouteTest, TransitPlansAreHonestAtAnyHour) {
  hesha::test::TempDir dir;
  {
    std::ofstream osm(dir.path() / "grown.osm", std::ios::binary);
    osm << citydata::toOsmXml(citydata::generateCity(citydata::CityCode::Hesha, 1, 4000));
  }
  fs::create_directories(dir.path() / "maps");
  auto stats = citypack::buildPackage(dir.path() / "grown.osm", dir.path() / "maps" / "grown.citypack",
                                      {"grown", "禾沙市", "禾江省", 1});
  ASSERT_GE(stats.nodes, 4000);
  std::atomic<std::int64_t> now{kMorning};
  geo::GeoService service(dir.path() / "maps", 1, [&now] { return now.load(); });
  const std::vector<Pair> pairs = {
      {"home to office", {120.1025, 30.2415}, {120.1800, 30.2890}},
      {"across the city", {120.115, 30.229}, {120.205, 30.314}},
      {"into the new east", {120.1600, 30.2700}, {120.2350, 30.2800}},
      {"from the new north", {120.1500, 30.3350}, {120.1200, 30.2400}},
      {"along the old east edge", {120.2200, 30.2200}, {120.2200, 30.3200}},
  };
  expectPlansAtAnyHour(service, now, pairs);
}

// 往返市: 往返路 runs east from 西站 (124.000) by 甲站 (124.020), 乙站,
// 丙站 and 丁站, 0.005 degrees apart. Its line is numbered "6" eastbound,
// every 2 minutes, and "C.A.M. 6" westbound, every 10 minutes, calling at
// every stop but 乙站. A path 300 m north bounds the map.
const std::string kReturnOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="33.0" lon="124.000"><tag k="public_transport" v="stop_position"/><tag k="name" v="西站"/></node>
  <node id="2" lat="33.0" lon="124.010"/>
  <node id="3" lat="33.0" lon="124.020"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="4" lat="33.0" lon="124.025"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="5" lat="33.0" lon="124.030"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="6" lat="33.0" lon="124.035"><tag k="public_transport" v="stop_position"/><tag k="name" v="丁站"/></node>
  <node id="7" lat="33.003" lon="124.000"/>
  <node id="8" lat="33.003" lon="124.035"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><tag k="highway" v="primary"/><tag k="name" v="往返路"/></way>
  <way id="102"><nd ref="7"/><nd ref="8"/><tag k="highway" v="footway"/><tag k="name" v="北坡道"/></way>
  <relation id="201"><member type="node" ref="1" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="6" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="6"/><tag k="interval" v="2"/></relation>
  <relation id="202"><member type="node" ref="6" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="1" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="C.A.M. 6"/><tag k="interval" v="10"/></relation>
</osm>
)osm";

const geo::LonLat kBesideB{124.025, 33.0003}, kWest{124.0, 33.0003};

// 往返市's package in a folder of its own, its lines with the given hours ("" the builder's default).
class ReturnLineTest : public ::testing::Test {
 protected:
  void build(const std::string& hours) {
    std::string osm = kReturnOsm;
    const std::string tag = fmt::format(R"(<tag k="opening_hours" v="{}"/>)", hours);
    for (auto at = osm.find("<tag k=\"interval\""); !hours.empty() && at != std::string::npos;
         at = osm.find("<tag k=\"interval\"", at + tag.size() + 1))
      osm.insert(at, tag);
    std::ofstream(dir_.path() / "return.osm", std::ios::binary) << osm;
    fs::create_directories(dir_.path() / "maps");
    citypack::buildPackage(dir_.path() / "return.osm", dir_.path() / "maps" / "return.citypack",
                           {"wangfan", "往返市", "测试省", 1});
    service_ = std::make_unique<geo::GeoService>(dir_.path() / "maps", 1, [] { return kMorning; });
  }
  hesha::test::TempDir dir_;
  std::unique_ptr<geo::GeoService> service_;
};

// From beside 乙站 to 西站 the quickest way would ride "6" one stop east to
// board "C.A.M. 6" back west past the start: the same line, ridden back.
TEST_F(ReturnLineTest, ALineIsNotRiddenBackUnderItsOtherNumber) {
  build("");
  for (int strategy : {0, 2, 3}) {
    Record transits = service_->transit({kBesideB, kWest, strategy, "", -1})["route"]["transits"];
    ASSERT_FALSE(transits.empty()) << strategy;
    for (const auto& plan : transits) {
      std::vector<std::string> ridden;
      for (const auto& segment : plan["segments"])
        if (!segment["buslines"].empty()) ridden.push_back(shortName(segment["buslines"][0]));
      EXPECT_NE(ridden, (std::vector<std::string>{"6路", "C.A.M. 6路"})) << "strategy " << strategy;
    }
    Record first = transits[0]["segments"][0];
    EXPECT_EQ(first["buslines"][0]["departureStop"]["name"], "甲站") << strategy;
    EXPECT_EQ(shortName(first["buslines"][0]), "C.A.M. 6路") << strategy;
  }
}

// Lines from 18:00 to 01:00 run past midnight; between their last and first
// buses the plans are those of 18:00.
TEST_F(ReturnLineTest, LinesRunPastMidnight) {
  build("18:00-01:00");
  struct Case {
    int minute;
    const char* time;  // the time the plans are for
  } cases[] = {{23 * 60 + 30, "23:30"}, {30, "00:30"}, {3 * 60, "18:00"}, {17 * 60 + 59, "18:00"}, {18 * 60, "18:00"}};
  for (const auto& c : cases) {
    Record route = service_->transit({kBesideB, kWest, 0, "", c.minute})["route"];
    EXPECT_EQ(route["time"], c.time) << c.minute;
    EXPECT_FALSE(route["transits"].empty()) << c.minute;
  }
}

}  // namespace
