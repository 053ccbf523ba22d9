// Intercity travel on the stand-in server: train sale days and tickets, flight
// schedules, an airport's arrivals and departures, the airport coaches and the
// long-distance coaches. The virtual clock starts at 2026-01-01 08:00 city time.
#include <set>

#include "server/intercity_timetable.h"
#include "server/method_support.h"
#include "tests/server/user_center_fixture.h"

namespace citysim::test {
namespace {

using platform::base::isMissing;
using platform::base::textOf;

// The popular cities of the app's picker, with 禾沙's neighbours.
const std::vector<std::string> kTrainCities{"BJP", "SHH", "TJP", "CQW", "CSQ", "NJH", "CDW",
                                            "GZQ", "HBB", "LZJ", "ZZF", "SZU", "QHU"};
// Flight destinations paired with HES in the sweeps below; the train sweep pairs kTrainCities with
// HSQ.
const std::vector<std::string> kAirCities{"BJS", "SHA", "CAN", "CTU", "HGH", "CSX", "CKG", "KMG", "SIA",
                                          "WUH", "NKG", "TAO", "SYX", "XMN", "SZX", "SZA", "QHA"};

// Adds date text and query helpers on top of UserCenterTest, so these tests use its server, clock
// and clients.
class IntercityServerTest : public UserCenterTest {
 protected:
  // The server clock's city day plus offset days, as text. At the start, dayText(0) is
  // "2026-01-01" and dayText(19) is "2026-01-20".
  std::string dayText(int offset) { return intercity::dateText(intercity::cityDay(wallNow()) + offset); }
  Record trains(Client& app, const std::string& from, const std::string& to, const std::string& date) {
    return app.call("Hesha_TranTick_Query", {{"fromStation", from}, {"toStation", to}, {"queryDate", date}});
  }
  // The flight method takes startCity, endCity and date, unlike the train method's fromStation,
  // toStation and queryDate.
  Record flights(Client& app, const std::string& from, const std::string& to, const std::string& date) {
    return app.call("Customm_AirQueryFlight_Query", {{"startCity", from}, {"endCity", to}, {"date", date}});
  }
};

TEST_F(IntercityServerTest, SaleDaysAnswerTheCityDateOnTheServerClock) {
  Client app = client();
  // success comes back as the number 1, but trainDay comes back as the text "20".
  EXPECT_EQ(app.call("Hesha_TranDay_Query"),
            (Record{{"success", 1}, {"currentDate", "2026-01-01"}, {"trainDay", "20"}}));
  clock().advance(16 * 3600);  // midnight in city time
  // The date follows the city day, so it changes at 00:00 city time.
  EXPECT_EQ(app.call("Hesha_TranDay_Query")["currentDate"], "2026-01-02");
}

TEST_F(IntercityServerTest, TrainTicketsEchoTheQueryAndKeepToTheSaleWindow) {
  Client app = client();
  // A query from HSQ to SHH for today; the reply must echo the query.
  Record reply = trains(app, "HSQ", "SHH", dayText(0));
  ASSERT_EQ(reply["success"], 1);
  EXPECT_EQ(reply["fromStation"], "HSQ");
  // The destination is echoed under the key toTtation.
  EXPECT_EQ(reply["toTtation"], "SHH");
  EXPECT_EQ(reply["queryDate"], "2026-01-01");
  bool sawNoClass = false;
  for (const auto& train : reply["dataList"]) {
    // Every train row has exactly 16 fields.
    EXPECT_EQ(train.size(), 16u);
    for (const char* key : {"trainNo", "stPlace", "stTime", "edPlace", "edTime", "dura"})
      EXPECT_FALSE(isMissing(train, key)) << key;
    EXPECT_EQ(train["stPlace"], "禾沙");
    EXPECT_EQ(train["edPlace"], "上海");
    // Each seat field must hold one of three fixed marks or an integer count; the check also
    // records whether any train shows "--".
    for (auto key : intercity::seatKeys()) {
      std::string seat = textOf(train, std::string(key));
      sawNoClass |= seat == "--";
      EXPECT_TRUE(seat == "有" || seat == "无" || seat == "--" || parseInteger(seat)) << key << " " << seat;
    }
  }
  EXPECT_TRUE(sawNoClass) << "some trains lack some classes";

  // The window: today up to today + trainDay - 1.
  EXPECT_EQ(trains(app, "SHH", "HSQ", dayText(19))["success"], 1);
  // Refused dates: one day past the window, yesterday, a date without zero padding, an impossible
  // date, empty text and a word. Each gets the same answer.
  for (const std::string& date : {dayText(20), dayText(-1), std::string("2026-1-1"), std::string("2026-02-30"),
                                  std::string(""), std::string("tomorrow")}) {
    Record refused = trains(app, "HSQ", "SHH", date);
    EXPECT_EQ(refused, (Record{{"success", 0}, {"message", "不在预售期内"}})) << date;
  }
  // A pair without HSQ, the same station at both ends, an unknown code and an empty destination
  // each get the no-trains answer.
  for (auto [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"BJP", "SHH"}, {"HSQ", "HSQ"}, {"HSQ", "XYZ"}, {"HSQ", ""}})
    EXPECT_EQ(trains(app, from, to, dayText(0)), (Record{{"success", 0}, {"message", "暂无该区间车次"}})) << to;
}

// Calls intercity::trainsOn and flightsOn directly, for every day of each window and in both
// directions.
TEST_F(IntercityServerTest, EveryPopularPairHasServicesOnEveryDayOfItsWindow) {
  Client app = client();
  std::set<std::string> soldOut;
  // Distinct list sizes. More than three distinct sizes shows that the number of trains varies
  // across days and pairs.
  std::set<size_t> dailyCounts;
  for (const auto& city : kTrainCities) {
    for (int day = 0; day < intercity::kTrainSaleDays; ++day) {
      for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"HSQ", city}, {city, "HSQ"}}) {
        auto list = intercity::trainsOn(1, from, to, intercity::cityDay(wallNow()) + day);
        // An absent list ends the test, because the lines after it dereference the list.
        ASSERT_TRUE(list) << from << to;
        EXPECT_GE(list->size(), 3u) << from << to << day;
        EXPECT_LE(list->size(), 12u) << from << to << day;
        dailyCounts.insert(list->size());
        for (const auto& t : *list)
          for (const auto& seat : t.seats)
            if (seat == "无") soldOut.insert(t.trainNo);
      }
    }
  }
  EXPECT_GT(dailyCounts.size(), 3u) << "days differ";
  // At least one train somewhere in the sweep has a seat marked 无.
  EXPECT_FALSE(soldOut.empty());
  for (const auto& city : kAirCities) {
    for (int day = 0; day < intercity::kFlightDays; ++day) {
      for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"HES", city}, {city, "HES"}}) {
        auto list = intercity::flightsOn(1, from, to, intercity::cityDay(wallNow()) + day);
        ASSERT_TRUE(list) << from << to;
        EXPECT_GE(list->size(), 2u) << from << to << day;
        EXPECT_LE(list->size(), 8u) << from << to << day;
      }
    }
  }
  // Spot checks through the server.
  EXPECT_EQ(trains(app, "HSQ", "QHU", dayText(5))["success"], 1);
  EXPECT_EQ(flights(app, "SZA", "HES", dayText(14))["success"], 1);
}

TEST_F(IntercityServerTest, SameSeedAndDayGiveTheSameTimetable) {
  Client app = client();
  Record first = trains(app, "HSQ", "BJP", dayText(2));
  Record flight = flights(app, "HES", "BJS", dayText(2));
  // The twin has its own data directory but the same config_ and no seed option, so it must give
  // the same train and flight replies.
  hesha::test::TempDir other;
  CitySim twin(config_, CitySimOptions{.dataDir = other.path()});
  ASSERT_TRUE(twin.start(0));
  Client there(twin, twin.port());
  EXPECT_EQ(trains(there, "HSQ", "BJP", dayText(2)), first);
  EXPECT_EQ(flights(there, "HES", "BJS", dayText(2)), flight);

  // A server whose seed is 7 must give a different train list for the same pair and day.
  CitySim otherSeed(config_, CitySimOptions{.dataDir = other.path() / "b", .seed = 7});
  ASSERT_TRUE(otherSeed.start(0));
  Client elsewhere(otherSeed, otherSeed.port());
  // Only dataList is compared, because the echoed fields would match anyway.
  EXPECT_NE(trains(elsewhere, "HSQ", "BJP", dayText(2))["dataList"], first["dataList"]);
}

TEST_F(IntercityServerTest, FlightSchedulesCoverFifteenDaysAndEchoTheCodes) {
  Client app = client();
  Record reply = flights(app, "HES", "BJS", dayText(0));
  ASSERT_EQ(reply["success"], 1);
  for (const auto& f : reply["flightDynamicVoList"]) {
    EXPECT_EQ(f["startCity"], "HES");
    EXPECT_EQ(f["endCity"], "BJS");
    // Every flight from HES has a start place beginning with 禾沙机场T.
    EXPECT_EQ(textOf(f, "startPlace").rfind("禾沙机场T", 0), 0u) << f.dump();
    for (const char* key : {"fightId", "startTime", "endTime", "endPlace"}) EXPECT_FALSE(isMissing(f, key)) << key;
  }
  // A refused flight query still carries an empty flightDynamicVoList.
  const Record none{{"success", 0}, {"message", "暂无航班"}, {"flightDynamicVoList", Record::array()}};
  // Day 14 is the last of the fifteen; day 15, yesterday and unreadable text fall outside the
  // schedule.
  EXPECT_EQ(flights(app, "BJS", "HES", dayText(14))["success"], 1);
  for (const std::string& date : {dayText(15), dayText(-1), std::string("x")})
    EXPECT_EQ(flights(app, "HES", "BJS", date), none) << date;
  // A pair that does not include HES has no flights.
  EXPECT_EQ(flights(app, "BJS", "SHA", dayText(0)), none);
}

TEST_F(IntercityServerTest, AirportBoardShowsTodaysFlightsWithTheirStateByTheClock) {
  Client app = client();
  // cityName is a code and a name joined by a comma; type "a" gives the arrivals board and "d" the
  // departures board.
  auto board = [&](const std::string& type, const std::string& city) {
    return app.call("Customm_AirQueryInOut_Query", {{"type", type}, {"cityName", city}});
  };
  Record arrivals = board("a", "HES,禾沙");
  ASSERT_EQ(arrivals["success"], true);
  Record departures = board("d", "HES,禾沙");
  ASSERT_GE(arrivals["flightDynamicVoList"].size(), 30u);
  ASSERT_GE(departures["flightDynamicVoList"].size(), 30u);

  // Collects each flight's status and checks its fields. A flight with the status 延误 must have a
  // realEndTime later than its endTime and a reason.
  auto statuses = [](const Record& reply) {
    std::multiset<std::string> out;
    for (const auto& f : reply["flightDynamicVoList"]) {
      out.insert(textOf(f, "status"));
      for (const char* key : {"fightId", "airlineName", "startCity", "endCity", "endTime", "realEndTime", "note"})
        EXPECT_FALSE(isMissing(f, key)) << key;
      if (f.contains("stopSta")) {
        EXPECT_FALSE(isMissing(f, "stopSta"));
      }
      if (textOf(f, "status") == "延误") {
        // Turns "HH:MM" into minutes, so "23:50" becomes 1430. Adding 1440 before % 1440 handles
        // midnight: 23:50 scheduled and 00:10 actual gives (10 - 1430 + 1440) % 1440 = 20.
        auto minutes = [](const std::string& t) { return std::stoi(t.substr(0, 2)) * 60 + std::stoi(t.substr(3)); };
        EXPECT_GT((minutes(textOf(f, "realEndTime")) - minutes(textOf(f, "endTime")) + 1440) % 1440, 0) << f.dump();
        EXPECT_FALSE(isMissing(f, "reason"));
      }
    }
    return out;
  };
  // At 08:00, exactly one departure is 取消.
  auto morning = statuses(departures);
  EXPECT_EQ(morning.count("取消"), 1u);
  EXPECT_GT(morning.count("计划"), 0u) << "08:00: most flights are still to come";
  bool someReasonNull = false;
  // Some departures carry a null reason.
  for (const auto& f : departures["flightDynamicVoList"]) someReasonNull |= f["reason"].is_null();
  EXPECT_TRUE(someReasonNull);
  for (const auto& f : arrivals["flightDynamicVoList"]) EXPECT_EQ(f["endCity"], "禾沙");

  // 15.9 hours after 08:00 is 23:54; by then no departure is still 计划.
  clock().advance(15.9 * 3600);  // 23:54
  auto night = statuses(board("d", "HES,禾沙"));
  EXPECT_EQ(night.count("计划"), 0u);
  EXPECT_GT(night.count("起飞") + night.count("到达"), 20u);

  // Another airport lists only its flights to or from 禾沙.
  Record beijing = board("a", "BJS,北京");
  ASSERT_FALSE(beijing["flightDynamicVoList"].empty());
  for (const auto& f : beijing["flightDynamicVoList"]) EXPECT_EQ(f["startCity"], "禾沙");
  // An unknown airport code or an empty cityName returns only success false.
  EXPECT_EQ(board("a", "XXX,某地"), (Record{{"success", false}}));
  EXPECT_EQ(board("d", ""), (Record{{"success", false}}));
}

TEST_F(IntercityServerTest, AirportCoachesAreThreeLinesWithAMissingFare) {
  Client app = client();
  Record reply = app.call("Hesha_AirQueryCoach_Query");
  EXPECT_EQ(reply["success"], 1);
  const Record& lines = reply["airportBusList"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["ticketPrice"], 20);
  EXPECT_EQ(lines[1]["ticketPrice"], 25);
  // The third line's fare is null rather than missing.
  EXPECT_TRUE(lines[2]["ticketPrice"].is_null());
  for (const auto& line : lines)
    for (const char* key : {"lineName", "startSta", "destSta", "startTime", "stopSta", "comments"})
      EXPECT_FALSE(isMissing(line, key)) << key;
}

TEST_F(IntercityServerTest, LongDistanceCoachesServeNearbyCitiesOnly) {
  Client app = client();
  // Odd days run from 禾沙 to the city and even days run back, so both directions are queried within
  // the seven days.
  for (const char* city : {"上海", "南京", "苏州", "宁波", "合肥", "沙洲", "青禾"}) {
    for (int day = 0; day < 7; ++day) {
      Record reply = app.call(
          "Lostra_FindDistanceBus_Query",
          {{"startCity", day % 2 ? "禾沙" : city}, {"endCity", day % 2 ? city : "禾沙"}, {"date", dayText(day)}});
      ASSERT_EQ(reply["success"], 1) << city;
      const Record& list = reply["longDistanceBusDTOList"];
      EXPECT_GE(list.size(), 4u);
      EXPECT_LE(list.size(), 12u);
      for (const auto& coach : list)
        for (const char* key : {"startTime", "startStation", "endStation", "busType", "busNo", "ticketPrice"})
          EXPECT_FALSE(isMissing(coach, key)) << key;
    }
  }
  // A distant city, and a pair that does not include 禾沙, both get the no-service answer.
  const Record none{{"success", 0}, {"message", "暂无该线路班次"}};
  EXPECT_EQ(
      app.call("Lostra_FindDistanceBus_Query", {{"startCity", "禾沙"}, {"endCity", "北京"}, {"date", dayText(0)}}),
      none);
  EXPECT_EQ(
      app.call("Lostra_FindDistanceBus_Query", {{"startCity", "上海"}, {"endCity", "南京"}, {"date", dayText(0)}}),
      none);
}

}  // namespace
}  // namespace citysim::test
