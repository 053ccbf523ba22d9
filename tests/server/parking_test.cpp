// Driving's and the nearby maps' points on the stand-in server: what the
// map-cloud tables hold, the live free spaces of the car parks, the best taxi
// points and place favourites from a map's card.
#include <nlohmann/json.hpp>
#include <set>

#include "server/citydata/geo.h"
#include "server/methods.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isMissing;
using platform::base::textOf;

// Adds three helpers to the clocked server: a raw map-cloud table search over HTTP, a reader of
// system parameters, and the live parking query.
class PointServerTest : public ClockedServerTest {
 protected:
  // The map-cloud table search as the map screens send it; `table` is the setting naming the table.
  Record cloud(std::string_view table, const std::string& centre, int radius, const std::string& words = "") {
    httplib::Client http("127.0.0.1", sim_->port());
    httplib::Params query = {{"key", setting(param::kMapCloudKey)},
                             {"tableid", setting(table)},
                             {"center", centre},
                             {"radius", std::to_string(radius)},
                             {"limit", "50"},
                             {"page", "1"},
                             {"keywords", words}};
    // The path joins the base of the map-server address with the configured service name, using
    // the config keys as spelled.
    auto path = basePath(textOf(config_, "HttpServerMapAddr")) + textOf(config_, "HttpSeverMapName");
    auto result = http.Get(path, query, httplib::Headers{});
    // A failed request yields an empty object, so the callers' "datas" and "count" lookups find
    // nothing rather than crash on an empty body.
    return result ? Record::parse(result->body, nullptr, false) : Record::object();
  }
  // A missing parameter reads as an empty string.
  std::string setting(std::string_view name) { return sim_->store().systemParam(name).value_or(""); }
  Record live(const std::string& ids, const std::string& codes) {
    // The two comma lists pair by position: the nth id goes with the nth system code.
    return client().call("Hesha_ParkingReal_Query", {{"parkId", ids}, {"parkSysCode", codes}})["parkInfoList"];
  }

  // The centre is written as longitude first, then latitude, as the map-cloud query expects.
  const std::string centre_ = "120.155000,30.274000";
};

TEST_F(PointServerTest, CloudTablesHoldWhatTheMapsNeed) {
  Record parks = cloud(param::kParkingTable, centre_, 2000)["datas"];
  EXPECT_GE(parks.size(), 8u);
  int uncounted = 0, padded = 0;
  for (const auto& p : parks) {
    uncounted += !p.contains("total_num");
    // The car park id is kept as the text "007" with its leading zeros.
    padded += p["park_id"] == "007";
  }
  // Exactly one car park within 2,000 m lacks a total_num field.
  EXPECT_EQ(uncounted, 1);
  EXPECT_EQ(padded, 1);
  EXPECT_EQ(cloud(param::kParkingTable, centre_, 2000, "医院")["count"], 0) << "the screens fall back to places";

  int shared = 0, unaddressed = 0;
  // The service types are searched as keywords. Each type must return at least three points.
  for (const char* type : {"J", "I", "H"}) {
    Record points = cloud(param::kServiceTable, centre_, 5000, type)["datas"];
    EXPECT_GE(points.size(), 3u) << type;
    for (const auto& p : points) {
      // A '/' in tel marks several numbers sharing one field.
      shared += textOf(p, "tel").find('/') != std::string::npos;
      unaddressed += textOf(p, "_address").empty();
    }
  }
  EXPECT_GE(shared, 1);
  EXPECT_EQ(unaddressed, 1);
  // Each word must match between two and four points, so a broad match that returns many rows also
  // fails.
  for (const char* word : {"银行", "一卡通", "加油站", "监测点", "R"}) {
    auto count = cloud(param::kServiceTable, centre_, 5000, word)["datas"].size();
    EXPECT_GE(count, 2u) << word;
    EXPECT_LE(count, 4u) << word;
  }
  EXPECT_TRUE(cloud(param::kServiceTable, centre_, 5000, "医院")["datas"].empty());

  // Bicycles: six or more within 1,000 m, two at one distance, number and text codes, one without docks.
  Record bikes = cloud(param::kBicycleTable, centre_, 1000)["datas"];
  EXPECT_GE(bikes.size(), 6u);
  std::set<long> distances;
  int numbers = 0, texts = 0, undocked = 0;
  for (const auto& b : bikes) {
    // _distance is read as a whole number of metres.
    distances.insert(b["_distance"].get<long>());
    numbers += b["bike_site_code"].is_number();
    texts += b["bike_site_code"].is_string();
    undocked += !b.contains("total_num");
  }
  // Fewer distinct distances than rows means at least two stations share a distance.
  EXPECT_LT(distances.size(), bikes.size()) << "two stations at one whole-metre distance";
  EXPECT_GT(numbers, 0);
  EXPECT_GT(texts, 0);
  EXPECT_EQ(undocked, 1);
  // A second centre, 2 km north, finds its own cluster, while a third finds nothing within 1,000
  // m.
  EXPECT_GE(cloud(param::kBicycleTable, "120.155000,30.292000", 1000)["datas"].size(), 3u) << "the cluster 2 km north";
  EXPECT_TRUE(cloud(param::kBicycleTable, "120.205000,30.314000", 1000)["datas"].empty());
}

// Hours of Monday 2026-12-14, city time.
std::int64_t mondayAt(int hour, int minute = 0) { return kMondayMorning + (hour - 8) * 3600 + minute * 60; }

TEST_F(PointServerTest, LiveFreeSpacesKeepTheirBandsAndMoveEveryFiveMinutes) {
  // 市民中心 always full, 中山路 few, 武林广场 ("007", known live as 7) many.
  struct Park {
    const char *id, *code;
    int low, high;
  } central[] = {{"P1001", "HSP01", 0, 19}, {"P1002", "HSP01", 20, 39}, {"007", "HSP02", 40, 100000}};
  for (int hour = 0; hour < 24; ++hour) {
    // Each hour is sampled at seven minutes past.
    now_ = mondayAt(hour, 7);
    Record list = live("P1001,P1002,007", "HSP01,HSP01,HSP02");
    ASSERT_EQ(list.size(), 3u) << hour;
    for (std::size_t i = 0; i < 3; ++i) {
      const int free = list[i]["freePos"].get<int>();
      EXPECT_GE(free, central[i].low) << hour << " " << central[i].id;
      EXPECT_LE(free, central[i].high) << hour << " " << central[i].id;
    }
    // The third park, asked for as "007", is reported with the id "7".
    EXPECT_EQ(list[2]["parkId"], "7");
  }
  // Request order; a code that is not the id's, an unknown id and the car park without a counter are left out;
  // the offline counter answers null.
  now_ = mondayAt(12);
  // Of the six pairs, P1003, P1006 and "nope" are left out. The three kept come back in request
  // order.
  Record list = live("P1010,P1009,P1003,P1006,nope,7", "HSP02,HSP01,HSP01,HSP03,HSP01,HSP02");
  ASSERT_EQ(list.size(), 3u) << list;
  EXPECT_EQ(list[0]["parkId"], "P1010");
  EXPECT_TRUE(list[0]["freePos"].is_null());
  EXPECT_EQ(list[1]["parkId"], "P1009");
  EXPECT_TRUE(list[1]["freePos"].is_number());
  EXPECT_EQ(list[2]["parkId"], "7") << "7 names 007";
  // Empty lists give an empty list.
  EXPECT_TRUE(live("", "").empty());

  std::set<int> seen;
  // Twelve five-minute slots from noon. Slot 3, for example, reads at 12:15:00 and again at
  // 12:19:59 (299 s later), and both reads must agree. Across the slots the figure must take more
  // than one value.
  for (int slot = 0; slot < 12; ++slot) {
    now_ = mondayAt(12, slot * 5);
    const int free = live("P1009", "HSP01")[0]["freePos"].get<int>();
    now_ += 299;
    EXPECT_EQ(live("P1009", "HSP01")[0]["freePos"].get<int>(), free) << "steady within five minutes";
    seen.insert(free);
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST_F(PointServerTest, BestTaxiPointsInTheCoveredDistrictOnly) {
  const std::string district = taxiDistrict(defaultMapsDir());
  ASSERT_FALSE(district.empty());
  struct Case {
    // Coordinates are passed as text, so "north" checks that a non-numeric latitude is refused
    // like an uncovered place.
    const char *lat, *lon;
    bool covered;
  } cases[] = {
      {"30.278000", "120.160000", true},   // north-east of the centre
      {"30.274100", "120.155100", true},   // the centre
      {"30.270000", "120.160000", false},  // the south-east district
      {"30.300000", "120.110000", false},  // the north-west district
      {"31.500000", "121.500000", false},  // no city
      {"north", "120.160000", false},
  };
  for (const auto& c : cases) {
    Record reply = client().call("Hesha_BestCar_Query", {{"geoLat", c.lat}, {"geoLon", c.lon}});
    if (!c.covered) {
      // Uncovered places must get exactly this two-field reply, with nothing more.
      EXPECT_EQ(reply, (Record{{"success", false}, {"message", "该区域暂无打车数据"}})) << c.lat;
      continue;
    }
    ASSERT_TRUE(succeeded(reply)) << c.lat << " in " << district << reply;
    Record points = reply["result"];
    ASSERT_FALSE(points.empty());
    EXPECT_LE(points.size(), 5u);
    const double lat = std::stod(c.lat), lon = std::stod(c.lon);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double pLat = std::stod(textOf(points[i], "geoLat")), pLon = std::stod(textOf(points[i], "geoLon"));
      // metres() takes longitude before latitude for each point.
      const double straight = citydata::metres(lon, lat, pLon, pLat);
      // 600.5 m allows half a metre of rounding on a 600 m radius.
      EXPECT_LE(straight, 600.5);
      // The metre of slack absorbs rounding of the reported distance.
      EXPECT_GE(std::stod(textOf(points[i], "distance")) + 1, straight) << "walking is never shorter";
      const int score = std::stoi(textOf(points[i], "score"));
      EXPECT_TRUE(score >= 0 && score <= 100);
      // Each point is compared with every earlier one. Scores must not rise down the list, and
      // points must stand at least 100 m apart.
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_GE(std::stoi(textOf(points[j], "score")), score) << "best first";
        EXPECT_GE(citydata::metres(pLon, pLat, std::stod(textOf(points[j], "geoLon")),
                                   std::stod(textOf(points[j], "geoLat"))),
                  100);
      }
    }
  }
}

TEST_F(PointServerTest, ACategoryWordFindsEveryPointOfItsType) {
  // The service-station and Around Me maps send these words; the rows of the type hold them or not.
  for (auto [word, type] : {std::pair{"汽车维修", "J"}, {"驾校", "I"}, {"4S", "H"}, {"加油站", "K"}}) {
    Record points = cloud(param::kServiceTable, centre_, 5000, word)["datas"];
    Record typed = cloud(param::kServiceTable, centre_, 5000, type)["datas"];
    EXPECT_EQ(points.size(), typed.size()) << word;
    for (const auto& p : points) EXPECT_EQ(p["servPosType"], type) << word;
  }
}

TEST_F(PointServerTest, PlaceFavouritesFromACardAreSavedOnce) {
  const httplib::Params park = {{"servPosName", "武林广场地下停车场"},
                                {"appId", "105"},
                                {"servPosType", "Z"},
                                {"geoLon", "120.162500"},
                                {"geoLat", "30.279000"},
                                {"servPosCode", "007"},
                                {"pubUserId", "1001"}};
  Record anonymous = client().call("Hesha_WebService_Add", park);
  // Without a session the reply sets the timeout flag instead of saving.
  EXPECT_TRUE(platform::base::isTrueFlag(anonymous, "timeout"));
  EXPECT_FALSE(succeeded(anonymous));
  Client walker = loggedIn(kWalker, kWalkerPassword);
  Record added = walker.call("Hesha_WebService_Add", park);
  EXPECT_TRUE(succeeded(added));
  EXPECT_EQ(added["message"], "收藏成功");
  // httplib::Params is a multimap, so each variant erases the field first. Emplacing alone would
  // send the name or appId twice.
  httplib::Params renamed = park;
  renamed.erase("servPosName");
  renamed.emplace("servPosName", "武林广场停车场");
  httplib::Params unknown = park;
  unknown.erase("appId");
  unknown.emplace("appId", "999");
  httplib::Params nameless = park;
  nameless.erase("servPosName");
  const std::vector<const httplib::Params*> refusedCases = {&park, &renamed, &unknown, &nameless};
  // Each variant, including the very first request repeated, is refused with an error message.
  for (const httplib::Params* params : refusedCases) {
    Record refused = walker.call("Hesha_WebService_Add", *params);
    EXPECT_FALSE(succeeded(refused));
    EXPECT_FALSE(isMissing(refused["errors"], "ERRORS_MSG")) << refused;
  }
  // Changing only the name still counts as the saved favourite, so it gets the already-saved
  // message.
  EXPECT_EQ(walker.call("Hesha_WebService_Add", renamed)["errors"]["ERRORS_MSG"], "已收藏") << "same feature and code";
}

}  // namespace
}  // namespace citysim::test
