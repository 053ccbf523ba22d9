// The driving replies and kept records read as values: each field from its
// key, texts left out or written as "(null)" as "", a field of the wrong kind
// failing the record, and each list's own rule for elements that do not read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/driving/DrivingValues.h"

namespace {

using platform::base::Record;

TEST(DrivingValues, RecordsReadFieldByFieldAndAFieldOfTheWrongKindFailsTheRecord) {
  // "(null)" is read as an empty address. total_num given as the number 120 reads as the text
  // "120", and the text "-1" for avainum is kept as it is.
  const auto park = parking::CarPark::fromRecord(
      {{"_name", "东门"}, {"_address", "(null)"}, {"_location", "113.1,23.2"}, {"total_num", 120}, {"avainum", "-1"}});
  ASSERT_TRUE(park);
  EXPECT_EQ(std::tie(park->name, park->address, park->location, park->total, park->freeSpaces),
            std::make_tuple("东门", "", "113.1,23.2", "120", "-1"));

  const auto alert = driving::TrafficAlert::fromRecord(
      {{"atcTypeName", "公告"}, {"atcContent", "封路"}, {"updateDate", "08:00"}, {"fontCol", "E53935"}});
  ASSERT_TRUE(alert);
  EXPECT_EQ(std::tie(alert->type, alert->content, alert->updated, alert->colour),
            std::make_tuple("公告", "封路", "08:00", "E53935"));

  const auto removal = driving::CarRemoval::fromRecord({{"carnum", "AB123"}, {"time", "t"}, {"carstyle", "大车"}});
  ASSERT_TRUE(removal);
  EXPECT_EQ(std::tie(removal->plate, removal->time, removal->size), std::make_tuple("AB123", "t", "大车"));
  // Writing the removal back out and reading it in again keeps the plate.
  EXPECT_EQ(driving::CarRemoval::fromRecord(removal->toRecord())->plate, "AB123");

  const auto violation = carowner::Violation::fromRecord({{"WFSJ", "t"}, {"WFDZ", "a"}, {"WFNR", "r"}});
  ASSERT_TRUE(violation);
  // A missing penalty key reads as "".
  EXPECT_EQ(std::tie(violation->time, violation->address, violation->reasons, violation->penalty),
            std::make_tuple("t", "a", "r", ""));

  const Record stored = {{"carname", "小型汽车"},  {"carstyle", "02"},  {"Licenseplatenum", "AB_12"},
                         {"ChassisNum", "abc123"}, {"IDnum", "110101"}, {"IDref", 7}};
  const auto vehicle = carowner::Vehicle::fromRecord(stored);
  ASSERT_TRUE(vehicle);
  EXPECT_EQ(std::tie(vehicle->typeName, vehicle->typeCode, vehicle->plate, vehicle->chassis, vehicle->identity,
                     vehicle->reference),
            std::make_tuple("小型汽车", "02", "AB_12", "abc123", "110101", "7"));
  Record written = stored;
  // IDref read from the number 7 is written back as the text "7"; every other key comes back
  // unchanged.
  written["IDref"] = "7";
  EXPECT_EQ(vehicle->toRecord(), written);
  carowner::Vehicle fresh = *vehicle;
  // An empty reference leaves the IDref key out of the written record entirely.
  fresh.reference.clear();
  EXPECT_FALSE(fresh.toRecord().contains("IDref")) << "a new vehicle has no reference yet";

  // Each of these fails for its own reason: a field of the wrong kind (a bool, an array or an
  // object), a whole value that is text rather than a record, or a null record.
  EXPECT_FALSE(parking::CarPark::fromRecord({{"_name", true}}));
  EXPECT_FALSE(driving::TrafficAlert::fromRecord({{"atcContent", Record::array()}}));
  EXPECT_FALSE(driving::CarRemoval::fromRecord("AB123"));
  EXPECT_FALSE(carowner::Vehicle::fromRecord({{"IDref", {{"a", 1}}}}));
  EXPECT_FALSE(carowner::Violation::fromRecord(Record()));
  EXPECT_FALSE(driving::TaxiPoint::fromRecord({{"score", false}}));
}

TEST(DrivingValues, TheCloudCountIsItsLeadingWholeNumberAndOnlyCarParksAreKept) {
  struct Case {
    Record count;
    long expected;
  } cases[] = {{"12", 12}, {"3.7", 3}, {"8 个", 8}, {7, 7}, {"many", 0}, {Record(), 0}, {"(null)", 0}};
  for (const auto& c : cases) {
    Record reply = {{"datas", Record::array()}};
    // A null count in a case stands for the key being absent from the reply.
    if (!c.count.is_null()) reply["count"] = c.count;
    EXPECT_EQ(parking::CloudCarParks::ofReply(reply).count, c.expected) << c.count.dump();
  }
  const auto parks = parking::CloudCarParks::ofReply(
      {{"count", "3"}, {"datas", {{{"_name", "东门"}}, "西门", {{"_name", 5}}, {{"_name", false}}}}});
  ASSERT_EQ(parks.rows.size(), 2u);
  EXPECT_EQ(parks.rows[0]["_name"], "东门");
  EXPECT_EQ(parks.rows[1]["_name"], 5) << "kept as it came";
  // A reply that is an array rather than a record gives a count of 0.
  EXPECT_EQ(parking::CloudCarParks::ofReply(Record::array({1})).count, 0);

  // liveList returns parkInfoList unchanged. It gives null when that key is missing or when the
  // reply is not a record.
  EXPECT_EQ(parking::liveList({{"parkInfoList", {1, 2}}}), Record({1, 2}));
  EXPECT_TRUE(parking::liveList({{"other", 1}}).is_null());
  EXPECT_TRUE(parking::liveList("x").is_null());
}

TEST(DrivingValues, PagesKeepTheirRowCountsAndTaxiPointsReadLeadingNumbers) {
  // Every element yields a row, even one that is not a record or whose field has the wrong kind;
  // such rows have empty fields. A dataList that is not an array gives no rows.
  const auto alerts = driving::alertsOnPage({{"dataList", {{{"atcContent", "封路"}}, 3, {{"atcContent", true}}}}});
  ASSERT_EQ(alerts.size(), 3u) << "a row for every element";
  EXPECT_EQ(alerts[0].content, "封路");
  EXPECT_EQ(alerts[2].content, "");
  EXPECT_TRUE(driving::alertsOnPage({{"dataList", "x"}}).empty());

  struct Case {
    Record list;
    size_t rows;
  } violationCases[] = {
      {Record::array({{{"WFSJ", "t"}}, 1}), 2},
      {Record::array(), 0},
      {Record::array({nullptr, {{"WFSJ", "t"}}}), 0},
      {Record::array({"(null)", {{"WFSJ", "t"}}}), 0},
      {Record::array({Record::object(), {{"WFSJ", "t"}}}), 0},
      {"x", 0},
  };
  for (const auto& c : violationCases)
    EXPECT_EQ(carowner::violationsOf({{"DATALIST", c.list}}).size(), c.rows) << c.list.dump();

  // "113.25米" reads as 113.25 and the number 9 becomes the score "9". The text element and the
  // record with latitude true are left out, while "north" is kept with latitude 0.
  const auto points =
      driving::taxiPointsOf({{"result",
                              {{{"geoLat", "23.5"}, {"geoLon", "113.25米"}, {"score", 9}, {"distance", "80"}},
                               "x",
                               {{"geoLat", "north"}},
                               {{"geoLat", true}}}}});
  ASSERT_EQ(points.size(), 2u) << "elements that are no record or do not read are left out";
  EXPECT_EQ(std::tie(points[0].latitude, points[0].longitude, points[0].score, points[0].distance),
            std::make_tuple(23.5, 113.25, "9", "80"));
  EXPECT_EQ(points[1].latitude, 0) << "no leading number";
}

}  // namespace
