// The bus values read from the city server's records: each field as the
// screens show it (numbers as texts, missing-value texts as nothing), lists
// that skip what they cannot read, and no value from a record of the wrong
// kinds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/bus/BusValues.h"

using platform::base::Record;

namespace {

// The stops list holds a bare text, a stop whose name is a list, and stops with and without
// coordinates and adverts. Only the three record stops with a text name are kept. Numbers turn
// into texts: busLineId 12 becomes "12", strank 0 becomes "0" and geoLat 30.25 becomes "30.25".
// "(null)" reads as an empty text, and a missing field also gives an empty lastBus.
TEST(BusValues, ALinesDetailsAndItsStops) {
  const Record reply = Record::parse(R"j({"busLine": {
      "busLineId": 12, "busLineName": "12路", "flag": "2", "startStation": "北站", "endStation": "(null)",
      "startTime": "06:00", "stations": [
        {"stationId": "s1", "stationName": "一站", "strank": 0, "geoLat": 30.25, "geoLon": "120.15"},
        "no stop",
        {"stationName": "二站", "strank": "1", "ADV": {"ADVERT_ID": "a7", "POPU_URL": "http://x/7"}},
        {"stationName": "三站", "ADV": "1,2,3"},
        {"stationName": ["a list"]}]}})j");
  const auto line = bus::lineIn(reply);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->id, "12");
  EXPECT_EQ(line->direction, "2");
  EXPECT_EQ(line->startStop, "北站");
  EXPECT_EQ(line->endStop, "") << "a missing-value text is no text";
  EXPECT_EQ(line->lastBus, "");
  ASSERT_EQ(line->stops.size(), 3u) << "what is no record, or cannot be read, is no stop";
  EXPECT_EQ(line->stops[0].number, "0");
  EXPECT_EQ(line->stops[0].latitude, "30.25");
  EXPECT_TRUE(line->stops[0].hasPosition());
  EXPECT_FALSE(line->stops[0].advert);
  EXPECT_FALSE(line->stops[1].hasPosition());
  ASSERT_TRUE(line->stops[1].advert);
  EXPECT_EQ(line->stops[1].advert->page, "http://x/7");
  // An ADV given as a text still counts as an advert, only with an empty id.
  ASSERT_TRUE(line->stops[2].advert) << "any advert makes the row taller";
  EXPECT_EQ(line->stops[2].advert->id, "");

  // Each of these is read as no line: no busLine, a null, an empty record, a text, a name of the
  // wrong kind, and a reply that is a list. A busLine holding only a flag and a stops text is
  // still a line, but with no stops.
  const char* noLine[] = {R"({})",
                          R"({"busLine": null})",
                          R"({"busLine": {}})",
                          R"({"busLine": "12路"})",
                          R"({"busLine": {"busLineName": true}})",
                          R"([1])"};
  for (const char* text : noLine) EXPECT_FALSE(bus::lineIn(Record::parse(text))) << text;
  EXPECT_TRUE(bus::lineIn(Record::parse(R"({"busLine": {"flag": "1", "stations": "1,2,3"}})"))->stops.empty());
}

TEST(BusValues, VehiclesArrivalsAndFavourites) {
  struct VehicleCase {
    const char* reply;
    std::optional<std::vector<std::tuple<long long, std::string, long long>>> vehicles;
  };
  // Vehicle fields become numbers: flag "1" is 1 and position "2" is 2, while strank 3 becomes the
  // text "3". A vehicle whose flag cannot be read, such as 四〇四, is kept with direction 0, and the
  // bare 7 is dropped. An empty list, a text or a missing list gives no vehicles at all, not an
  // empty list.
  const VehicleCase vehicleCases[] = {
      {R"({"vehiclePos": [{"flag": "1", "strank": 3, "position": "2"}, {"flag": 2}, 7, {"flag": "四〇四"}]})",
       {{{1, "3", 2}, {2, "", 0}, {0, "", 0}}}},
      {R"({"vehiclePos": []})", std::nullopt},
      {R"({"vehiclePos": "1,2,3"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : vehicleCases) {
    const auto vehicles = bus::vehiclesIn(Record::parse(c.reply));
    ASSERT_EQ(vehicles.has_value(), c.vehicles.has_value()) << c.reply;
    if (!vehicles) continue;
    std::vector<std::tuple<long long, std::string, long long>> read;
    for (const auto& v : *vehicles) read.emplace_back(v.direction, v.stop, v.position);
    EXPECT_EQ(read, *c.vehicles) << c.reply;
  }

  // Arrivals come padded to two; an entry of the wrong kinds is skipped.
  const auto arrivals = bus::arrivalsIn(
      Record::parse(R"({"duras": [{"dura": 90, "stations": "2", "isReal": 1}, {"dura": {"s": 1}}, "x"]})"));
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[0].seconds, "90");
  EXPECT_EQ(arrivals[0].stops, "2");
  EXPECT_FALSE(arrivals[0].distance);
  EXPECT_EQ(arrivals[0].live, true);
  EXPECT_FALSE(arrivals[1].seconds) << "the padding has nothing";
  EXPECT_FALSE(arrivals[1].live) << "not even a word on live data";
  EXPECT_EQ(bus::arrivalsIn(Record::parse(R"({"duras": null})")).size(), 2u);

  // The key of the list is passed in. "NULL" for coltStaId reads as an empty id but keeps the
  // entry, while a name of the wrong kind, false, drops it. flag 1 becomes "1".
  const auto favourites = bus::stopFavouritesIn(Record::parse(R"({"busLines": [
      {"coltStaId": 5, "pubUserId": "u1", "busLineId": "12", "busLineName": "12路", "flag": 1,
       "stationId": "s2", "busStaName": "二站", "strank": "1"},
      {"coltStaId": "NULL"}, {"busStaName": false}]})"),
                                                "busLines");
  ASSERT_EQ(favourites.size(), 2u);
  EXPECT_EQ(favourites[0].id, "5");
  EXPECT_EQ(favourites[0].direction, "1");
  EXPECT_EQ(favourites[0].stopName, "二站");
  EXPECT_EQ(favourites[1].id, "");

  // Only the first of the three passing lines is kept: the second has no busLineId, and the third
  // has a list for its dura. A dura of "-1" is kept as it stands, and stations 0 becomes "0".
  const auto passing = bus::passingLinesIn(Record::parse(R"({"stations": [
      {"busLineId": "3", "busLineName": "3路", "stationName": "市民中心", "flag": "2", "dura": "-1", "stations": 0},
      {"busLineName": "无编号"}, {"busLineId": "4", "busLineName": "4路", "dura": []}]})"));
  ASSERT_EQ(passing.size(), 1u) << "a line without its id, or of the wrong kinds, is left out";
  EXPECT_EQ(passing[0].next.seconds, "-1");
  EXPECT_EQ(passing[0].next.stops, "0");

  // Here the list key is "result". The entry with only an address record is dropped, and the
  // missing code reads as empty.
  const auto bicycles = bus::bicycleFavouritesIn(
      Record::parse(R"({"result": [{"coltServPosId": 9, "servPosName": "东站", "geoLat": "30.2"}, {"address": {}}]})"),
      "result");
  ASSERT_EQ(bicycles.size(), 1u);
  EXPECT_EQ(bicycles[0].id, "9");
  EXPECT_EQ(bicycles[0].latitude, "30.2");
  EXPECT_EQ(bicycles[0].code, "");
}

TEST(BusValues, HomeOrOfficeIsTheFirstPlaceListed) {
  struct Case {
    const char* reply;
    std::optional<std::tuple<std::string, double, double, std::string>> place;
  };
  // Only the first RETDATA entry counts, and coordinates become numbers whether given as texts or
  // as numbers. An unreadable or null coordinate is 0. A first entry that is not a record, or
  // whose roadType is a list, still gives a place, with empty texts and zero coordinates. An empty
  // list, a text or no RETDATA gives no place.
  const Case cases[] = {
      {R"({"RETDATA": [{"roadType": "B", "geoLat": "30.289", "geoLon": 120.18, "cityName": "禾沙市"}, {}]})",
       {{"B", 30.289, 120.18, "禾沙市"}}},
      {R"({"RETDATA": [{"geoLat": "四〇四", "geoLon": null}]})", {{"", 0, 0, ""}}},
      {R"({"RETDATA": [7]})", {{"", 0, 0, ""}}},
      {R"({"RETDATA": [{"roadType": ["A"]}]})", {{"", 0, 0, ""}}},
      {R"({"RETDATA": []})", std::nullopt},
      {R"({"RETDATA": "1,2,3"})", std::nullopt},
      {R"({"json": {"success": true}})", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto place = bus::firstHomeOrOffice(Record::parse(c.reply));
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.reply;
    if (place) {
      EXPECT_EQ(std::tie(place->kind, place->latitude, place->longitude, place->city), *c.place) << c.reply;
    }
  }
}

TEST(BusValues, LeadingIntegerReadsTheNumberATextStartsWith) {
  // Leading spaces are skipped and reading stops at the first character that is not a digit, so
  // "2x" is 2 and "1.9" is 1. A minus sign is kept, and a text with no leading number gives 0.
  const std::pair<const char*, long long> cases[] = {{"12", 12}, {" 3", 3}, {"2x", 2}, {"-5", -5},
                                                     {"", 0},    {"x", 0},  {"1.9", 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(bus::leadingInteger(text), value) << text;
}

}  // namespace
