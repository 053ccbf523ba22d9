// The secretary's replies read as values: each field from its key, texts the
// server leaves out or writes as "(null)" as "", a field of the wrong kind
// failing the record, and a road list keeping only named roads that read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/nearby/NearbyValues.h"

namespace {

using nearby::RoadReport;
using nearby::Weather;
using platform::base::Record;

// Each field is read by its key. The number 3 under "cityTraffic" comes back as the text "3", a
// "(null)" warning comes back as "", and the unknown key "other" does not stop the record from
// reading.
TEST(NearbyValues, RecordsReadFieldByFieldAndAFieldOfTheWrongKindFailsTheRecord) {
  const auto weather = Weather::fromRecord(
      {{"weather", "雨"}, {"trafficTool", "bus"}, {"warn", "(null)"}, {"cityTraffic", 3}, {"other", true}});
  ASSERT_TRUE(weather);
  EXPECT_EQ(std::tie(weather->condition, weather->trafficTool, weather->warn, weather->cityTraffic),
            std::make_tuple("雨", "bus", "", "3"));
  const auto report = RoadReport::fromRecord({{"MSG", "A"}, {"ACTION_TIME", "08:10"}, {"ROADNAME", "中山路"}});
  ASSERT_TRUE(report);
  EXPECT_EQ(std::tie(report->message, report->time, report->road), std::make_tuple("A", "08:10", "中山路"));
  // An empty object still makes a report, with every text "".
  const auto empty = RoadReport::fromRecord(Record::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::tie(empty->message, empty->time, empty->road), std::make_tuple("", "", ""));

  // A boolean where a text belongs, an array for the warning, a bare string and a default (null)
  // Record each yield no Weather. The last two are not objects at all.
  for (const Record& malformed : {Record{{"weather", true}}, Record{{"warn", Record::array()}}, Record("雨"), Record()})
    EXPECT_FALSE(Weather::fromRecord(malformed)) << malformed.dump();
  // A nested object under "MSG" yields no report, and a boolean "state" yields no favourite road.
  EXPECT_FALSE(RoadReport::fromRecord({{"MSG", {{"a", 1}}}}));
  EXPECT_FALSE(FavoriteRoad::fromRecord({{"state", false}}));
}

// Weather::ofReply reads only the reply's "result" object. A result that is not an object, a
// result holding a field of the wrong kind, a warning left at the top level, and a reply that is
// an array all give no weather. An empty result object gives a weather whose warning is "".
TEST(NearbyValues, TheWeatherOfAReplyIsItsResult) {
  struct Case {
    Record reply;
    std::optional<std::string> warn;
  } cases[] = {
      {{{"result", {{"warn", "小雨"}}}}, "小雨"}, {{{"result", Record::object()}}, ""},
      {{{"result", "小雨"}}, std::nullopt},       {{{"result", {{"warn", 1.5}, {"weather", false}}}}, std::nullopt},
      {{{"warn", "小雨"}}, std::nullopt},         {Record::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto weather = Weather::ofReply(c.reply);
    // The warning is compared inside an optional so that "no weather" stays distinct from a
    // weather with an empty warning.
    EXPECT_EQ(weather ? std::optional(weather->warn) : std::nullopt, c.warn) << c.reply.dump();
  }
}

// namedRoadsOnPage walks dataGridData.rows in order. Rows named "(null)", rows with no name, a
// bare string and a row whose state is a boolean are all dropped. A named row with no state is
// kept with the state "", so of six rows only 中山路/A and 新华路/"" remain.
TEST(NearbyValues, APageListsTheNamedRoadsThatReadInOrder) {
  const Record reply = {{"dataGridData",
                         {{"rows",
                           {{{"roadName", "中山路"}, {"state", "A"}},
                            {{"roadName", "(null)"}, {"state", "B"}},
                            {{"state", "C"}},
                            "新华路",
                            {{"roadName", "解放路"}, {"state", true}},
                            {{"roadName", "新华路"}}}}}}};
  std::vector<std::pair<std::string, std::string>> roads;
  for (const auto& road : nearby::namedRoadsOnPage(reply)) roads.emplace_back(road.name, road.state);
  EXPECT_EQ(roads, (std::vector<std::pair<std::string, std::string>>{{"中山路", "A"}, {"新华路", ""}}));
  // A "rows" that is not an array, a "dataGridData" that is not an object, "rows" placed at the
  // top level, and a null record each give an empty list rather than no result.
  for (const Record& none : {Record{{"dataGridData", {{"rows", "x"}}}}, Record{{"dataGridData", Record::array()}},
                             Record{{"rows", Record::array({{{"roadName", "中山路"}}})}}, Record()})
    EXPECT_TRUE(nearby::namedRoadsOnPage(none).empty()) << none.dump();
}

// In the first case "_address" wins over "address", numbers become their decimal text (3007 →
// "3007", -1 → "-1"), and "isExist" "1" marks a favourite. In the second, "address" stands in for
// the missing "_address", a boolean true is also a favourite, and an array under "total_num" reads
// as "" without failing the station. favouriteName falls back from the name to the address to the
// code, so "B2" in the third case.
TEST(NearbyValues, ABicycleStationReadsItsFiguresAsTheBicycleServiceWritesThem) {
  struct Case {
    Record record;
    std::vector<std::string> texts;  // name, address, location, code, total, bikes, favourite id
    bool favourite;
    std::string favouriteName;
  } cases[] = {
      {{{"_name", "东站"},
        {"_address", "中山路"},
        {"address", "旧址"},
        {"_location", "113.1,23.2"},
        {"bike_site_code", 3007},
        {"total_num", "20"},
        {"realCount", -1},
        {"isExist", "1"},
        {"coltServPosId", 3013}},
       {"东站", "中山路", "113.1,23.2", "3007", "20", "-1", "3013"},
       true,
       "东站"},
      {{{"address", "旧址"}, {"bike_site_code", "B1"}, {"isExist", true}, {"total_num", Record::array()}},
       {"", "旧址", "", "B1", "", "", ""},
       true,
       "旧址"},
      {{{"_name", "(null)"}, {"bike_site_code", "B2"}, {"isExist", "0"}}, {"", "", "", "B2", "", "", ""}, false, "B2"},
  };
  for (const auto& c : cases) {
    const auto s = nearby::BicycleStation::fromRecord(c.record);
    ASSERT_TRUE(s) << c.record.dump();
    EXPECT_EQ((std::vector<std::string>{s->name, s->address, s->location, s->code, s->total, s->bikes, s->favouriteId}),
              c.texts)
        << c.record.dump();
    EXPECT_EQ(s->favourite, c.favourite) << c.record.dump();
    EXPECT_EQ(s->favouriteName(), c.favouriteName) << c.record.dump();
  }
  // Unlike "total_num", a boolean name, an object location or a record that is not an object
  // yields no station.
  for (const Record& malformed : {Record{{"_name", false}}, Record{{"_location", {{"a", 1}}}}, Record("东站")})
    EXPECT_FALSE(nearby::BicycleStation::fromRecord(malformed)) << malformed.dump();
}

}  // namespace
