// Routes as a rider and a driver take them, on 禾沙 and on a larger city
// grown from it: every route meets the places asked for, and every transit
// plan adds up, beats walking there in time or in walking, never rides a
// line back, and is found at any hour; every plan can be taken (each line
// boarded runs when the rider gets to it), boards no route twice, rides
// nowhere walking is as quick, and no other plan of its reply beats it;
// walking there, when it arrives first, comes first.
#include <fmt/core.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>

#include "server/citydata/city.h"
#include "server/geo/geo_service.h"
#include "server/methods.h"
#include "server/geo/routing.h"
#include "tests/server/geo_fixtures.h"
#include "tests/support/test_env.h"
#include "tools/citypack/citypack.h"
#include "tools/plan-audit/plan_audit.h"

using platform::base::Record;
namespace fs = std::filesystem;
namespace geo = citysim::geo;

namespace {

// Monday 2026-12-14 08:00 city time, and a time of that day (or the night after) on the clock.
constexpr std::int64_t kEight = 1797206400;
constexpr std::int64_t clockAt(int minuteOfDay) { return kEight + (minuteOfDay - 8 * 60 + 24 * 60) % (24 * 60) * 60; }
constexpr int kMorningMinute = 8 * 60 + 20;
constexpr std::int64_t kMorning = clockAt(kMorningMinute);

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

// Several ways between two places come best first by the measure asked for:
// the shortest tab by length, the quickest by time, a walk by length.
TEST_F(HeshaRouteTest, SeveralWaysComeBestFirst) {
  const geo::LonLat places[] = {{120.12435, 30.24775}, {120.09095, 30.24489},
                                placeNamed(service_, "禾沙火车站"), placeNamed(service_, "湖滨自行车站"),
                                placeNamed(service_, "市民中心停车场")};
  struct Mode {
    const char* name;
    int strategy;  // -1 on foot
    const char* measure;
  } modes[] = {{"shortest", 2, "distance"}, {"quickest", 0, "duration"}, {"on foot", -1, "distance"}};
  int several = 0;
  for (const auto& a : places)
    for (const auto& b : places) {
      if (geo::metres(a, b) < 1) continue;
      for (const auto& mode : modes) {
        const geo::RouteQuery q{a, b, mode.strategy < 0 ? 0 : mode.strategy, "禾沙市", -1};
        Record paths = (mode.strategy < 0 ? service_.walking(q) : service_.driving(q))["route"]["paths"];
        std::vector<long> figures;
        for (const auto& path : paths) figures.push_back(path[mode.measure].get<long>());
        if (figures.size() > 1) ++several;
        // A metre or a second of rounding between the steps' sum and the path's cost.
        for (std::size_t i = 1; i < figures.size(); ++i)
          EXPECT_LE(figures[i - 1], figures[i] + 1)
              << mode.name << " from " << a.lon << "," << a.lat << " to " << b.lon << "," << b.lat << ": "
              << fmt::format("{}", fmt::join(figures, ", "));
      }
    }
  EXPECT_GT(several, 20);
}

// The three driving tabs tell one way alike: a way two tabs show takes the
// same time in both, and the shortest tab shows no way that another way as
// short (to 5 m) beats by more than a minute: on a street grid many ways are
// as short, and the tab shows the quickest of them. From 我的位置 (the
// city centre) to 禾沙大学城 the shortest way once took 2.5 minutes longer
// than a way a metre longer in the other tabs.
TEST_F(HeshaRouteTest, OneWayTakesOneTimeWhateverTheTab) {
  const geo::LonLat places[] = {
      {120.1551, 30.2741},   placeNamed(service_, "禾沙大学城"), {120.12435, 30.24775},
      {120.09095, 30.24489}, placeNamed(service_, "禾沙火车站"), placeNamed(service_, "湖滨自行车站")};
  for (const auto& a : places)
    for (const auto& b : places) {
      if (geo::metres(a, b) < 1) continue;
      const std::string label = fmt::format("from {},{} to {},{}", a.lon, a.lat, b.lon, b.lat);
      std::map<std::string, std::pair<long, long>> ways;  // by its line: metres and seconds
      std::vector<std::pair<long, long>> all;
      std::optional<std::pair<long, long>> shortest;
      for (int strategy : {2, 1, 0}) {
        const Record paths = service_.driving({a, b, strategy, "禾沙市", -1})["route"]["paths"];
        for (const auto& path : paths) {
          const std::pair<long, long> figures{path["distance"], path["duration"]};
          if (!shortest) shortest = figures;
          all.push_back(figures);
          std::string line;
          for (const auto& step : path["steps"]) line += step["polyline"].get<std::string>() + ";";
          auto [at, added] = ways.try_emplace(line, figures);
          EXPECT_EQ(at->second, figures) << label << ": one way, two figures";
        }
      }
      ASSERT_TRUE(shortest) << label;
      for (auto [metres, seconds] : all)
        EXPECT_FALSE(metres <= shortest->first + 5 && seconds + 60 < shortest->second)
            << label << ": the shortest tab's " << shortest->first << " m in " << shortest->second << " s, another way "
            << metres << " m in " << seconds << " s";
    }
}

// The plan checks' view of one package of a service: its lines' hours and its walking routes (the
// best way of each, as the service's walking route gives it first).
class Auditor {
 public:
  Auditor(const geo::GeoService& service, const std::string& code) {
    for (const auto& package : service.packages())
      if (package->code() == code) {
        routing_ = std::make_unique<geo::Routing>(*package);
        for (const auto& stop : package->stops()) network_.stops.push_back({stop.at.lon, stop.at.lat});
        for (const auto& line : package->lines()) {
          const planaudit::LineHours hours{planaudit::minuteOf(line.firstBus), planaudit::minuteOf(line.lastBus),
                                           line.ref.empty() ? line.name : line.ref};
          lines_[line.uid] = hours;
          network_.lines.push_back({line.uid, hours.route, line.stops, line.distances, line.headway, hours});
        }
      }
    EXPECT_FALSE(lines_.empty()) << "no lines in " << code;
  }
  // How much sooner than the reply's quickest plan an exhaustive search arrives (0 when it does
  // not): at the time asked, or, when nothing rides then, at the time the reply's plans are for.
  long missedBy(const Record& route, geo::LonLat from, geo::LonLat to, int asked, std::string* what) {
    auto walk = [this](planaudit::Point a, planaudit::Point b) { return this->walk(a, b); };
    const planaudit::Point a{from.lon, from.lat}, b{to.lon, to.lat};
    auto best = planaudit::quickestRide(network_, a, b, asked, walk);
    const int time = planaudit::minuteOf(route["time"]);
    if (!best && time != asked)
      if ((best = planaudit::quickestRide(network_, a, b, time, walk)))
        best->duration += (time - asked + 24 * 60) % (24 * 60) * 60L;
    if (!best) return 0;
    // Walking there stands for the plan only when it arrives no later and walks no further: a plan
    // walking less is one to offer beside the walk.
    const auto direct = walk(a, b);
    const bool walkStands = direct && direct->duration <= best->duration && direct->distance <= best->walking;
    const auto quickest = planaudit::quickestOf(route, asked, !walkStands);
    *what = fmt::format("{} s: {}; the reply's quickest {}", best->duration, best->what,
                        quickest ? fmt::format("{} s", *quickest) : "none");
    return quickest ? std::max(0L, *quickest - best->duration) : std::numeric_limits<long>::max();
  }
  std::vector<planaudit::Fault> operator()(const Record& route, int asked) {
    planaudit::Context context{[this](const std::string& uid) -> const planaudit::LineHours* {
                                 auto at = lines_.find(uid);
                                 return at == lines_.end() ? nullptr : &at->second;
                               },
                               [this](planaudit::Point from, planaudit::Point to) { return walk(from, to); }};
    return planaudit::audit(route, asked, context);
  }
  // Whether the route's time is the first bus of a line its plans ride.
  bool firstBusOfARide(const Record& route) const {
    const int time = planaudit::minuteOf(route["time"]);
    for (const auto& plan : route["transits"])
      for (const auto& segment : plan["segments"])
        if (!segment["buslines"].empty())
          if (auto at = lines_.find(segment["buslines"][0]["uid"]); at != lines_.end() && at->second.first == time)
            return true;
    return false;
  }
  std::optional<planaudit::Walk> walk(planaudit::Point from, planaudit::Point to) {
    auto [at, added] = walks_.try_emplace({from.lon, from.lat, to.lon, to.lat});
    if (added) {
      Record paths = routing_->walking({from.lon, from.lat}, {to.lon, to.lat}, 1)["paths"];
      if (!paths.empty()) at->second = planaudit::Walk{paths[0]["distance"], paths[0]["duration"]};
    }
    return at->second;
  }

 private:
  std::unique_ptr<geo::Routing> routing_;
  std::map<std::string, planaudit::LineHours> lines_;
  planaudit::Network network_;
  std::map<std::tuple<double, double, double, double>, std::optional<planaudit::Walk>> walks_;
};

std::string faultsText(const std::vector<planaudit::Fault>& faults) {
  std::string text;
  for (const auto& f : faults) text += fmt::format("\n  {}: {}", planaudit::nameOf(f.rule), f.what);
  return text;
}

// The properties of every transit plan of one answer: each adds up, and none walks further than
// walking there to arrive later (plans for a later service arrive after the wait for it).
void expectHonestPlans(const Record& route, int asked, const planaudit::Walk& direct, int strategy,
                       const std::string& label) {
  const int start = planaudit::minuteOf(route["time"]);
  const long wait = (start - asked + 24 * 60) % (24 * 60) * 60L;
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
    const long duration = plan["duration"], arrival = duration + (ridden.empty() ? 0 : wait);
    EXPECT_GE(static_cast<double>(duration), legs) << what;
    EXPECT_LE(static_cast<double>(duration), legs + 1) << what;
    EXPECT_EQ(plan["walkingDistance"], walked) << what;
    EXPECT_FALSE(walked > direct.distance && arrival > direct.duration)
        << what << "walks further than the direct " << direct.distance << " m and arrives later";
    for (std::size_t i = 1; i < ridden.size(); ++i) EXPECT_NE(ridden[i - 1], ridden[i]) << what << "rides back";
    if (strategy == 0) {
      EXPECT_GE(arrival, previous) << what << "ranked soonest first";
    }
    previous = arrival;
  }
}

// Walks the checker asks the walking route for may differ from the planner's by the way each joins
// the streets: a plan this much quicker than the reply's is no better one.
constexpr long kSameSeconds = 20;

struct Pair {
  const char* label;
  geo::LonLat from, to;
};

// The same pairs in the morning, late in the evening, at midnight, before the first buses and as
// they begin (禾沙's run from 05:30 to 23:00, three of them all night): plans every time, each of
// them honest and one a rider can take, for now or for the first bus of a line they ride, and the
// quickest no slower than the best an exhaustive search finds.
void expectPlansAtAnyHour(const geo::GeoService& service, std::atomic<std::int64_t>& now,
                          const std::vector<Pair>& pairs, const std::string& code) {
  Auditor audit(service, code);
  for (const auto& pair : pairs) {
    const auto direct = audit.walk({pair.from.lon, pair.from.lat}, {pair.to.lon, pair.to.lat});
    ASSERT_TRUE(direct) << pair.label;
    for (int minute : {kMorningMinute, 22 * 60 + 50, 23 * 60 + 50, 3 * 60, 5 * 60 + 40}) {
      now = clockAt(minute);
      for (int strategy : {0, 2, 3}) {
        const std::string label = fmt::format("{} at {:02d}:{:02d}", pair.label, minute / 60, minute % 60);
        Record route = service.transit({pair.from, pair.to, strategy, "禾沙市", -1})["route"];
        EXPECT_FALSE(route["transits"].empty()) << label;
        if (route["time"] != label.substr(label.size() - 5)) {
          EXPECT_NE(minute, kMorningMinute) << label;
          EXPECT_TRUE(audit.firstBusOfARide(route)) << label << ": plans for " << route["time"];
        }
        expectHonestPlans(route, minute, *direct, strategy, label);
        if (strategy == 0) {
          std::string what;
          EXPECT_LE(audit.missedBy(route, pair.from, pair.to, minute, &what), kSameSeconds) << label << ": " << what;
        }
        const auto faults = audit(route, minute);
        EXPECT_TRUE(faults.empty()) << label << " (strategy " << strategy << ")" << faultsText(faults);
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
  expectPlansAtAnyHour(service_, now_, pairs, "hesha");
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
  expectPlansAtAnyHour(service, now, pairs, "grown");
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
// buses the plans are those of 18:00. The rider walks 6 minutes to 甲站: at
// 00:55 the last bus is gone by then, at 17:59 the first has come.
TEST_F(ReturnLineTest, LinesRunPastMidnight) {
  build("18:00-01:00");
  struct Case {
    int minute;
    const char* time;  // the time the plans are for
  } cases[] = {{23 * 60 + 30, "23:30"}, {30, "00:30"},           {55, "18:00"},          {3 * 60, "18:00"},
               {17 * 60, "18:00"},      {17 * 60 + 59, "17:59"}, {18 * 60, "18:00"}};
  for (const auto& c : cases) {
    Record route = service_->transit({kBesideB, kWest, 0, "", c.minute})["route"];
    EXPECT_EQ(route["time"], c.time) << c.minute;
    EXPECT_FALSE(route["transits"].empty()) << c.minute;
  }
}

// 时刻市 (tests/server/geo_fixtures.h): a rule of plans on each of its streets.
class PlanRulesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new hesha::test::TempDir();
    build(hesha::test::geo::kPlanRulesOsm, maps());
    service_ = new geo::GeoService(maps(), 1, [] { return kMorning; });
  }
  static void TearDownTestSuite() {
    delete service_;
    delete dir_;
  }
  static fs::path maps() { return dir_->path() / "maps"; }
  static void build(const std::string& osm, const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "shike.osm", std::ios::binary) << osm;
    citypack::buildPackage(folder / "shike.osm", folder / "shike.citypack", {"shike", "时刻市", "测试省", 1});
  }
  static hesha::test::TempDir* dir_;
  static geo::GeoService* service_;
};
hesha::test::TempDir* PlanRulesTest::dir_ = nullptr;
geo::GeoService* PlanRulesTest::service_ = nullptr;

// The end of 北巷, a 15-minute walk from 甲站, and beside 乙站; beside 西口 and 东口; south of the first 丙站 and of
// 丁站 (the map ends at 北街).
constexpr geo::LonLat kLaneEnd{125.003, 34.0039}, kBesideYi{125.0505, 34.0003}, kBesideXikou{125.000, 34.0503},
    kBesideDongkou{125.050, 34.0503}, kBesideBing{125.0098, 34.0998}, kBesideDing{125.035, 34.0997};

std::vector<std::string> riddenLines(const Record& plan) {
  std::vector<std::string> lines;
  for (const auto& segment : plan["segments"])
    if (!segment["buslines"].empty()) lines.push_back(shortName(segment["buslines"][0]));
  return lines;
}

// Each plan of the reply keeps the rules, by every strategy. 夜1路's last bus leaves at 23:00:
// asked at 22:40 the rider reaches 甲站 at 22:55 and rides it, asked at 22:50 it would be 23:05, and
// the plans are those of the first buses, 早1路's at 05:00, after walking there (an hour's walk,
// six hours before them). 7路 is one route under two names: riding it to 中站, 9路 across and 7路
// on boards it twice. 3路 between the two 丙站 waits five minutes for what walking does in one.
TEST_F(PlanRulesTest, PlansKeepTheRules) {
  struct Case {
    const char* label;
    geo::LonLat from, to;
    int minute;
    const char* time;   // the time the plans are for
    const char* first;  // the line the first plan that rides rides first
    bool walkFirst;     // walking there comes first
  } cases[] = {
      {"in time for the last 夜1路", kLaneEnd, kBesideYi, 22 * 60 + 40, "22:40", "夜1路", false},
      {"too late for the last 夜1路", kLaneEnd, kBesideYi, 22 * 60 + 50, "05:00", "早1路", true},
      {"7路 twice", kBesideXikou, kBesideDongkou, 12 * 60, "12:00", "8路", false},
      {"3路 across the street", kBesideBing, kBesideDing, 12 * 60, "12:00", "4路", false},
  };
  Auditor audit(*service_, "shike");
  for (const auto& c : cases)
    for (int strategy : {0, 2, 3}) {
      const std::string label = fmt::format("{} (strategy {})", c.label, strategy);
      Record route = service_->transit({c.from, c.to, strategy, "", c.minute})["route"];
      ASSERT_FALSE(route["transits"].empty()) << label;
      EXPECT_EQ(route["time"], c.time) << label;
      const auto faults = audit(route, c.minute);
      EXPECT_TRUE(faults.empty()) << label << faultsText(faults);
      EXPECT_EQ(riddenLines(route["transits"][0]).empty(), c.walkFirst) << label;
      const auto rides = std::find_if(route["transits"].begin(), route["transits"].end(),
                                      [](const Record& plan) { return !riddenLines(plan).empty(); });
      ASSERT_NE(rides, route["transits"].end()) << label;
      EXPECT_EQ(riddenLines(*rides)[0], c.first) << label;
    }
}

// 环线市: 主街 runs east past 甲站 (100 m behind the start), 乙站 (800 m ahead)
// and 丙站 (4,600 m; the end is at 4,500 m), on foot only between the first
// two. 1路, every 40 minutes, leaves 甲站 up 环路, 3.95 km north and back, to
// 乙站 and on along 主街 to 丙站. Boarding at 乙站 is the quickest plan (46
// minutes); boarding at 甲站 walks least, rides quicker than walking from
// 甲站 to 丙站 and arrives after walking there (66 against 63 minutes).
const std::string kLoopOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="35.0" lon="125.996706"/>
  <node id="2" lat="35.0" lon="125.998902"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="3" lat="35.0" lon="126.008783"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="4" lat="35.0" lon="126.050503"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="5" lat="35.0" lon="126.052699"/>
  <node id="6" lat="35.03552" lon="125.998902"/>
  <node id="7" lat="35.03552" lon="126.008783"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><tag k="highway" v="secondary"/><tag k="name" v="主街"/></way>
  <way id="102"><nd ref="2"/><nd ref="3"/><tag k="highway" v="footway"/><tag k="name" v="主街"/></way>
  <way id="103"><nd ref="3"/><nd ref="4"/><nd ref="5"/><tag k="highway" v="secondary"/><tag k="name" v="主街"/></way>
  <way id="104"><nd ref="2"/><nd ref="6"/><nd ref="7"/><nd ref="3"/><tag k="highway" v="residential"/><tag k="name" v="环路"/></way>
  <relation id="201"><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="104" role=""/><member type="way" ref="103" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1路"/><tag k="name" v="1路(甲站--丙站)"/><tag k="interval" v="40"/></relation>
</osm>
)osm";

// Walking there is offered on one rule whether buses run or not, at any hour: when no plan shown
// arrives before it and it takes about an hour at most, or no longer than the quickest plan shown
// once aboard. 时刻市's 长街 from east of 甲站 to 北巷 (3.9 km) has no line going its way; 乙站 to 北巷
// is more than an hour. 环线市's least-walking tab shows only the 甲站 plan, which the walk beats.
TEST_F(PlanRulesTest, TheWalkIsOfferedOnOneRuleWithBusesOrWithout) {
  build(kLoopOsm, dir_->path() / "loop");
  geo::GeoService loop(dir_->path() / "loop", 1, [] { return kMorning; });
  struct Case {
    const geo::GeoService* service;
    const char* label;
    geo::LonLat from, to;
    int minute, strategy;
    bool walkFirst;  // false: no plan at all
  } cases[] = {
      {service_, "长街 at night", {125.040, 34.0003}, kLaneEnd, 3 * 60, 0, true},
      {service_, "长街 at noon", {125.040, 34.0003}, kLaneEnd, 12 * 60, 3, true},
      {service_, "乙站 to 北巷", kBesideYi, kLaneEnd, 12 * 60, 0, false},
      {&loop, "环线市, least walking", {126.0, 35.0003}, {126.0494, 35.0003}, 12 * 60, 3, true},
  };
  for (const auto& c : cases) {
    Record route = c.service->transit({c.from, c.to, c.strategy, "", c.minute})["route"];
    const Record& transits = route["transits"];
    if (!c.walkFirst) {
      EXPECT_TRUE(transits.empty()) << c.label << route;
      continue;
    }
    ASSERT_FALSE(transits.empty()) << c.label;
    EXPECT_TRUE(riddenLines(transits[0]).empty()) << c.label << ": " << route.dump().substr(0, 600);
    EXPECT_GT(transits[0]["duration"].get<long>(), c.service == &loop ? 3600 : 2500 / 1.2) << c.label;
  }
  // The quickest tab shows the 乙站 plan first: it arrives before the walk.
  Record quickest = loop.transit({{126.0, 35.0003}, {126.0494, 35.0003}, 0, "", 12 * 60})["route"]["transits"];
  ASSERT_FALSE(quickest.empty());
  EXPECT_EQ(quickest[0]["segments"][0]["buslines"][0]["departureStop"]["name"], "乙站");
}

// 隔墙市: 北街 and 南街 run east 150 m apart, joined on foot only at their
// west ends and at 东巷 (5 km east). 1路, every 10 minutes, calls at 南站 (on
// 南街, 130 m straight from the start but 2.2 km by the streets), turns up a
// road closed to walkers to 北站 (720 m along 北街 from the start) and goes on
// to 终点站 by the end. Boarding at 北站 is the quickest plan by 23 minutes.
const std::string kWallOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="36.0" lon="127.0"/>
  <node id="2" lat="36.0" lon="127.011116"><tag k="public_transport" v="stop_position"/><tag k="name" v="南站"/></node>
  <node id="3" lat="36.0" lon="127.013339"/>
  <node id="4" lat="36.0" lon="127.055580"/>
  <node id="11" lat="36.00135" lon="127.0"/>
  <node id="12" lat="36.00135" lon="127.013339"/>
  <node id="13" lat="36.00135" lon="127.018897"><tag k="public_transport" v="stop_position"/><tag k="name" v="北站"/></node>
  <node id="14" lat="36.00135" lon="127.054468"><tag k="public_transport" v="stop_position"/><tag k="name" v="终点站"/></node>
  <node id="15" lat="36.00135" lon="127.055580"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="residential"/><tag k="name" v="南街"/></way>
  <way id="102"><nd ref="11"/><nd ref="12"/><nd ref="13"/><nd ref="14"/><nd ref="15"/><tag k="highway" v="residential"/><tag k="name" v="北街"/></way>
  <way id="103"><nd ref="1"/><nd ref="11"/><tag k="highway" v="residential"/><tag k="name" v="西巷"/></way>
  <way id="104"><nd ref="4"/><nd ref="15"/><tag k="highway" v="residential"/><tag k="name" v="东巷"/></way>
  <way id="105"><nd ref="3"/><nd ref="12"/><tag k="highway" v="unclassified"/><tag k="foot" v="no"/><tag k="name" v="公交道"/></way>
  <relation id="201"><member type="node" ref="2" role="stop"/><member type="node" ref="13" role="stop"/><member type="node" ref="14" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="105" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1路"/><tag k="name" v="1路(南站--终点站)"/><tag k="interval" v="10"/></relation>
</osm>
)osm";

// 跳站市: 长街 runs east. The start is 2,300 m east of 西站 and 2,400 m west of 甲站, further than
// 1,000 m from every stop. 跳1路, every 30 minutes, rides 300 m from 甲站 to 乙站, which walking
// beats; 长1路, every hour, rides from 西站 past the start to 丙站 beside the end (100 m past 乙站).
// Riding 跳1路 would bring the rider to 乙站 (further than 2,500 m from the start) soonest, but it
// is no ride: the one plan is 长1路's (80 minutes, 2,350 m on foot), beside walking there (2,800 m).
// A path 110 m north bounds the map.
const std::string kHopOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="37.0" lon="127.972974"/>
  <node id="2" lat="37.0" lon="127.974100"><tag k="public_transport" v="stop_position"/><tag k="name" v="西站"/></node>
  <node id="3" lat="37.0" lon="128.000000"/>
  <node id="4" lat="37.0" lon="128.027026"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="5" lat="37.0" lon="128.030404"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="6" lat="37.0" lon="128.032093"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="7" lat="37.0" lon="128.033782"/>
  <node id="8" lat="37.001" lon="127.972974"/>
  <node id="9" lat="37.001" lon="128.033782"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="8"/><nd ref="9"/><tag k="highway" v="footway"/><tag k="name" v="北坡道"/></way>
  <relation id="201"><member type="node" ref="4" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="跳1路"/><tag k="name" v="跳1路(甲站--乙站)"/><tag k="interval" v="30"/></relation>
  <relation id="202"><member type="node" ref="2" role="stop"/><member type="node" ref="6" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="长1路"/><tag k="name" v="长1路(西站--丙站)"/><tag k="interval" v="60"/></relation>
</osm>
)osm";

// 远站市: 长街 runs east. 远站 stands 1,200 m west of the start, 近站 500 m east of it, 终站 5,000 m
// east and the end 100 m past 终站. 快1路 rides 远站 to 终站 and back every 4 minutes, passing 近站
// without a stop; 慢1路 rides 近站 to 终站 and back every hour. Walking back to 远站 for 快1路 is
// the quickest plan (41 minutes against 54 on 慢1路), either way. A path 110 m north bounds the map.
const std::string kFartherStopOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="38.0" lon="127.984000"/>
  <node id="2" lat="38.0" lon="127.986305"><tag k="public_transport" v="stop_position"/><tag k="name" v="远站"/></node>
  <node id="3" lat="38.0" lon="128.000000"/>
  <node id="4" lat="38.0" lon="128.005706"><tag k="public_transport" v="stop_position"/><tag k="name" v="近站"/></node>
  <node id="5" lat="38.0" lon="128.057063"><tag k="public_transport" v="stop_position"/><tag k="name" v="终站"/></node>
  <node id="6" lat="38.0" lon="128.059345"/>
  <node id="7" lat="38.001" lon="127.984000"/>
  <node id="8" lat="38.001" lon="128.059345"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="7"/><nd ref="8"/><tag k="highway" v="footway"/><tag k="name" v="北坡道"/></way>
  <relation id="201"><member type="node" ref="2" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="快1路"/><tag k="name" v="快1路(远站--终站)"/><tag k="interval" v="4"/></relation>
  <relation id="202"><member type="node" ref="5" role="stop"/><member type="node" ref="2" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="快1路"/><tag k="name" v="快1路(终站--远站)"/><tag k="interval" v="4"/></relation>
  <relation id="203"><member type="node" ref="4" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="慢1路"/><tag k="name" v="慢1路(近站--终站)"/><tag k="interval" v="60"/></relation>
  <relation id="204"><member type="node" ref="5" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="慢1路"/><tag k="name" v="慢1路(终站--近站)"/><tag k="interval" v="60"/></relation>
</osm>
)osm";

// 桥北市: 南街 and 北街 run east 1,100 m apart, joined on foot only by 桥路, 1,500 m west of the
// start (on 南街); 公交道 joins them 3 km east, for buses only. 甲站 on 北街 stands 1,100 m north
// of the start but 4.1 km from it on foot; 乙站 on 南街 800 m east and 丙站 1,500 m east. Three
// lines ride up 公交道 to 终站 on 北街, 100 m before the end: 甲线 from 甲站 every 2 minutes, 丙线
// from 丙站 every 40 and 乙线 from 乙站 every hour. 丙线 is the quickest plan; 甲线 would be, were
// 甲站 as near on foot as a stop 2.5 km along the streets.
const std::string kBridgeOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="39.0" lon="128.981485"/>
  <node id="2" lat="39.0" lon="128.982642"/>
  <node id="3" lat="39.0" lon="129.000000"/>
  <node id="4" lat="39.0" lon="129.009258"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="5" lat="39.0" lon="129.017358"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="6" lat="39.0" lon="129.034716"/>
  <node id="7" lat="39.0" lon="129.038188"/>
  <node id="11" lat="39.009893" lon="128.981485"/>
  <node id="12" lat="39.009893" lon="128.982642"/>
  <node id="13" lat="39.009893" lon="129.000000"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="14" lat="39.009893" lon="129.034716"/>
  <node id="15" lat="39.009893" lon="129.035295"><tag k="public_transport" v="stop_position"/><tag k="name" v="终站"/></node>
  <node id="16" lat="39.009893" lon="129.038188"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><tag k="highway" v="residential"/><tag k="name" v="南街"/></way>
  <way id="102"><nd ref="11"/><nd ref="12"/><nd ref="13"/><nd ref="14"/><nd ref="15"/><nd ref="16"/><tag k="highway" v="residential"/><tag k="name" v="北街"/></way>
  <way id="103"><nd ref="2"/><nd ref="12"/><tag k="highway" v="residential"/><tag k="name" v="桥路"/></way>
  <way id="104"><nd ref="6"/><nd ref="14"/><tag k="highway" v="unclassified"/><tag k="foot" v="no"/><tag k="name" v="公交道"/></way>
  <relation id="201"><member type="node" ref="13" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="甲线"/><tag k="name" v="甲线(甲站--终站)"/><tag k="interval" v="2"/></relation>
  <relation id="202"><member type="node" ref="5" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="104" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="丙线"/><tag k="name" v="丙线(丙站--终站)"/><tag k="interval" v="40"/></relation>
  <relation id="203"><member type="node" ref="4" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="104" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="乙线"/><tag k="name" v="乙线(乙站--终站)"/><tag k="interval" v="60"/></relation>
</osm>
)osm";

// A stop past the near ring is walked to whenever that makes the plan quicker, at either end; the
// plan by the near stop, which walks less, is still offered after it. A stop whose walk is longer
// along the streets than readying lists is weighed by its walk.
TEST_F(PlanRulesTest, AFartherStopIsWalkedToWhenQuicker) {
  build(kFartherStopOsm, dir_->path() / "farther");
  build(kBridgeOsm, dir_->path() / "bridge");
  geo::GeoService farther(dir_->path() / "farther", 1, [] { return kMorning; });
  geo::GeoService bridge(dir_->path() / "bridge", 1, [] { return kMorning; });
  Auditor fartherAudit(farther, "shike"), bridgeAudit(bridge, "shike");
  const geo::LonLat start{128.0, 38.0003}, end{128.058204, 38.0003};
  struct Case {
    const geo::GeoService* service;
    Auditor* audit;
    const char* label;
    geo::LonLat from, to;
    std::vector<std::string> first, second;  // the lines the first two plans ride
  } cases[] = {
      {&farther, &fartherAudit, "远站市, out", start, end, {"快1路"}, {"慢1路"}},
      {&farther, &fartherAudit, "远站市, back", end, start, {"快1路"}, {"慢1路"}},
      {&bridge, &bridgeAudit, "桥北市", {129.0, 39.0003}, {129.036452, 39.00959}, {"丙线"}, {"乙线"}},
  };
  for (const auto& c : cases) {
    Record route = c.service->transit({c.from, c.to, 0, "", kMorningMinute})["route"];
    ASSERT_GE(route["transits"].size(), 2u) << c.label << route;
    EXPECT_EQ(riddenLines(route["transits"][0]), c.first) << c.label;
    EXPECT_EQ(riddenLines(route["transits"][1]), c.second) << c.label;
    std::string what;
    EXPECT_LE(c.audit->missedBy(route, c.from, c.to, kMorningMinute, &what), kSameSeconds) << c.label << ": " << what;
  }
}

// 坡前市: 长街 runs east through the start. 远站 stands on it 1,114 m west of the start; 近站 900 m
// north of the start on 北街, but 2,100 m from it on foot (by 连路, 600 m east). 终站 is on 长街 5 km
// east, 100 m before the end. 近线 rides 近站 to 终站 every 2 minutes, 远线 远站 to 终站 every 28: a
// plan through 远站 arrives when the one through 近站 does, or a second or two later, and walks
// 1,000 m less.
const std::string kSlopeOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="40.0" lon="130.982390"/>
  <node id="2" lat="40.0" lon="130.986928"><tag k="public_transport" v="stop_position"/><tag k="name" v="远站"/></node>
  <node id="3" lat="40.0" lon="131.000000"/>
  <node id="4" lat="40.0" lon="131.007044"/>
  <node id="5" lat="40.0" lon="131.058699"><tag k="public_transport" v="stop_position"/><tag k="name" v="终站"/></node>
  <node id="6" lat="40.0" lon="131.061047"/>
  <node id="11" lat="40.008094" lon="130.996478"/>
  <node id="12" lat="40.008094" lon="131.000000"><tag k="public_transport" v="stop_position"/><tag k="name" v="近站"/></node>
  <node id="13" lat="40.008094" lon="131.007044"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="11"/><nd ref="12"/><nd ref="13"/><tag k="highway" v="residential"/><tag k="name" v="北街"/></way>
  <way id="103"><nd ref="4"/><nd ref="13"/><tag k="highway" v="residential"/><tag k="name" v="连路"/></way>
  <relation id="201"><member type="node" ref="2" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="远线"/><tag k="name" v="远线(远站--终站)"/><tag k="interval" v="28"/></relation>
  <relation id="202"><member type="node" ref="12" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="近线"/><tag k="name" v="近线(近站--终站)"/><tag k="interval" v="2"/></relation>
</osm>
)osm";

// A plan through a stop past the near ring is offered only when it arrives before every plan
// through the nearer stops, whatever it walks; a journey through such a stop that cannot be
// quicker costs no walk along the streets, and the stops past the ring are searched only when a
// plan through one could be quicker. 坡前市 with 远线 every 28 minutes (its plan arrives with 近线's
// or a second or two later), every 30 (a minute later) and every 60 (15 minutes later), and
// without 远线.
TEST_F(PlanRulesTest, AFartherStopIsTakenOnlyWhenQuicker) {
  const geo::LonLat start{131.0, 40.0}, end{131.059873, 40.0};
  struct Case {
    const char* label;
    const char* interval;  // 远线's, "" without it
  } cases[] = {{"as quick", "28"}, {"a minute slower", "30"}, {"much slower", "60"}, {"no 远线", ""}};
  struct Cost {
    std::uint64_t searches, walks;
  };
  std::vector<Cost> costs;
  for (const auto& c : cases) {
    std::string osm = kSlopeOsm;
    if (*c.interval) {
      osm.replace(osm.find(R"(v="28")"), 6, fmt::format(R"(v="{}")", c.interval));
    } else {
      const auto at = osm.find(R"(<relation id="201")");
      osm.erase(at, osm.find("</relation>", at) + std::string_view("</relation>\n").size() - at);
    }
    const fs::path folder = dir_->path() / fmt::format("slope-{}", c.interval);
    build(osm, folder);
    geo::CityPackage package(folder / "shike.citypack");
    geo::Routing routing(package);
    const std::uint64_t walksBefore = routing.transitWalks();
    const Record transits = routing.transit(start, end, 0, kMorningMinute)["transits"];
    costs.push_back({routing.transitSearches(), routing.transitWalks() - walksBefore});
    ASSERT_FALSE(transits.empty()) << c.label;
    for (const auto& plan : transits)
      EXPECT_EQ(riddenLines(plan), std::vector<std::string>{"近线"}) << c.label << ": " << plan.dump().substr(0, 600);
  }
  // The journey a minute slower is left before its walk; the one far slower is not searched for.
  EXPECT_EQ(costs[1].walks, costs[3].walks);
  EXPECT_GT(costs[1].searches, costs[3].searches);
  EXPECT_EQ(costs[2].searches, costs[3].searches);
  EXPECT_EQ(costs[2].walks, costs[3].walks);
}

// 远行市: 长街 runs east through the start. 西站 stands 2,000 m west of it, 近站 400 m east, 远站
// 2,588 m east (past the 2,500 m reach on foot) and 终站 5,300 m east, 100 m before the end: walking
// there takes 75 minutes. 西线 rides from 西站 west to 西头站 (3,800 m west), 06:00-23:00; 近线 from 近站
// to 终站, 06:00-21:00; 远线 from 远站 to 终站, 06:00-23:00; each every 10 minutes. From 2,300 m west
// of the start only 西线's stops are within the reach; 近站 is 2,700 m away on foot.
const std::string kPastReachOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="43.0" lon="132.950813"/>
  <node id="2" lat="43.0" lon="132.953273"><tag k="public_transport" v="stop_position"/><tag k="name" v="西头站"/></node>
  <node id="3" lat="43.0" lon="132.975407"><tag k="public_transport" v="stop_position"/><tag k="name" v="西站"/></node>
  <node id="4" lat="43.0" lon="133.004919"><tag k="public_transport" v="stop_position"/><tag k="name" v="近站"/></node>
  <node id="5" lat="43.0" lon="133.031824"><tag k="public_transport" v="stop_position"/><tag k="name" v="远站"/></node>
  <node id="6" lat="43.0" lon="133.065172"><tag k="public_transport" v="stop_position"/><tag k="name" v="终站"/></node>
  <node id="7" lat="43.0" lon="133.073780"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <relation id="201"><member type="node" ref="3" role="stop"/><member type="node" ref="2" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="西线"/><tag k="name" v="西线(西站--西头站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="06:00-23:00"/></relation>
  <relation id="202"><member type="node" ref="4" role="stop"/><member type="node" ref="6" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="近线"/><tag k="name" v="近线(近站--终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="06:00-21:00"/></relation>
  <relation id="203"><member type="node" ref="5" role="stop"/><member type="node" ref="6" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="远线"/><tag k="name" v="远线(远站--终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="06:00-23:00"/></relation>
</osm>
)osm";

// The first plan of a reply that rides, if any.
const Record* firstRide(const Record& route) {
  for (const auto& plan : route["transits"])
    if (!riddenLines(plan).empty()) return &plan;
  return nullptr;
}

// A stop past the reach on foot carries a plan whenever the stops within it give none that arrives
// before walking there: at 21:30, when 近线 runs no more, a plan through 远站 that evening rather than
// the first buses of the morning; from an end whose stops within the reach all go the other way, a
// plan rather than none at all. At 23:30 nothing runs: the morning's plans come after walking there,
// which arrives first however long it takes.
TEST_F(PlanRulesTest, AStopPastTheReachCarriesAPlanWhenNoneWithinIt) {
  build(kPastReachOsm, dir_->path() / "pastreach");
  geo::GeoService city(dir_->path() / "pastreach", 1, [] { return kMorning; });
  Auditor audit(city, "shike");
  const geo::LonLat start{133.0, 43.0}, west{132.971718, 43.0}, end{133.066402, 43.0};
  struct Case {
    const char* label;
    geo::LonLat from;
    int minute;
    const char* time;  // the time the plans are for
    const char* line;  // the line the first plan that rides rides
    bool walkFirst;    // walking there comes first
  } cases[] = {
      {"21:30, 近线 runs no more", start, 21 * 60 + 30, "21:30", "远线", false},
      {"08:20, 西线 goes the other way", west, kMorningMinute, "08:20", "近线", false},
      {"23:30, nothing runs", start, 23 * 60 + 30, "06:00", "近线", true},
  };
  for (const auto& c : cases) {
    Record route = city.transit({c.from, end, 0, "", c.minute})["route"];
    ASSERT_FALSE(route["transits"].empty()) << c.label;
    EXPECT_EQ(route["time"], c.time) << c.label;
    EXPECT_EQ(riddenLines(route["transits"][0]).empty(), c.walkFirst) << c.label << ": " << route.dump().substr(0, 600);
    const Record* rides = firstRide(route);
    ASSERT_NE(rides, nullptr) << c.label;
    EXPECT_EQ(riddenLines(*rides)[0], c.line) << c.label;
    const auto faults = audit(route, c.minute);
    EXPECT_TRUE(faults.empty()) << c.label << faultsText(faults);
    std::string what;
    EXPECT_LE(audit.missedBy(route, c.from, end, c.minute, &what), kSameSeconds) << c.label << ": " << what;
  }
}

// 崖前市: 南街 and 北街 run east 700 m apart, joined on foot only by 西路, 2,500 m west of the start (on
// 南街). 甲线 rides from 甲站, 300 m east, to 换站 (2 km) every 4 minutes and 乙线 on to 终站 (6 km) every
// 6, 100 m before the end; 北线 rides from 北站, on 北街 700 m north of the start but 5.7 km from it on
// foot, along 北街 and down a road closed to walkers to 终站 every 10 minutes. 南街 has a node every
// 100 m, 北街 every 500 m.
std::string cliffOsm() {
  std::string osm = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
)";
  // Metres east and north of the start, at 44° N.
  auto lon = [](double east) { return 134.0 + east / (6371000.0 * std::numbers::pi / 180 * std::cos(44.0 * std::numbers::pi / 180)); };
  auto lat = [](double north) { return 44.0 + north / (6371000.0 * std::numbers::pi / 180); };
  const std::map<int, const char*> south{{300, "甲站"}, {2000, "换站"}, {6000, "终站"}};
  std::string southWay, northWay;
  for (int east = -2500, id = 1; east <= 7000; east += 100, ++id) {
    osm += fmt::format(R"(  <node id="{}" lat="{:.7f}" lon="{:.7f}">)", id, lat(0), lon(east));
    if (auto stop = south.find(east); stop != south.end())
      osm += fmt::format(R"(<tag k="public_transport" v="stop_position"/><tag k="name" v="{}"/>)", stop->second);
    osm += "</node>\n";
    southWay += fmt::format(R"(<nd ref="{}"/>)", id);
  }
  for (int east = -2500, id = 1001; east <= 7000; east += 500, ++id) {
    osm += fmt::format(R"(  <node id="{}" lat="{:.7f}" lon="{:.7f}">)", id, lat(700), lon(east));
    if (east == 0) osm += R"(<tag k="public_transport" v="stop_position"/><tag k="name" v="北站"/>)";
    osm += "</node>\n";
    northWay += fmt::format(R"(<nd ref="{}"/>)", id);
  }
  // Nodes 1 and 86 are 南街's at 2,500 m west and 6,000 m east; 1001, 1006 and 1018 北街's at 2,500 m
  // west, 0 and 6,000 m east.
  osm += fmt::format(R"osm(  <way id="101">{}<tag k="highway" v="residential"/><tag k="name" v="南街"/></way>
  <way id="102">{}<tag k="highway" v="residential"/><tag k="name" v="北街"/></way>
  <way id="103"><nd ref="1"/><nd ref="1001"/><tag k="highway" v="residential"/><tag k="name" v="西路"/></way>
  <way id="104"><nd ref="1018"/><nd ref="86"/><tag k="highway" v="unclassified"/><tag k="foot" v="no"/><tag k="name" v="公交道"/></way>
  <relation id="201"><member type="node" ref="29" role="stop"/><member type="node" ref="46" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="甲线"/><tag k="name" v="甲线(甲站--换站)"/><tag k="interval" v="4"/><tag k="opening_hours" v="24/7"/></relation>
  <relation id="202"><member type="node" ref="46" role="stop"/><member type="node" ref="86" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="乙线"/><tag k="name" v="乙线(换站--终站)"/><tag k="interval" v="6"/><tag k="opening_hours" v="24/7"/></relation>
  <relation id="203"><member type="node" ref="1006" role="stop"/><member type="node" ref="86" role="stop"/><member type="way" ref="102" role=""/><member type="way" ref="104" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="北线"/><tag k="name" v="北线(北站--终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="24/7"/></relation>
</osm>
)osm",
                     southWay, northWay);
  return osm;
}

// A stop near in a straight line but past the reach on foot is no near stop: a plan through it is
// offered only when it arrives before every plan through the stops within the reach. From the start,
// 北线's plan changes no line and walks less than walking there, but arrives over an hour after 甲线
// and 乙线's: it is not offered.
TEST_F(PlanRulesTest, AStopNearInALineButFarOnFootIsNoNearStop) {
  build(cliffOsm(), dir_->path() / "cliff");
  geo::GeoService city(dir_->path() / "cliff", 1, [] { return kMorning; });
  const geo::LonLat start{134.0, 44.0}, end{134.076262, 44.0};
  ASSERT_NEAR(geo::metres(start, {134.0, 44.006295}), 700, 1);
  for (int strategy : {0, 2, 3}) {
    Record route = city.transit({start, end, strategy, "", 12 * 60})["route"];
    ASSERT_FALSE(route["transits"].empty()) << strategy;
    for (const auto& plan : route["transits"])
      EXPECT_NE(riddenLines(plan), std::vector<std::string>{"北线"}) << strategy << ": " << route.dump().substr(0, 800);
    const Record* rides = firstRide(route);
    ASSERT_NE(rides, nullptr) << strategy;
    EXPECT_EQ(riddenLines(*rides), (std::vector<std::string>{"甲线", "乙线"})) << strategy;
  }
}

// An end with no stop within its reach searches the streets only as far as a plan through a stop
// there could still be the quickest. From 北街 4 km east of 北站 the plan walks to 北站 and rides 北线;
// the stops of 南街, 700 m away in a straight line but over 7 km on foot, are never walked to, nor are
// the streets on the way to them: the search settles no more than 北街's vertices.
TEST_F(PlanRulesTest, AnEndWithNoStopInReachSearchesNoFurtherThanAPlanCouldWalk) {
  build(cliffOsm(), dir_->path() / "cliff-far");
  geo::CityPackage package(dir_->path() / "cliff-far" / "shike.citypack");
  geo::Routing routing(package);
  const geo::LonLat onNorth{134.050008, 44.006295}, end{134.076262, 44.0};
  const Record transits = routing.transit(onNorth, end, 0, 12 * 60)["transits"];
  ASSERT_FALSE(transits.empty());
  const Record* rides = nullptr;
  for (const auto& plan : transits)
    if (!rides && !riddenLines(plan).empty()) rides = &plan;
  ASSERT_NE(rides, nullptr);
  EXPECT_EQ(riddenLines(*rides), std::vector<std::string>{"北线"});
  EXPECT_GT(routing.transitStreetVertices(), 0u);
  EXPECT_LE(routing.transitStreetVertices(), 20u) << "of " << package.nodes().size();
}

// 同号市: 大街 runs east from 甲站 (130.000) by 乙站 (3 km) to 丙站 (5.2 km); 北街 runs 1 km north
// from 乙站 to 丁站 and on 200 m. 4路 runs 甲站→乙站→丙站 every 10 minutes and, the other way,
// 丙站→乙站→丁站 every 4; 5路 runs 乙站→丁站 every 10. From 甲站 to beside 丁站 the quickest plan
// rides 4路 to 乙站 and 5路 on: 4路 on to 丁站 would be quicker, but it boards 4路 twice.
const std::string kSameRouteOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="39.0" lon="130.000"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="2" lat="39.0" lon="130.035"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="3" lat="39.0" lon="130.060"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="4" lat="39.009" lon="130.035"><tag k="public_transport" v="stop_position"/><tag k="name" v="丁站"/></node>
  <node id="5" lat="39.011" lon="130.035"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="secondary"/><tag k="name" v="大街"/></way>
  <way id="102"><nd ref="2"/><nd ref="4"/><nd ref="5"/><tag k="highway" v="secondary"/><tag k="name" v="北街"/></way>
  <relation id="201"><member type="node" ref="1" role="stop"/><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="4路"/><tag k="name" v="4路(甲站--丙站)"/><tag k="interval" v="10"/></relation>
  <relation id="202"><member type="node" ref="3" role="stop"/><member type="node" ref="2" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="4路"/><tag k="name" v="4路(丙站--丁站)"/><tag k="interval" v="4"/></relation>
  <relation id="203"><member type="node" ref="2" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="5路"/><tag k="name" v="5路(乙站--丁站)"/><tag k="interval" v="10"/></relation>
</osm>
)osm";

// 早班市: 长街 runs east from the start past 甲站 (300 m), 乙站 (1.8 km) and 换乘站 (3 km) to 终站
// (7.9 km), 100 m before one end; 直站 stands 2.4 km west of the start. Walkers cross from 乙站's side
// to 换乘站's by a path 2 km north and back (a bridge on 长街 is closed to them). 北街 runs 3 km north
// from 换乘站 to 北站, and 北二街 from there 5 km east to 北终站, 100 m before the other end. All night
// and every 10 minutes, 夜线 rides 甲站, 乙站, 换乘站 and 夜线2 换乘站 to 北站; from 05:30, every 10
// minutes, 早线 rides 换乘站 to 终站, 早线2 北站 to 北终站 and 直线 直站 to 终站.
const std::string kFirstBusOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="42.0" lon="131.963695"/>
  <node id="2" lat="42.0" lon="131.970956"><tag k="public_transport" v="stop_position"/><tag k="name" v="直站"/></node>
  <node id="3" lat="42.0" lon="132.003630"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="4" lat="42.0" lon="132.021783"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="5" lat="42.0" lon="132.024203"/>
  <node id="6" lat="42.0" lon="132.033884"/>
  <node id="7" lat="42.0" lon="132.036305"><tag k="public_transport" v="stop_position"/><tag k="name" v="换乘站"/></node>
  <node id="8" lat="42.0" lon="132.095602"><tag k="public_transport" v="stop_position"/><tag k="name" v="终站"/></node>
  <node id="9" lat="42.0" lon="132.108914"/>
  <node id="10" lat="42.017986" lon="132.024203"/>
  <node id="11" lat="42.017986" lon="132.033884"/>
  <node id="12" lat="42.02698" lon="132.036305"><tag k="public_transport" v="stop_position"/><tag k="name" v="北站"/></node>
  <node id="13" lat="42.02698" lon="132.096813"><tag k="public_transport" v="stop_position"/><tag k="name" v="北终站"/></node>
  <node id="14" lat="42.02698" lon="132.108914"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="5"/><nd ref="6"/><tag k="highway" v="secondary"/><tag k="foot" v="no"/><tag k="name" v="长街桥"/></way>
  <way id="103"><nd ref="6"/><nd ref="7"/><nd ref="8"/><nd ref="9"/><tag k="highway" v="residential"/><tag k="name" v="长街"/></way>
  <way id="104"><nd ref="5"/><nd ref="10"/><nd ref="11"/><nd ref="6"/><tag k="highway" v="footway"/><tag k="name" v="绕行步道"/></way>
  <way id="105"><nd ref="7"/><nd ref="12"/><tag k="highway" v="residential"/><tag k="name" v="北街"/></way>
  <way id="106"><nd ref="12"/><nd ref="13"/><nd ref="14"/><tag k="highway" v="residential"/><tag k="name" v="北二街"/></way>
  <relation id="201"><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="node" ref="7" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><member type="way" ref="103" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="夜线"/><tag k="name" v="夜线(甲站--换乘站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="24/7"/></relation>
  <relation id="202"><member type="node" ref="7" role="stop"/><member type="node" ref="12" role="stop"/><member type="way" ref="105" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="夜线2"/><tag k="name" v="夜线2(换乘站--北站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="24/7"/></relation>
  <relation id="203"><member type="node" ref="7" role="stop"/><member type="node" ref="8" role="stop"/><member type="way" ref="103" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="早线"/><tag k="name" v="早线(换乘站--终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:30-23:00"/></relation>
  <relation id="204"><member type="node" ref="12" role="stop"/><member type="node" ref="13" role="stop"/><member type="way" ref="106" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="早线2"/><tag k="name" v="早线2(北站--北终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:30-23:00"/></relation>
  <relation id="205"><member type="node" ref="2" role="stop"/><member type="node" ref="8" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><member type="way" ref="103" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="直线"/><tag k="name" v="直线(直站--终站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:30-23:00"/></relation>
</osm>
)osm";

// The quickest plan of each reply is the best one an exhaustive search finds under the documented
// model (checked with constants of its own), or walking there where that arrives no later and
// walks no further, on small cities where the streets, not the straight line, decide which stop
// to walk to, where the hours decide which line to take, where the end is far from every stop,
// where a route's other direction is the quicker way on but boards the route twice, and where a
// line's first bus is caught only by reaching its stop later: at 05:00 夜线 from 甲站 reaches 换乘站
// at 05:19, before 早线 runs, from 乙站 at 05:34 (a later ride to the change); at 04:50 夜线 and 夜线2
// from 甲站 reach 北站 at 05:24, before 早线2 runs, from 乙站 at 05:40 (a farther first stop, two rides
// on).
TEST_F(PlanRulesTest, TheQuickestPlanIsTheBestThereIs) {
  build(kWallOsm, dir_->path() / "wall");
  build(kLoopOsm, dir_->path() / "loop");
  build(kHopOsm, dir_->path() / "hop");
  build(kSameRouteOsm, dir_->path() / "twice");
  build(kFirstBusOsm, dir_->path() / "firstbus");
  geo::GeoService wall(dir_->path() / "wall", 1, [] { return kMorning; });
  geo::GeoService loop(dir_->path() / "loop", 1, [] { return kMorning; });
  geo::GeoService hop(dir_->path() / "hop", 1, [] { return kMorning; });
  geo::GeoService twice(dir_->path() / "twice", 1, [] { return kMorning; });
  geo::GeoService firstBus(dir_->path() / "firstbus", 1, [] { return kMorning; });
  Auditor shike(*service_, "shike"), wallAudit(wall, "shike"), loopAudit(loop, "shike"),
      hopAudit(hop, "shike"), twiceAudit(twice, "shike"), firstBusAudit(firstBus, "shike");
  struct Case {
    const geo::GeoService* service;
    Auditor* audit;
    const char* label;
    geo::LonLat from, to;
    int minute;
  } cases[] = {
      {&wall, &wallAudit, "隔墙市, past the wall", {127.011116, 36.00115}, {127.055024, 36.00115}, 12 * 60},
      {&loop, &loopAudit, "环线市", {126.0, 35.0003}, {126.0494, 35.0003}, 12 * 60},
      {&hop, &hopAudit, "跳站市, past the near ring", {128.0, 37.0003}, {128.03153, 37.0003}, 12 * 60},
      {&twice, &twiceAudit, "同号市, 4路 then 5路", {130.0, 39.0003}, {130.0353, 39.0099}, 8 * 60 + 20},
      {&firstBus, &firstBusAudit, "早班市, a later ride to the change", {132.0, 42.0}, {132.096813, 42.0}, 5 * 60},
      {&firstBus, &firstBusAudit, "早班市, a farther first stop", {132.0, 42.0}, {132.098023, 42.02698}, 4 * 60 + 50},
      {service_, &shike, "last 夜1路 in time", kLaneEnd, kBesideYi, 22 * 60 + 40},
      {service_, &shike, "last 夜1路 missed", kLaneEnd, kBesideYi, 22 * 60 + 50},
      {service_, &shike, "7路 twice", kBesideXikou, kBesideDongkou, 12 * 60},
      {service_, &shike, "3路 across the street", kBesideBing, kBesideDing, 12 * 60},
  };
  for (const auto& c : cases) {
    Record route = c.service->transit({c.from, c.to, 0, "", c.minute})["route"];
    std::string what;
    EXPECT_LE(c.audit->missedBy(route, c.from, c.to, c.minute, &what), kSameSeconds) << c.label << ": " << what;
  }
}

// 极北市, far from the equator: 长街 runs east along 78° N from 甲站 (15.000) to 乙站 (15.300); 1路
// rides it every 4 minutes. The start is 2,499.8 m north-east of 甲站 and 1.8 km north of every
// street, further than 1,000 m from every stop: the plane, drawn at the streets' latitude, makes
// that a little over 2,500 m, yet on the ground 甲站 is within the far ring and riding beats walking.
const std::string kFarNorthOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="78.0" lon="14.990"/>
  <node id="2" lat="78.0" lon="15.000"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="3" lat="78.0" lon="15.300"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="4" lat="78.0" lon="15.310"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="secondary"/><tag k="name" v="长街"/></way>
  <relation id="201"><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1路"/><tag k="name" v="1路(甲站--乙站)"/><tag k="interval" v="4"/></relation>
</osm>
)osm";

TEST_F(PlanRulesTest, AnEndBeyondTheStreetsReachesTheStopsOfItsRing) {
  build(kFarNorthOsm, dir_->path() / "north");
  geo::CityPackage package(dir_->path() / "north" / "shike.citypack");
  geo::Routing routing(package);
  const geo::LonLat start{15.076484, 78.015902}, besideYi{15.3, 78.0003};
  ASSERT_NEAR(geo::metres(start, {15.0, 78.0}), 2499.8, 0.05);
  const Record transits = routing.transit(start, besideYi, 0, 12 * 60)["transits"];
  ASSERT_FALSE(transits.empty());
  EXPECT_EQ(riddenLines(transits[0]), std::vector<std::string>{"1路"}) << transits[0].dump().substr(0, 400);
}

// With no line riding west, a night search from 乙站 to 北巷 costs as many searches however many
// times of day the lines begin to run: four (05:00 to 06:00), or two without 早2路 and 早3路.
TEST_F(PlanRulesTest, NightSearchesDoNotGrowWithFirstBusTimes) {
  std::string fewer = hesha::test::geo::kPlanRulesOsm;
  for (const char* ref : {"早2路", "早3路"}) {
    const auto at = fewer.rfind("<relation", fewer.find(fmt::format(R"(v="{}")", ref)));
    fewer.erase(at, fewer.find("</relation>", at) + std::string_view("</relation>\n").size() - at);
  }
  build(fewer, dir_->path() / "fewer");
  std::vector<std::uint64_t> searches;
  for (const fs::path& folder : {maps(), dir_->path() / "fewer"}) {
    geo::CityPackage package(folder / "shike.citypack");
    EXPECT_EQ(package.lines().size(), folder == maps() ? 10u : 8u);
    geo::Routing routing(package);
    Record route = routing.transit(kBesideYi, kLaneEnd, 0, 3 * 60);
    EXPECT_TRUE(route["transits"].empty());
    searches.push_back(routing.transitSearches());
  }
  EXPECT_GT(searches[0], 0u);
  EXPECT_EQ(searches[0], searches[1]);
}

}  // namespace
