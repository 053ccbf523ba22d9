// Trip planning on the stand-in server: home and office, the daily trips,
// road favourites from a plan, common addresses and the bicycle ride in place
// of a walk, all for the session user only.
#include <fmt/core.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "server/bicycle_leg.h"
#include "server/geo/geo_service.h"
#include "server/methods.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isMissing;
using platform::base::isTrueFlag;
using platform::base::textOf;

class TripServerTest : public ClockedServerTest {
 protected:
  Record places(Client& app, const char* type) {
    return app.call("Hesha_Daily_HomeOffinceRoad_Query", {{"roadType", type}})["RETDATA"];
  }
  Record trip(Client& app, const char* type) {
    return app.call("Hesha_DailySetting_Query", {{"roadType", type}})["result"];
  }
  Record saveTrip(Client& app, httplib::Params params) {
    params.emplace("editType", "add");
    return app.call("Hesha_Daily_PlanSaveOrDelet", params);
  }
  Record addRoads(Client& app, const Record& roads) {
    return app.call("Hesha_Road_Add", {{"pubUserId", "1001"}, {"roadType", "D"}, {"ROADS_JSON", roads.dump()}});
  }
  // The quickest plan of the citizen's commute, from home to the office at 09:00.
  Record commuteAtNine() {
    Client citizen = loggedIn(kCitizen, kCitizenPassword);
    auto degrees = [](const Record& place, const char* key) { return std::stod(textOf(place, key)); };
    Record home = places(citizen, "A")[0], office = places(citizen, "B")[0];
    geo::GeoService service(defaultMapsDir(), 1, [this] { return now_.load(); });
    geo::LonLat from{degrees(home, "geoLon"), degrees(home, "geoLat")};
    geo::LonLat to{degrees(office, "geoLon"), degrees(office, "geoLat")};
    EXPECT_NEAR(geo::metres(from, to), 9000, 500);
    return service.transit({from, to, 0, "禾沙市", 9 * 60})["route"]["transits"][0];
  }
  std::int64_t roadFavourites(std::int64_t user) {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare("SELECT count(*) FROM favourites WHERE kind = 'road' AND user_id = ?1");
    query.bind(1, user);
    return query.step() ? query.integer(0) : -1;
  }
};

TEST_F(TripServerTest, HomeAndOfficeOfTheSessionUserOnly) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  for (const char* type : {"A", "B"}) {
    auto list = places(citizen, type);
    ASSERT_EQ(list.size(), 1u) << type;
    for (const auto* key : {"roadType", "geoLat", "geoLon", "cityName", "districtName", "roadName", "coltRoadId"})
      EXPECT_FALSE(isMissing(list[0], key)) << key;
  }
  EXPECT_TRUE(places(walker, "A").empty()) << "no home";
  EXPECT_TRUE(places(walker, "B").empty()) << "no office";
  Record lapsed = client().call("Hesha_Daily_HomeOffinceRoad_Query", {{"roadType", "A"}});
  EXPECT_TRUE(isTrueFlag(lapsed, "timeout"));
  EXPECT_FALSE(isTrueFlag(lapsed["json"], "success"));

  // A save upserts by type, keeping the id; the sent user id is never trusted.
  const httplib::Params office = {{"roadType", "B"},       {"editType", "add"},        {"pubUserId", "1001"},
                                  {"cityName", "禾沙市"},  {"districtName", "禾中区"}, {"roadName", "解放路"},
                                  {"geoLat", "30.271000"}, {"geoLon", "120.158000"}};
  EXPECT_EQ(walker.call("Hesha_Daily_HomeOfficeMsgAddOrDelete", office)["success"], 1);
  const std::string id = textOf(places(walker, "B")[0], "coltRoadId");
  httplib::Params moved = office;
  moved.erase("roadName");
  moved.emplace("roadName", "中山路");
  EXPECT_EQ(walker.call("Hesha_Daily_HomeOfficeMsgAddOrDelete", moved)["success"], 1);
  auto walkerOffice = places(walker, "B");
  ASSERT_EQ(walkerOffice.size(), 1u);
  EXPECT_EQ(walkerOffice[0]["roadName"], "中山路");
  EXPECT_EQ(textOf(walkerOffice[0], "coltRoadId"), id) << "the id is kept";
  EXPECT_NE(places(citizen, "B")[0]["roadName"], "中山路");

  for (auto [key, value] : {std::pair{"roadType", "C"}, {"geoLat", "north"}, {"geoLon", ""}, {"editType", "x"}}) {
    httplib::Params bad = office;
    bad.erase(key);
    bad.emplace(key, value);
    EXPECT_FALSE(succeeded(walker.call("Hesha_Daily_HomeOfficeMsgAddOrDelete", bad))) << key;
  }
  Record refused = client().call("Hesha_Daily_HomeOfficeMsgAddOrDelete", office);
  EXPECT_TRUE(isTrueFlag(refused, "timeout"));
  EXPECT_FALSE(succeeded(refused));

  // A delete needs the user's own id with its type: anything else changes nothing.
  const std::string citizenHome = textOf(places(citizen, "A")[0], "coltRoadId");
  struct Delete {
    Client* app;
    std::string id;
    const char* type;
    bool deleted;
  } deletes[] = {
      {&walker, citizenHome, "A", false},  // someone else's
      {&walker, id, "A", false},           // own id, other type
      {&walker, "", "B", false},           // no id
      {&walker, id, "B", true},
  };
  for (const auto& d : deletes) {
    Record reply = d.app->call("Hesha_Daily_HomeOfficeMsgAddOrDelete",
                               {{"coltRoadId", d.id}, {"roadType", d.type}, {"editType", "del"}, {"USERID", "1001"}});
    EXPECT_EQ(succeeded(reply), d.deleted) << d.id << d.type << reply;
  }
  EXPECT_TRUE(places(walker, "B").empty());
  EXPECT_EQ(places(citizen, "A").size(), 1u);
}

TEST_F(TripServerTest, DailyTripsAreKeptPerTypeWithTheirId) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  Record work = trip(citizen, "A");
  EXPECT_EQ(work["tripSche"], "1111100");
  EXPECT_EQ(work["startTime"], "07:45");
  ASSERT_EQ(work["coltroads"].size(), 2u);
  EXPECT_FALSE(isMissing(work["coltroads"][0], "roadName"));
  const std::string id = textOf(work, "tripScheId");
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(trip(citizen, "B"), Record::object()) << "no trip home";
  EXPECT_EQ(trip(walker, "A"), Record::object());
  Record lapsed = client().call("Hesha_DailySetting_Query", {{"roadType", "A"}});
  EXPECT_TRUE(isTrueFlag(lapsed, "timeout"));
  // Without a session nothing is saved or deleted, whatever user id is sent.
  for (const char* edit : {"add", "del"}) {
    Record refused = client().call(
        "Hesha_Daily_PlanSaveOrDelet",
        {{"tripType", "A"}, {"editType", edit}, {"tripScheId", id}, {"tripSche", "0000011"}, {"USERID", "1001"}});
    EXPECT_TRUE(isTrueFlag(refused, "timeout")) << edit;
    EXPECT_FALSE(isTrueFlag(refused["json"], "success")) << edit;
  }
  EXPECT_EQ(trip(citizen, "A")["tripSche"], "1111100");

  // A repeat save replaces the trip and keeps its id.
  const Record roads = Record::array({{{"roadName", "解放路"}, {"cityName", "禾沙市"}, {"favRoadIndex", "1"}}});
  Record saved = saveTrip(citizen, {{"tripType", "A"},
                                    {"tripSche", "1010100"},
                                    {"startTime", "08:10"},
                                    {"coltroads", roads.dump()},
                                    {"pubUserId", "1002"}});
  EXPECT_TRUE(isTrueFlag(saved["json"], "success")) << saved;
  work = trip(citizen, "A");
  EXPECT_EQ(textOf(work, "tripScheId"), id);
  EXPECT_EQ(work["tripSche"], "1010100");
  EXPECT_EQ(work["coltroads"], roads);
  EXPECT_EQ(trip(walker, "A"), Record::object()) << "the sent user id was ignored";

  // Bad input is refused and changes nothing.
  Record many = Record::array();
  for (int i = 0; i < 31; ++i) many.push_back({{"roadName", "路" + std::to_string(i)}});
  const httplib::Params bad[] = {
      {{"tripType", "A"}, {"tripSche", "111110"}}, {{"tripType", "A"}, {"tripSche", "1111102"}},
      {{"tripType", "A"}, {"startTime", "8:00"}},  {{"tripType", "A"}, {"startTime", "24:00"}},
      {{"tripType", "A"}, {"startTime", "07:60"}}, {{"tripType", "A"}, {"coltroads", many.dump()}},
      {{"tripType", "A"}, {"coltroads", "{oops"}}, {{"tripType", "C"}},
  };
  for (const auto& params : bad)
    EXPECT_FALSE(isTrueFlag(saveTrip(citizen, params)["json"], "success")) << params.begin()->second;
  EXPECT_EQ(trip(citizen, "A")["tripSche"], "1010100");

  // A delete needs the user's own id of that type.
  auto remove = [](Client& app, const std::string& tripId, const char* type) {
    return isTrueFlag(app.call("Hesha_Daily_PlanSaveOrDelet",
                               {{"tripType", type}, {"tripScheId", tripId}, {"editType", "del"}})["json"],
                      "success");
  };
  EXPECT_FALSE(remove(walker, id, "A")) << "someone else's trip";
  EXPECT_FALSE(remove(citizen, id, "B"));
  EXPECT_TRUE(remove(citizen, id, "A"));
  EXPECT_EQ(trip(citizen, "A"), Record::object());
  EXPECT_TRUE(isTrueFlag(saveTrip(walker, {{"tripType", "B"}})["json"], "success")) << "defaults when left out";
  EXPECT_EQ(trip(walker, "B")["tripSche"], "1111111");
}

TEST_F(TripServerTest, RoadFavouritesFromAPlanAndCommonAddresses) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);
  const Record jiefang = {{"provinceName", "禾江省"}, {"cityName", "禾沙市"},  {"districtName", "禾中区"},
                          {"roadName", "解放路"},     {"geoLat", "30.274000"}, {"geoLon", "120.165000"}};
  const Record unknown = {{"cityName", "禾沙市"}, {"districtName", ""}, {"roadName", "无名小道"}};
  const std::int64_t before = roadFavourites(1001);

  Record added = addRoads(walker, Record::array({jiefang}));
  EXPECT_TRUE(succeeded(added)) << added;
  EXPECT_EQ(added["message"], "收藏成功");
  EXPECT_EQ(roadFavourites(1001), before) << "the sent pubUserId was ignored";
  Record again = addRoads(walker, Record::array({jiefang}));
  EXPECT_FALSE(succeeded(again));
  EXPECT_EQ(again["message"], "已收藏");
  EXPECT_TRUE(succeeded(addRoads(walker, Record::array({jiefang, unknown})))) << "one of them is new";
  for (const char* bad : {"", "[]", "{oops", "[{\"cityName\":\"禾沙市\"}]"})
    EXPECT_FALSE(succeeded(walker.call("Hesha_Road_Add", {{"ROADS_JSON", bad}}))) << bad;
  EXPECT_TRUE(
      isTrueFlag(client().call("Hesha_Road_Add", {{"ROADS_JSON", Record::array({jiefang}).dump()}}), "timeout"));

  // The saved road names the package's road; one the package lacks has no id.
  Record roads = walker.call("Hesha_Road_Query", {{"rows", "20"}})["dataGridData"]["rows"];
  bool named = false;
  for (const auto& road : roads) {
    if (road["roadName"] == "解放路") named = !isMissing(road, "roadId");
    if (road["roadName"] == "无名小道") {
      EXPECT_TRUE(isMissing(road, "roadId"));
    }
  }
  EXPECT_TRUE(named);

  // Common addresses: road favourites with coordinates, newest first, and the hot spots.
  Record common = walker.call("Lostra_GetCommonAddress_Query", {{"pubUserId", "1001"}});
  EXPECT_EQ(common["success"], 1);
  ASSERT_EQ(common["RETDATA"].size(), 1u);
  EXPECT_EQ(common["RETDATA"][0]["roadName"], "解放路");
  for (const auto* key : {"coltRoadId", "geoLat", "geoLon", "cityName"})
    EXPECT_FALSE(isMissing(common["RETDATA"][0], key)) << key;
  Record citizens = citizen.call("Lostra_GetCommonAddress_Query")["RETDATA"];
  EXPECT_EQ(citizens.size(), 3u) << "three seeded roads carry coordinates";
  Record spots = common["SCENICRECOM"];
  ASSERT_EQ(spots.size(), 8u);
  for (const auto& spot : spots) {
    EXPECT_TRUE(spot["geoLat"].is_number() && spot["geoLon"].is_number()) << spot;
    EXPECT_FALSE(isMissing(spot, "scenicName"));
  }
  Record loggedOut = client().call("Lostra_GetCommonAddress_Query");
  EXPECT_EQ(loggedOut["success"], 1);
  EXPECT_TRUE(loggedOut["RETDATA"].empty());
  EXPECT_EQ(loggedOut["SCENICRECOM"], spots);
}

// A failed address look-up leaves an empty name at 0°,0°; such a place, or a
// name that is no text, never replaces what the user saved. Text that is not
// UTF-8 is refused as a bad request with its reason, never a server error.
TEST_F(TripServerTest, SavedPlacesNeedANameAPlaceAndText) {
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  const Record home = places(citizen, "A");
  const httplib::Params good = {{"roadType", "A"},          {"editType", "add"},    {"cityName", "禾沙市"},
                                {"districtName", "禾中区"}, {"roadName", "解放路"}, {"geoLat", "30.271000"},
                                {"geoLon", "120.158000"}};
  struct Case {
    const char* label;
    httplib::Params changes;
    int status;
  } cases[] = {
      {"at 0,0", {{"geoLat", "0"}, {"geoLon", "0"}}, 200},
      {"at 0,0 without names", {{"geoLat", "0.000000"}, {"geoLon", "-0.0"}, {"roadName", ""}}, 200},
      {"no name", {{"roadName", ""}}, 200},
      {"a blank name", {{"roadName", "  "}}, 200},
      {"a NUL in the name", {{"roadName", std::string("解放") + '\0' + "路"}}, 400},
      {"a name that is no UTF-8", {{"roadName", "\xe8\xa7"}}, 400},
      {"another text that is no UTF-8", {{"districtName", "\xff"}}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    httplib::Params sent = good;
    for (const auto& [key, value] : c.changes) {
      sent.erase(key);
      sent.emplace(key, value);
    }
    Record reply = citizen.call("Hesha_Daily_HomeOfficeMsgAddOrDelete", sent);
    EXPECT_EQ(citizen.status(), c.status);
    EXPECT_FALSE(succeeded(reply));
    EXPECT_FALSE(textOf(reply, "message").empty()) << reply;
    EXPECT_EQ(places(citizen, "A"), home);
  }

  const std::int64_t before = roadFavourites(1001);
  const Record road = {{"cityName", "禾沙市"}, {"districtName", "禾中区"}, {"roadName", "新开路"}};
  Record atNullIsland = road;
  atNullIsland["geoLat"] = "0";
  atNullIsland["geoLon"] = "0";
  Record nul = road;
  nul["roadName"] = std::string("新开") + '\0' + "路";
  for (const Record& bad : {atNullIsland, nul}) {
    Record reply = addRoads(citizen, Record::array({bad}));
    EXPECT_FALSE(succeeded(reply)) << bad;
    EXPECT_FALSE(textOf(reply, "message").empty()) << reply;
  }
  Record trip = saveTrip(citizen, {{"tripType", "B"}, {"coltroads", Record::array({nul}).dump()}});
  EXPECT_FALSE(succeeded(trip)) << trip;
  EXPECT_EQ(roadFavourites(1001), before);
}

// The citizen's commute at 09:00: the quickest plan changes once. A bicycle
// stands in for one of its walks only where it saves time: the first walk's
// stations lie behind its start and past its stop, so riding between them
// walks further than the walk itself, and none is offered.
TEST_F(TripServerTest, TheCommutesWalksOfferABicycleOnlyWhereItSavesTime) {
  Record plan = commuteAtNine();
  EXPECT_EQ(plan["changes"], 1);
  auto text = [](const Record& v) { return fmt::format("{:f}", v.get<double>()); };
  auto at = [](const Record& point) { return geo::LonLat{point["lng"].get<double>(), point["lat"].get<double>()}; };
  int walks = 0;
  for (const auto& segment : plan["segments"]) {
    if (!segment.contains("walking")) continue;
    const Record& walk = segment["walking"];
    const std::string id = std::to_string(2 * walks++);
    Record reply = client().call("Hesha_BicyclePlan_Query", {{"id", id},
                                                             {"mapApiType", "2"},
                                                             {"startPointLng", text(walk["origin"]["longitude"])},
                                                             {"startPointLat", text(walk["origin"]["latitude"])},
                                                             {"endPointLng", text(walk["destination"]["longitude"])},
                                                             {"endPointLat", text(walk["destination"]["latitude"])}});
    EXPECT_EQ(reply["id"], id);
    if (id == "0") {
      EXPECT_TRUE(reply["startBicycle"].empty()) << "the first walk, " << walk["distance"] << " m: " << reply;
    }
    if (reply["startBicycle"].empty()) continue;
    const double walked = geo::metres(at(reply["startPoint"]), at(reply["startBicycle"])) +
                          geo::metres(at(reply["endBicycle"]), at(reply["endPoint"]));
    EXPECT_LT(walked, walk["distance"].get<double>()) << "walk " << id << ": " << reply;
  }
  EXPECT_GE(walks, 2);
}

// The commute's last walk leaves 秋涛路 at the stop and crosses the block
// westward to the office: its words say so rather than walking on along
// the street.
TEST_F(TripServerTest, TheCommutesLastWalkTellsTheWayItIsDrawn) {
  Record plan = commuteAtNine();
  const Record& last = plan["segments"].back();
  ASSERT_TRUE(last["buslines"].empty()) << plan;
  const Record& step = last["walking"]["steps"].back();
  EXPECT_EQ(step["instruction"].get<std::string>(), "向西步行480米") << last;
  EXPECT_EQ(step["road"].get<std::string>(), "");
}

// The planner and the bus service read one timetable. At night, at dawn and
// late in the evening, every line a plan rides (and every other it offers
// beside it) runs when the rider reaches its stop by that line's own page on
// the bus service; a plan for later buses is for the first bus of a line it
// rides, as its page says ("现在无车，首班 …" tells that time).
TEST_F(TripServerTest, PlansRideOnlyWhatTheBusServiceRunsThen) {
  Client app = client();
  geo::GeoService service(defaultMapsDir(), 1, [this] { return now_.load(); });
  auto minuteOf = [](const std::string& hhmm) { return std::stoi(hhmm.substr(0, 2)) * 60 + std::stoi(hhmm.substr(3)); };
  std::map<std::string, std::pair<int, int>> pages;  // by ref: first and last bus, seconds of the day
  auto hoursOf = [&](const std::string& ref) {
    auto [at, added] = pages.try_emplace(ref);
    if (added) {
      Record line = app.call("Hesha_BusLine_DetailsQuery", {{"BUS_LINE_ID", ""},
                                                            {"BUS_LINE_NAME", ref},
                                                            {"FLAG", "1"},
                                                            {"DEVICE_ID", "d"},
                                                            {"PUB_USER_ID", ""}})["busLine"];
      EXPECT_FALSE(line.is_null()) << ref;
      const int first = minuteOf(textOf(line, "startTime")), last = minuteOf(textOf(line, "endTime"));
      // 00:00 - 23:59 is all night.
      at->second = {first * 60, first == 0 && last == 23 * 60 + 59 ? 24 * 3600 : last * 60};
    }
    return at->second;
  };
  auto place = [&](const char* name) {
    geo::PoiQuery query;
    query.keywords = name;
    query.city = "禾沙市";
    Record poi = service.pois(query)["pois"][0];
    return geo::LonLat{poi["location"]["longitude"], poi["location"]["latitude"]};
  };
  const std::pair<geo::LonLat, geo::LonLat> pairs[] = {
      {place("禾沙火车站"), place("禾沙火车站停车场")},   {{120.1025, 30.2415}, {120.1800, 30.2890}},  // home to office
      {{120.1800, 30.2890}, {120.1025, 30.2415}},         {{120.115, 30.229}, {120.205, 30.314}},
      {place("体育馆停车场"), place("机动车尾气监测点")},
  };
  int ridden = 0, riddenAtNight = 0;
  for (int asked : {3 * 60, 5 * 60 + 40, 23 * 60 + 50})
    for (std::size_t p = 0; p < std::size(pairs); ++p)
      for (int strategy : {0, 2, 3}) {
        const std::string label =
            fmt::format("pair {} at {:02}:{:02}, strategy {}", p, asked / 60, asked % 60, strategy);
        Record route = service.transit({pairs[p].first, pairs[p].second, strategy, "禾沙市", asked})["route"];
        const int start = minuteOf(route["time"]);
        bool startsAFirstBus = false;
        for (const auto& plan : route["transits"]) {
          double elapsed = 0;
          for (const auto& segment : plan["segments"]) {
            if (segment.contains("walking")) elapsed += segment["walking"]["duration"].get<double>();
            for (const auto& line : segment["buslines"]) {
              const std::string name = line["name"], ref = name.substr(0, name.find('('));
              const auto [first, last] = hoursOf(ref);
              const int reach = static_cast<int>(std::fmod(start * 60 + elapsed, 86400.0));
              EXPECT_TRUE(last >= first ? reach >= first && reach <= last : reach >= first || reach <= last)
                  << label << ": " << name << " reached at second " << reach << " of the day, its page " << first << "-"
                  << last;
              startsAFirstBus = startsAFirstBus || first == start * 60;
              ++ridden;
              if (asked == 3 * 60 && start == asked) ++riddenAtNight;
            }
            if (!segment["buslines"].empty())
              elapsed += segment["buslines"][0]["headway"].get<double>() / 2 +
                         segment["buslines"][0]["duration"].get<double>();
          }
        }
        if (start != asked) {
          EXPECT_TRUE(startsAFirstBus) << label << ": plans for " << route["time"] << ", no line's first bus";
        }
      }
  EXPECT_GT(ridden, 20);
  // At 03:00 some of those plans ride an all-night line then, not only walk.
  EXPECT_GT(riddenAtNight, 0);
  // The city's hours: 12路 and two others all night, every other line 05:30-23:00.
  Record lines = app.call("Hesha_BusLine_Query", {{"BUS_LINE_NAME", "路"}})["busLines"];
  ASSERT_GT(lines.size(), 3u);
  std::set<std::string> allNight;
  for (const auto& line : lines) {
    const std::string ref = line.value("busLineName", "");
    const auto [first, last] = hoursOf(ref);
    if (last == 24 * 3600)
      allNight.insert(ref);
    else
      EXPECT_EQ(std::pair(first, last), std::pair((5 * 60 + 30) * 60, 23 * 3600)) << ref;
  }
  EXPECT_EQ(allNight.size(), 3u);
  EXPECT_TRUE(allNight.contains("12路"));
  // 12路 runs all night: at 03:00 the station's plans take it then, not at dawn.
  Record night = service.transit({pairs[0].first, pairs[0].second, 0, "禾沙市", 3 * 60})["route"];
  EXPECT_EQ(night["time"], "03:00");
}

// A bicycle in place of a walk needs a walk of 300 m or more, a station near
// each end, and a ride that saves time on the walk.
TEST_F(TripServerTest, BicycleRidesNeedALongWalkAndStationsAtBothEndsAndSaveTime) {
  // 市民中心自行车站 120.1558,30.2745; 湖滨自行车站 120.1660,30.2600.
  struct Case {
    const char* name;
    const char *fromLon, *fromLat, *toLon, *toLat;
    bool ride;
  } cases[] = {
      {"two stations in reach", "120.155500", "30.274000", "120.166500", "30.260500", true},
      {"a walk under 300 m", "120.155500", "30.274000", "120.157500", "30.274000", false},
      {"no station near the end", "120.155500", "30.274000", "121.500000", "31.500000", false},
      {"unreadable", "east", "30.274000", "120.166500", "30.260500", false},
      // 513 m; the stations nearest its ends lie behind its start and past its end: 871 m on foot.
      {"stations that make the walk longer", "120.121000", "30.253000", "120.118800", "30.257200", false},
  };
  for (const auto& c : cases) {
    Record reply = client().call("Hesha_BicyclePlan_Query", {{"id", "4"},
                                                             {"startPointLng", c.fromLon},
                                                             {"startPointLat", c.fromLat},
                                                             {"endPointLng", c.toLon},
                                                             {"endPointLat", c.toLat}});
    EXPECT_EQ(reply["id"], "4") << c.name;
    EXPECT_EQ(!reply["startBicycle"].empty(), c.ride) << c.name << reply;
    if (!c.ride) {
      EXPECT_FALSE(reply.contains("endBicycle")) << c.name;
    } else {
      auto at = [](const Record& point) { return geo::LonLat{point["lng"].get<double>(), point["lat"].get<double>()}; };
      EXPECT_LT(geo::metres(at(reply["startPoint"]), at(reply["startBicycle"])) +
                    geo::metres(at(reply["endBicycle"]), at(reply["endPoint"])),
                geo::metres(at(reply["startPoint"]), at(reply["endPoint"])))
          << c.name << ": the ride walks less than the walk";
    }
  }
  EXPECT_FALSE(bicycleLeg(120.1, 30.2, 120.1, 30.2)) << "no walk at all";
}

}  // namespace
}  // namespace citysim::test
