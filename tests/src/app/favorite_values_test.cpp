// The favourites read from a list page: every field, texts left out or
// written as "(null)", numbers written as numbers, and rows or pages of the
// wrong kinds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/app/FavoriteValues.h"

using platform::base::Record;

namespace {

// Wraps rows the way a list reply nests them, under dataGridData and then rows, so each test hands
// favoritesOnPage a whole page.
Record page(Record rows) { return {{"dataGridData", {{"rows", std::move(rows)}}}}; }

TEST(FavoriteValues, APageGivesItsFavouritesInOrderAndLeavesOutMalformedRows) {
  // Of these five rows, the first is full and is kept. The second has "(null)" and null texts and
  // is still kept, with empty fields. The third has an array for a name and the fourth is no
  // record, so both are dropped. The fifth has only an identity and is kept. That leaves three, in
  // page order.
  const Record stops = Record::array({
      {{"coltStaId", 7},
       {"busStaName", "市民中心"},
       {"busLineName", "K1"},
       {"originStaName", "火车站"},
       {"teminalStaName", "东站"}},
      {{"coltStaId", "(null)"}, {"busStaName", nullptr}},
      {{"coltStaId", "9"}, {"busStaName", Record::array()}},  // a name of the wrong kind
      "a row that is no record",
      {{"coltStaId", "10"}},
  });
  const auto read = favoritesOnPage<FavoriteStop>(page(stops));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].identity, "7");
  EXPECT_EQ(read[0].stopName, "市民中心");
  EXPECT_EQ(read[0].lineName, "K1");
  EXPECT_EQ(read[0].firstStop, "火车站");
  EXPECT_EQ(read[0].lastStop, "东站");
  // "(null)" and a JSON null both read as empty text, yet the row still counts.
  EXPECT_EQ(read[1].identity, "");
  EXPECT_EQ(read[1].stopName, "");
  EXPECT_EQ(read[2].identity, "10");

  // appId and geoLon are numbers here while geoLat is a string; both kinds read back as their
  // text, so 105 gives "105" and 120.155 gives "120.155".
  const Record place = {{"coltServPosId", "3007"}, {"servPosName", "湖滨停车场"}, {"appId", 105},
                        {"geoLat", "30.274"},      {"geoLon", 120.155},           {"address", "湖滨路1号"},
                        {"servPosCode", "B012"},   {"officePhone", "0571-1234"},  {"servPosType", "J"}};
  const auto places = favoritesOnPage<FavoritePlace>(page(Record::array({place})));
  ASSERT_EQ(places.size(), 1u);
  const FavoritePlace& p = places[0];
  // location() puts longitude first, then a comma, then latitude: "120.155" and "30.274" give
  // "120.155,30.274".
  EXPECT_EQ(std::vector<std::string>({p.identity, p.name, p.appId, p.latitude, p.longitude, p.address, p.code, p.phone,
                                      p.type, p.location()}),
            std::vector<std::string>({"3007", "湖滨停车场", "105", "30.274", "120.155", "湖滨路1号", "B012",
                                      "0571-1234", "J", "120.155,30.274"}));
  // What the feature maps are handed; a field left out is not handed on.
  EXPECT_EQ(p.bicycleStation(), (Record{{"address", "湖滨路1号"},
                                        {"_name", "湖滨停车场"},
                                        {"bike_site_code", "B012"},
                                        {"coltServPosId", "3007"},
                                        {"_location", "120.155,30.274"}}));
  // A default place with only its type set still yields one map point. Its _location is a lone
  // comma because both coordinates are empty, and it carries servPosType and the fixed pass field.
  FavoritePlace bare;
  bare.type = "J";
  EXPECT_EQ(bare.mapPoints(), Record::array({{{"_location", ","}, {"servPosType", "J"}, {"pass", "pass"}}}));

  const auto roads = favoritesOnPage<FavoriteRoad>(
      page(Record::array({{{"coltRoadId", "4001"}, {"roadName", "延安路"}, {"state", "B"}}})));
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_EQ(roads[0].identity, "4001");
  EXPECT_EQ(roads[0].name, "延安路");
  EXPECT_EQ(roads[0].state, "B");
}

TEST(FavoriteValues, APageWithoutAListHoldsNoFavourites) {
  // Each reply lacks a usable list: an empty object, a null grid, a grid that is a string, rows
  // that are a string, rows that are an object rather than an array, a top-level array, and an
  // empty rows array.
  const Record replies[] = {
      Record::object(),
      {{"dataGridData", nullptr}},
      {{"dataGridData", "rows"}},
      {{"dataGridData", {{"rows", "none"}}}},
      {{"dataGridData", {{"rows", {{"coltRoadId", "1"}}}}}},
      Record::array(),
      page(Record::array()),
  };
  for (const auto& reply : replies) {
    // Shows the reply's JSON with any failure, so it is plain which of the seven replies gave
    // rows.
    SCOPED_TRACE(reply.dump());
    EXPECT_TRUE(favoritesOnPage<FavoriteRoad>(reply).empty());
  }
}

}  // namespace
