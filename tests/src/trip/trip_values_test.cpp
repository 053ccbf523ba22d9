// The trip values read from records: good records, missing fields (empty or
// 0, as the screens always showed them) and damaged ones (wrong kinds).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/trip/TripValues.h"

namespace {

using platform::base::Record;

Record parse(const char* text) { return Record::parse(text); }

// Each case is one record and what the place read from it should hold. Numeric text such as
// "120.25" is read as a number, a number name becomes its text, null, text and true read as empty
// or 0, a location given as an array yields zero coordinates, and a top-level array yields an
// all-empty place.
TEST(TripValuesTest, PlacesAndPointsReadNumbersOrNumericTextsAndZeroOtherwise) {
  struct Case {
    const char* record;
    std::string name, city;
    double latitude, longitude;
  };
  const Case cases[] = {
      {R"({"name":"甲","city":"禾沙","location":{"latitude":31.5,"longitude":"120.25"}})", "甲", "禾沙", 31.5, 120.25},
      {R"({"name":"甲"})", "甲", "", 0, 0},
      {R"({"name":7,"city":null,"location":{"latitude":"north","longitude":true}})", "7", "", 0, 0},
      {R"({"location":[31,120]})", "", "", 0, 0},
      {R"([1,2])", "", "", 0, 0},
  };
  // The record text is streamed with each expectation, so a failure names the case that broke.
  for (const auto& c : cases) {
    const auto place = trip::TripPlace::fromRecord(parse(c.record));
    EXPECT_EQ(place.name, c.name) << c.record;
    EXPECT_EQ(place.city, c.city) << c.record;
    EXPECT_EQ(place.location.latitude, c.latitude) << c.record;
    EXPECT_EQ(place.location.longitude, c.longitude) << c.record;
  }
}

TEST(TripValuesTest, ABicycleRideCountsOnlyWithItsIdABicycleAndFourNumericPoints) {
  // These points are shared by every case, and endBicycle's latitude is given as text "5" to show
  // that numeric text still counts.
  const std::string points =
      R"("startPoint":{"lat":1,"lng":2},"endBicycle":{"lat":"5","lng":6},"endPoint":{"lat":7,"lng":8})";
  struct Case {
    std::string record;
    bool counts;
  };
  // The first case meets every condition; each later case breaks exactly one: no id, an empty
  // startBicycle, non-numeric text, a missing lng, or an array in place of an object.
  const Case cases[] = {
      {R"({"id":"2","startBicycle":{"lat":3,"lng":"4"},)" + points + "}", true},
      {R"({"startBicycle":{"lat":3,"lng":4},)" + points + "}", false},
      {R"({"id":"2","startBicycle":{},)" + points + "}", false},
      {R"({"id":"2","startBicycle":{"lat":"x","lng":4},)" + points + "}", false},
      {R"({"id":"2","startBicycle":{"lat":3},)" + points + "}", false},
      {R"({"id":"2","startBicycle":[3,4],)" + points + "}", false},
  };
  for (const auto& c : cases) {
    const auto ride = trip::BicycleRide::fromRecord(Record::parse(c.record));
    EXPECT_EQ(ride.has_value(), c.counts) << c.record;
    // Fields are checked only for the record that yields a ride.
    if (!ride) continue;
    EXPECT_EQ(ride->id, "2");
    EXPECT_EQ(ride->startBicycle.latitude, 3);
    EXPECT_EQ(ride->startBicycle.longitude, 4);
    EXPECT_EQ(ride->endBicycle.latitude, 5);
    EXPECT_EQ(ride->end.longitude, 8);
  }
}

TEST(TripValuesTest, APlanReadsItsLegsEndsAndWhatItHandsOn) {
  const auto plan = trip::TransitPlan::fromRecord(parse(R"({
    "title": "1路", "root": {"distance": 3.5, "stops": "4"}, "startName": "甲", "endName": "乙",
    "bus": {"tiproute": {"0": "走;到站", "1": "乘车", "2": 5},
            "onofflineinfo": {"0": ["甲站", "乙站", "1路", 3, [{"name": "丙"}, {"name": "丁"}, 9]],
                              "1": ["只有一项"], "2": "不是列表", "x": ["甲", "乙"]},
            "walkroute": {"0": {"origin": {"latitude": 1, "longitude": 2},
                                "steps": [{"road": "一路"}, {"road": null}]}}},
    "lonlat": {}, "MapPlanResult": {"k": 1}, "startNodeLat": "31.1", "endNodeLon": 120.1})"));
  EXPECT_EQ(plan.title, "1路");
  // The number 3.5 in root comes back as the text "3.5", and the stops text "4" is kept as it is.
  EXPECT_EQ(plan.distance, "3.5");
  EXPECT_EQ(plan.stops, "4");
  // The tiproute values come out in key order, and the number 5 becomes "5".
  EXPECT_EQ(plan.legs, (std::vector<std::string>{"走;到站", "乘车", "5"}));
  // Entry "1" has a single item and entry "2" is not a list, so neither yields a leg; the "x"
  // entry is not counted either.
  ASSERT_EQ(plan.busLegs.size(), 1u) << "a leg needs where to board and where to get off";
  const auto* bus = plan.busLeg(0);
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->boarding, "甲站");
  EXPECT_EQ(bus->line, "1路");
  EXPECT_EQ(bus->stops, "3");
  // The bare 9 in the station list has no name and gives an empty string in its place.
  EXPECT_EQ(bus->stations, (std::vector<std::string>{"丙", "丁", ""}));
  ASSERT_TRUE(plan.walkSegment(0));
  const auto walk = trip::WalkLeg::fromRecord(*plan.walkSegment(0));
  EXPECT_EQ(walk.origin.longitude, 2);
  EXPECT_EQ(walk.firstRoad, "一路");
  EXPECT_FALSE(walk.lastRoad) << "a step without a road names none";
  EXPECT_FALSE(plan.roadPoints) << "no points, nothing to pick roads from";
  ASSERT_TRUE(plan.mapResult);
  // "31.1" arrives as text and 120.1 as a number, yet both are expected to equal their float
  // roundings.
  EXPECT_EQ(plan.startNode.latitude, double(31.1f));
  EXPECT_EQ(plan.endNode.longitude, double(120.1f));

  // A bus given as an array and a root given as text leave the legs, the distance and the map
  // result empty.
  const auto empty = trip::TransitPlan::fromRecord(parse(R"({"bus": [1], "root": "x"})"));
  EXPECT_TRUE(empty.legs.empty());
  EXPECT_EQ(empty.distance, "");
  EXPECT_FALSE(empty.mapResult);
}

TEST(TripValuesTest, SavedPlacesDailyTripsAndRoads) {
  const auto home = trip::SavedPlace::fromRecord(parse(
      R"({"roadType":"A","provinceName":"省","cityName":"禾沙","districtName":"区","roadName":"null","geoLat":"31.5","geoLon":120.25})"));
  // The address joins province, city and district; the road text "null" is treated as no road.
  EXPECT_EQ(home.address(), "省禾沙区") << "a missing road adds nothing";
  EXPECT_EQ(home.latitudeText, "31.5");
  EXPECT_EQ(home.location().longitude, double(120.25f));
  // Non-numeric geoLat text gives a latitude of 0.
  EXPECT_EQ(trip::SavedPlace::fromRecord(parse(R"({"geoLat":"north"})")).location().latitude, 0);

  const auto setUp = trip::DailyTrip::fromRecord(parse(R"({"tripType":"B","startTime":"","tripSche":"1100000"})"));
  EXPECT_EQ(setUp.type, "B");
  // An empty startTime reads as no start time.
  EXPECT_FALSE(setUp.startTime);
  EXPECT_EQ(setUp.days, "1100000");

  const Record roads = trip::CommuteRoad::ofTrip(
      parse(R"({"coltroads":[{"roadName":"一路","favRoadIndex":"0","other":1}, 5, {"cityName":"禾沙"}]})"));
  ASSERT_EQ(roads.size(), 2u);
  EXPECT_EQ(roads[0], parse(R"({"roadName":"一路","favRoadIndex":"1"})"));
  EXPECT_TRUE(trip::CommuteRoad::fromRecord(roads[1]).ticked);
  EXPECT_FALSE(trip::CommuteRoad::fromRecord(parse(R"({"favRoadIndex":"yes"})")).ticked);
  // A coltroads value given as text yields no roads.
  EXPECT_TRUE(trip::CommuteRoad::ofTrip(parse(R"({"coltroads":"一路"})")).empty());
}

}  // namespace
