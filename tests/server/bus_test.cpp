// Live buses on the stand-in server: the simulation on a fixture line, and
// the bus methods over the sample city on a server clock the test sets.
#include <atomic>
#include <map>
#include <set>

#include "platform/crypto/crypto.h"
#include "server/bus_sim.h"
#include "tests/server/clocked_server_fixture.h"

namespace citysim::test {
namespace {

using platform::base::textOf;

// 4 stops 500 m apart; one trip at 5 m/s leaving stop 0 at D.
TEST(BusSim, FixtureLineMovesAndCountsDownStopByStop) {
  // By the rows below, reaching stop 2 takes 220 s. That is 20 s more than the 200 s needed to
  // drive 1000 m at 5 m/s, so every dura counts down to D + 220. Row D + 110 has the bus standing
  // at stop 1 inside that time.
  bus::Direction line{{0, 1, 2, 3}, {0, 500, 1000, 1500}};
  const std::int64_t D = 1'000'000;
  const bus::Trip trip{D, 5.0};
  // One expectation per moment. It holds the vehicle's stop index and its position, which the rows
  // show as 0 while heading for that stop and 2 while standing at it. It also holds the arrival at
  // stop 2: seconds left, stop count left and metres left.
  struct Row {
    std::int64_t t;
    int strank, position;  // strank -1: no vehicle
    std::int64_t dura;     // -1: no arrival at stop 2
    int stations;
    std::int64_t distance;
  } rows[] = {
      {D - 30, -1, 0, -1, 0, 0},    {D - 10, 0, 2, 230, 2, 1000}, {D + 50, 1, 0, 170, 1, 750},
      {D + 110, 1, 2, 110, 1, 500}, {D + 225, 2, 2, 0, 0, 0},     {D + 250, 3, 0, -1, 0, 0},
      {D + 365, -1, 0, -1, 0, 0},
  };
  // Row D + 50 puts the bus 250 m out of stop 0 and heading for stop 1, so 750 m and 1 stop remain
  // to stop 2; stations works out as 2 minus the stop it heads for or stands at. Row D + 250 has
  // the bus past stop 2, so stop 2 lists nothing.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.t - D);
    // The trip yields no vehicle before it shows (D - 30) or after its run ends (D + 365).
    auto vehicle = bus::vehicleOf(line, trip, row.t);
    if (row.strank < 0) {
      EXPECT_FALSE(vehicle);
    } else {
      ASSERT_TRUE(vehicle);
      EXPECT_EQ(vehicle->strank, row.strank);
      EXPECT_EQ(vehicle->position, row.position);
    }
    // The single trip is passed as a one-element span.
    auto arrivals = bus::arrivalsAt(line, std::span(&trip, 1), 2, row.t);
    if (row.dura < 0) {
      EXPECT_TRUE(arrivals.empty());
    } else {
      ASSERT_EQ(arrivals.size(), 1u);
      EXPECT_EQ(arrivals[0].dura, row.dura);
      EXPECT_EQ(arrivals[0].stations, row.stations);
      EXPECT_EQ(arrivals[0].distance, row.distance);
    }
  }
}

// Each trip reaches stop 2 at its departure + 220 s, so at D + 200 the trips of D, D + 60 and D +
// 120 give 20, 80 and 140. The trip of D + 180 would give 200 but falls outside the first three.
// The list comes out soonest first although the trips are given out of order.
TEST(BusSim, ArrivalsAreTheSoonestThreeNotYetPast) {
  bus::Direction line{{0, 1, 2, 3}, {0, 500, 1000, 1500}};
  const std::int64_t D = 1'000'000;
  std::vector<bus::Trip> trips = {{D, 5.0}, {D + 60, 5.0}, {D + 120, 5.0}, {D + 180, 5.0}, {D - 400, 5.0}};
  auto arrivals = bus::arrivalsAt(line, trips, 2, D + 200);
  ASSERT_EQ(arrivals.size(), 3u);  // the trip of D - 400 has left; four remain, three are listed
  EXPECT_EQ(arrivals[0].dura, 20);
  EXPECT_EQ(arrivals[1].dura, 80);
  EXPECT_EQ(arrivals[2].dura, 140);
}

// The buses keep the package's timetable: one departure from stop 0 every headway from the first
// bus to the last, past midnight when the last is earlier, and all day from 00:00 to 24:00.
TEST(BusSim, DeparturesKeepThePackagesHoursAndHeadway) {
  // Window minutes are counted from this midnight; the set below holds absolute departure seconds.
  const std::int64_t midnight = 1797177600;  // Monday 2026-12-14 00:00 city time
  // Case one departs at 330, 340 and 350 within minutes 300 to 360. Case two keeps 1370 and 1380,
  // the 23:00 last bus included. Case three, from minute 1080 every 15 minutes, lands on 1440,
  // 1455, 1470 and 1485. Case four, every 8 minutes over 120 minutes, gives 15.
  struct Case {
    int first, last, headway;  // minutes, minutes, seconds
    int from, to;              // the minutes of the day observed
    std::int64_t expected;     // departures seen leaving in that span
  } cases[] = {
      {330, 1380, 600, 300, 360, 3},    // 05:30, 05:40, 05:50
      {330, 1380, 600, 1370, 1440, 2},  // 22:50, 23:00
      {1080, 60, 900, 1430, 1500, 4},   // past midnight: 00:00 to 00:45
      {0, 1440, 480, 120, 240, 15},     // all night
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // A two-stop route 50 m long carrying this case's first bus, last bus and headway; only its
    // timetable matters here.
    bus::Route route{"r1", "1路", {0, 1}, {0, 50}, c.first, c.last, c.headway};
    auto network = bus::networkOf({{"s0", "甲", 0, 0}, {"s1", "乙", 0, 0}}, {route}, 1);
    std::set<std::int64_t> seen;
    // The road from stop 0 to stop 1 is sampled every 10 s. The set keeps each departure once
    // however many samples see it, and departures outside the window are ignored.
    for (std::int64_t t = midnight + c.from * 60; t < midnight + c.to * 60; t += 10)
      for (const auto& trip : bus::tripsOnRoad(network, 0, 1, t))
        if (trip.departure >= midnight + c.from * 60 && trip.departure < midnight + c.to * 60) seen.insert(trip.departure);
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.expected);
    // Consecutive departures in the window are exactly one headway apart, so none is skipped or
    // doubled.
    for (auto it = seen.begin(); it != seen.end() && std::next(it) != seen.end(); ++it)
      EXPECT_EQ(*std::next(it) - *it, c.headway);
  }
}

// Bus methods are called through clients of the clocked server, whose time tests move with now_.
class BusServerTest : public ClockedServerTest {
 protected:
  // Asks for line details by id or name and a direction flag. The device id is fixed and the user
  // id is sent empty.
  Record details(Client& app, const std::string& id, const std::string& name, const std::string& flag) {
    return app.call(
        "Hesha_BusLine_DetailsQuery",
        {{"BUS_LINE_ID", id}, {"BUS_LINE_NAME", name}, {"FLAG", flag}, {"DEVICE_ID", "d"}, {"PUB_USER_ID", ""}});
  }
  Record lines(Client& app, const std::string& text) {
    return app.call("Hesha_BusLine_Query", {{"BUS_LINE_NAME", text}});
  }
};

TEST_F(BusServerTest, LinesAreFoundByShortNamePrefixFirstAndByNameAlone) {
  Client app = client();
  // Searching "1" must find at least three lines whose names carry no "(…)" tail.
  auto found = lines(app, "1");
  ASSERT_GE(found["busLines"].size(), 3u);
  // prefix turns false at the first name not starting with "1"; any later name that does start
  // with "1" then fails.
  bool prefix = true;
  for (const auto& line : found["busLines"]) {
    std::string name = textOf(line, "busLineName");
    EXPECT_EQ(name.find('('), std::string::npos) << name;
    if (!name.starts_with("1"))
      prefix = false;
    else
      EXPECT_TRUE(prefix) << name << " after a line that does not start with 1";
  }
  // A name matching no line gives an empty list.
  EXPECT_TRUE(lines(app, "没有")["busLines"].empty());

  // By name alone, with or without the "(…)" tail; the id wins over the name.
  auto byName = details(app, "", "12路(火车站--大学城)", "1");
  ASSERT_TRUE(succeeded(byName)) << byName.dump();
  EXPECT_EQ(textOf(byName["busLine"], "busLineName"), "12路");
  const std::string id = textOf(byName["busLine"], "busLineId");
  // Details asked for by id alone equal those asked for by name.
  EXPECT_EQ(details(app, id, "", "1")["busLine"], byName["busLine"]);
  EXPECT_EQ(details(app, id, "9路", "7")["busLine"], byName["busLine"]) << "id first; other flags count as 1";
  // An unknown name fails, and the reply carries no busLine at all.
  auto unknown = details(app, "", "999路", "1");
  EXPECT_FALSE(succeeded(unknown));
  EXPECT_FALSE(unknown.contains("busLine"));
}

TEST_F(BusServerTest, DetailsGiveStopsInRouteOrderAndDirectionOnesTermini) {
  Client app = client();
  // Direction 2 must list direction 1's stops in reverse, both numbered 0 up from their own start,
  // and every stop must carry a latitude.
  auto one = details(app, "", "12路", "1")["busLine"];
  auto two = details(app, "", "12路", "2")["busLine"];
  ASSERT_GT(one["stations"].size(), 2u);
  ASSERT_EQ(one["stations"].size(), two["stations"].size());
  for (std::size_t k = 0; k < one["stations"].size(); ++k) {
    EXPECT_EQ(textOf(one["stations"][k], "strank"), std::to_string(k));
    // For k, direction 2's stop k is direction 1's stop size - 1 - k; with 10 stops, two[0] is
    // one[9].
    EXPECT_EQ(textOf(two["stations"][k], "stationName"),
              textOf(one["stations"][one["stations"].size() - 1 - k], "stationName"));
    EXPECT_FALSE(platform::base::isMissing(one["stations"][k], "geoLat"));
  }
  // Termini and service hours are the same for both directions, and the start station is direction
  // 1's first stop.
  for (const auto* key : {"startStation", "endStation", "startTime", "endTime"}) EXPECT_EQ(one[key], two[key]) << key;
  EXPECT_EQ(one["startStation"], one["stations"][0]["stationName"]);
  EXPECT_EQ(textOf(two, "flag"), "2");
  EXPECT_EQ(textOf(one, "startTime"), "00:00") << "12路 runs all night";

  // 5路 runs one way: direction 2 has no stops.
  auto oneWay = details(app, "", "5路", "2");
  ASSERT_TRUE(succeeded(oneWay));
  EXPECT_TRUE(oneWay["busLine"]["stations"].empty());
  EXPECT_EQ(textOf(oneWay["busLine"], "startTime"), "05:30");

  // The stops that the most lines serve carry the advert.
  int advertised = 0;
  // Each line found by "路" is asked for direction 1. At least one stop among all of them must
  // carry an ADV key.
  const auto all = lines(app, "路");
  for (const auto& line : all["busLines"]) {
    const auto shown = details(app, textOf(line, "busLineId"), "", "1");
    for (const auto& stop : shown["busLine"]["stations"]) advertised += stop.contains("ADV");
  }
  EXPECT_GT(advertised, 0);
}

// Vehicle positions and arrivals at a stop, on one line, at one second.
struct Snapshot {
  Record vehicles;
  std::map<std::pair<std::string, int>, Record> arrivals;  // (flag, strank) -> duras
};

TEST_F(BusServerTest, SameSecondSameAnswerAndCountdownsFallOneASecond) {
  Client app = client();
  // Two calls in the same server second must give identical replies, and one second later the
  // first countdown must be one less.
  auto vehicles = [&] { return app.call("Hesha_BusLineRealData_Query", {{"BUS_LINE_NAME", "12路"}}); };
  auto time = [&](const std::string& strank) {
    return app.call("Hesha_BusTime_Query", {{"BUS_LINE_NAME", "12路"}, {"FLAG", "1"}, {"STRANK", strank}});
  };
  auto first = vehicles();
  ASSERT_FALSE(first["vehiclePos"].empty());
  EXPECT_EQ(vehicles(), first);
  // The index of direction 1's last stop, sent as STRANK.
  const std::string last = std::to_string(details(app, "", "12路", "1")["busLine"]["stations"].size() - 1);
  auto before = time(last);
  EXPECT_EQ(time(last), before);
  ASSERT_FALSE(before["duras"].empty());
  EXPECT_EQ(textOf(before, "busLineName"), "12路") << "echoed as asked";
  // Moves the server clock on by one second.
  now_ += 1;
  auto after = time(last);
  ASSERT_FALSE(after["duras"].empty());
  const auto was = std::stoll(textOf(before["duras"][0], "dura"));
  // A countdown already at 0 has nothing to fall to, so only a positive one is checked.
  if (was > 0) {
    EXPECT_EQ(std::stoll(textOf(after["duras"][0], "dura")), was - 1);
  }

  // All night: 12路 has buses at 03:00 city time.
  now_ = kMondayMorning - 5 * 3600;
  EXPECT_FALSE(vehicles()["vehiclePos"].empty());
  EXPECT_TRUE(app.call("Hesha_BusLineRealData_Query", {{"BUS_LINE_NAME", "5路"}})["vehiclePos"].empty());
}

TEST_F(BusServerTest, VehiclesArrivalsNamesAndNumbersAgreeAcrossMethods) {
  // Every vehicle of every line must lead the arrival list of the stop it has as strank in its
  // direction. That means zero stations away, a real-time entry, and dura 0 when its position is
  // 2.
  Client app = client();
  int checked = 0;
  const auto all = lines(app, "路");
  for (const auto& line : all["busLines"]) {
    const std::string id = textOf(line, "busLineId");
    // Maps each direction flag to that direction's stop list; a one-way line has an empty list for
    // flag 2.
    std::map<std::string, Record> stops;  // flag -> stations
    for (const char* flag : {"1", "2"}) stops[flag] = details(app, id, "", flag)["busLine"]["stations"];
    // Every vehicle stands at or approaches the stop whose arrival list it leads.
    const auto vehicles = app.call("Hesha_BusLineRealData_Query", {{"BUS_LINE_ID", id}});
    for (const auto& v : vehicles["vehiclePos"]) {
      const std::string flag = textOf(v, "flag"), strank = textOf(v, "strank");
      // A vehicle's strank must index a stop of its own direction.
      ASSERT_LT(std::stoul(strank), stops[flag].size());
      auto duras = app.call("Hesha_BusTime_Query", {{"BUS_LINE_ID", id}, {"FLAG", flag}, {"STRANK", strank}})["duras"];
      ASSERT_FALSE(duras.empty()) << id << " " << flag << " " << strank;
      EXPECT_EQ(duras[0]["stations"], 0);
      EXPECT_TRUE(duras[0]["isReal"].get<bool>());
      if (v["position"] == 2) {
        EXPECT_EQ(textOf(duras[0], "dura"), "0");
      }
      ++checked;
    }
    // The stop details name the same stop with the same number on every direction.
    for (const auto& [flag, stations] : stops) {
      if (stations.empty()) continue;
      // The middle stop of the direction. Its station entry for this line and flag must repeat its
      // strank and give the direction's first and last stops as termini.
      const auto& stop = stations[stations.size() / 2];
      auto entries = app.call("Hesha_BusStation_DetailsQuery", {{"STATION_NAME", textOf(stop, "stationName")}});
      bool listed = false;
      for (const auto& e : entries["stations"]) {
        if (textOf(e, "busLineId") != id || textOf(e, "flag") != flag) continue;
        listed = true;
        EXPECT_EQ(e["strank"], stop["strank"]);
        EXPECT_EQ(e["startStation"], stations[0]["stationName"]);
        EXPECT_EQ(e["endStation"], stations[stations.size() - 1]["stationName"]);
      }
      EXPECT_TRUE(listed) << id << " " << textOf(stop, "stationName");
      // Searching by the stop's full name lists that stop first.
      auto found = app.call("Hesha_BusStation_Query", {{"STATION_NAME", textOf(stop, "stationName")}})["stations"];
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found[0]["stationName"], stop["stationName"]);
    }
  }
  // More than ten vehicles are seen over all lines at the fixture's clock.
  EXPECT_GT(checked, 10) << "the sample city runs buses at 08:00";
}

TEST_F(BusServerTest, StopSearchListsEachNameOnce) {
  Client app = client();
  // Each stop name may appear only once in a search reply, and an empty search lists nothing.
  auto found = app.call("Hesha_BusStation_Query", {{"STATION_NAME", "路"}})["stations"];
  ASSERT_GT(found.size(), 3u);
  std::set<std::string> names;
  for (const auto& s : found) EXPECT_TRUE(names.insert(textOf(s, "stationName")).second) << s.dump();
  EXPECT_TRUE(app.call("Hesha_BusStation_Query", {{"STATION_NAME", ""}})["stations"].empty());
}

TEST_F(BusServerTest, FavouritesBelongToTheSessionUserOnly) {
  // Favourites follow the session's user, never a user id in the parameters. The sample data gives
  // the citizen 11 and the walker 2, and one of the walker's shares line and stop with one of the
  // citizen's.
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  Client walker = loggedIn(kWalker, kWalkerPassword);

  // The sample favourites sit on package stops, and the two users share one.
  auto all = citizen.call("Hesha_BusLineStation_AllFavQuery")["result"];
  ASSERT_EQ(all.size(), 11u);
  const auto shared = walker.call("Hesha_BusLineStation_AllFavQuery")["result"];
  ASSERT_EQ(shared.size(), 2u);
  bool sharing = false;
  for (const auto& f : all) {
    // Each favourite's strank must point at the stop with the same name and id on its line and
    // direction.
    auto line = details(citizen, textOf(f, "busLineId"), "", textOf(f, "flag"))["busLine"];
    auto strank = std::stoul(textOf(f, "strank"));
    ASSERT_LT(strank, line["stations"].size()) << f.dump();
    EXPECT_EQ(line["stations"][strank]["stationName"], f["busStaName"]);
    EXPECT_EQ(line["stations"][strank]["stationId"], f["stationId"]);
    for (const auto& w : shared) sharing |= w["stationId"] == f["stationId"] && w["busLineId"] == f["busLineId"];
  }
  EXPECT_TRUE(sharing);

  // A pubUserId that the client sends is ignored.
  const auto& mine = all[0];
  // The pubUserId of 1002 in the parameters is ignored, so every entry returned belongs to 1001.
  // Without a session the list is empty.
  auto listed =
      citizen.call("Hesa_BusLineStation_FavQuery",
                   {{"busLineId", textOf(mine, "busLineId")}, {"flag", textOf(mine, "flag")}, {"pubUserId", "1002"}});
  ASSERT_FALSE(listed["busLines"].empty());
  for (const auto& f : listed["busLines"]) EXPECT_EQ(textOf(f, "pubUserId"), "1001");
  EXPECT_TRUE(
      client().call("Hesa_BusLineStation_FavQuery", {{"busLineId", textOf(mine, "busLineId")}})["busLines"].empty());

  // Adding: a new stop, then the same again, an unknown one, and without a session.
  auto line = details(walker, "", "6路", "2")["busLine"];
  // A favourite for a stop of 6路, direction 2, built by the fixture's helper.
  const httplib::Params add = stopFavourite(line, "2", 2);
  auto added = walker.call("Hesha_BusStationCollection_Add", add);
  ASSERT_TRUE(platform::base::isTrueFlag(added["jsonVo"], "success")) << added.dump();
  const std::string id = textOf(added, "coltStaId");
  // Adding the same favourite again fails with a message. An unknown stationId also fails, and a
  // call without a session flags timeout.
  auto again = walker.call("Hesha_BusStationCollection_Add", add);
  EXPECT_FALSE(platform::base::isTrueFlag(again["jsonVo"], "success"));
  EXPECT_FALSE(platform::base::isMissing(again, "message"));
  auto unknown = add;
  unknown.find("stationId")->second = "hs-none";
  EXPECT_FALSE(platform::base::isTrueFlag(walker.call("Hesha_BusStationCollection_Add", unknown)["jsonVo"], "success"));
  auto lapsed = client().call("Hesha_BusStationCollection_Add", add);
  EXPECT_TRUE(platform::base::isTrueFlag(lapsed, "timeout"));

  // Another user's favourite cannot be removed; the owner's can.
  EXPECT_FALSE(succeeded(citizen.call("Hesha_BusStationCollection_Delete", {{"coltStaId", id}})));
  EXPECT_EQ(walker.call("Hesha_BusLineStation_AllFavQuery")["result"].size(), 3u);
  EXPECT_EQ(textOf(walker.call("Hesha_BusLineStation_AllFavQuery")["result"][0], "coltStaId"), id) << "newest first";
  EXPECT_TRUE(succeeded(walker.call("Hesha_BusStationCollection_Delete", {{"coltStaId", id}})));
  // Without a session the list call also flags timeout.
  EXPECT_TRUE(platform::base::isTrueFlag(client().call("Hesha_BusLineStation_AllFavQuery"), "timeout"));
}

TEST_F(BusServerTest, BicycleCountsComeEncryptedAndMoveWithTheClock) {
  // Bicycle counts arrive as base64 of DES-CBC ciphertext under the DES_KEY system parameter and
  // the server's IV. The plaintext is JSON with a bicycleList.
  Client citizen = loggedIn(kCitizen, kCitizenPassword);
  auto favourites = citizen.call("Hesha_SevriceFavAll_Query", {{"appId", "APP_103"}});
  ASSERT_TRUE(platform::base::isTrueFlag(favourites["json"], "success"));
  ASSERT_FALSE(favourites["result"].empty());
  // Service favourites asked for with appId APP_103 come back carrying appId 103.
  for (const auto& f : favourites["result"]) EXPECT_EQ(textOf(f, "appId"), "103");
  const std::string code = textOf(favourites["result"][0], "servPosCode");

  // A failed base64 decode or decryption records a failure and goes on with empty input instead of
  // stopping the test.
  auto decode = [&](const Record& reply) {
    auto cipher = platform::crypto::base64Decode(textOf(reply, "cryptograph"));
    EXPECT_TRUE(cipher);
    auto plain = platform::crypto::desCbcDecrypt(cipher.value_or(""), sim_->store().systemParam("DES_KEY").value_or(""),
                                                 sim_->desIv());
    EXPECT_TRUE(plain);
    return Record::parse(plain.value_or("{}"), nullptr, false)["bicycleList"];
  };
  // Codes are comma separated. The unknown code and the empty one after the trailing comma give no
  // entry, so only the known code's entry remains.
  auto list = decode(citizen.call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", code + ",nope,"}}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(textOf(list[0], "servPosCode"), code);
  EXPECT_TRUE(list[0]["isExist"].get<bool>());
  EXPECT_EQ(textOf(list[0], "coltServPosId"), textOf(favourites["result"][0], "coltServPosId"));
  // Bikes present plus free docks must add up to the berths.
  EXPECT_EQ(std::stoi(textOf(list[0], "realCount")) + std::stoi(textOf(list[0], "vacancyCount")),
            std::stoi(textOf(list[0], "berth")));
  std::set<std::string> counts;
  // Ten samples one minute apart, sent without a session, must see at least two different counts.
  // This shows the counts follow the server clock.
  for (int minute = 0; minute < 10; ++minute, now_ += 60)
    counts.insert(
        textOf(decode(client().call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", code}}))[0], "realCount"));
  EXPECT_GT(counts.size(), 1u);
  EXPECT_TRUE(decode(client().call("Hesha_PublicBicycle_RealData", {{"bicyclePosCode", ""}})).empty());
}

TEST_F(BusServerTest, ServicePageEscapesTheLineAndLinksStayOnTheHost) {
  // The rating page for a line must escape the line name into HTML and keep it percent-encoded in
  // its rating link, with &amp; between parameters. It must also link only to paths on this
  // server.
  auto path = sim_->router().pathOf("Hesha_BusServerce_Submit");
  ASSERT_TRUE(path);
  httplib::Client http("127.0.0.1", sim_->port());
  // The percent-encoded line name holds markup and an ampersand, which the page must show escaped.
  auto page = http.Get(*path + "?userId=&busLineName=" + "%3Cb%3E12%E8%B7%AF%26" + "&busLineId=r1&location=30.1,120.1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;b&gt;12路&amp;"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("<b>"), std::string::npos);
  EXPECT_NE(page->body.find("href=\"" + *path + "?busLineName=%3Cb%3E12%E8%B7%AF%26&amp;busLineId=r1&amp;rating=5\""),
            std::string::npos)
      << page->body;
  EXPECT_EQ(page->body.find("http"), std::string::npos) << "no link leaves the host";
  // A rating of 4 must appear on the page it returns.
  auto rated = http.Get(*path + "?busLineName=12&busLineId=r1&rating=4");
  ASSERT_TRUE(rated);
  EXPECT_NE(rated->body.find("4星"), std::string::npos);
}

}  // namespace
}  // namespace citysim::test
