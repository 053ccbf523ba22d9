// The plan records that transit and driving answers become: their keys,
// texts and point dictionaries as the trip screens read them.
#include <gtest/gtest.h>

#include "platform/map/search_records.h"
#include "src/map/PlanRecords.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

// Origin and destination become points 0 and 1 of each transit's longlat, and transits keep the
// order given.
map::Route routeOf(std::vector<std::shared_ptr<map::Transit>> transits) {
  map::Route r;
  r.origin = {30.1, 120.1};
  r.destination = {30.2, 120.2};
  for (auto& t : transits) r.transits.push_back(t);
  return r;
}

// Walk 300 m, 5路 of 4,000 m with 6 via stops; walk 120 m, 12路 of 2,550.6 m
// with 3 via stops; a last walk of 80 m.
std::shared_ptr<map::Transit> twoLineTransit() {
  // Three segments, the last with no line, and its walk ends at the route's destination.
  return transit({segment(walk({step({{30.10, 120.10}, {30.11, 120.10}}, 300, "沿中山路步行300米")}, {30.10, 120.10},
                               {30.11, 120.10}),
                          {line("5路(a--b)", 4000, 6)}),
                  segment(walk({step({{30.12, 120.1}}, 70, "沿湖滨路步行70米"), step({{30.13, 120.1}}, 50, "右转")},
                               {30.12, 120.1}, {30.13, 120.1}),
                          {line("12路(c--d)", 2550.6, 3)}),
                  segment(walk({step({{30.14, 120.1}}, 80, "到达终点")}, {30.14, 120.1}, {30.2, 120.2}))});
}

// Titles join the short name of each segment's first line, the text before "(", with " → ".
TEST(TransitPlanRecord, TheTwoLineExampleGivesItsTitleDistanceStopsLegsAndPoints) {
  const Record record = PlanRecords::transitPlanRecord(routeOf({twoLineTransit()}));
  // totalnum counts transits, as text.
  EXPECT_EQ(record["totalnum"], "1");
  // Stops count each line's via stops plus one: 6 + 1 and 3 + 1 make 11.
  EXPECT_EQ(record["root"]["0"], (Record{{"title", "5路 → 12路"}, {"distance", "6.8"}, {"stops", "11"}}));
  const Record& legs = record["bus"]["0"];
  // Each walk leg reads "步行", the sum of its step metres and "米;", then the step instructions
  // joined by commas: 70 + 50 gives 120. Line legs show the short name.
  EXPECT_EQ(legs["tiproute"], (Record{{"0", "步行300米;沿中山路步行300米"},
                                      {"1", "5路"},
                                      {"2", "步行120米;沿湖滨路步行70米,右转"},
                                      {"3", "12路"},
                                      {"4", "步行80米;到达终点"}}));
  // walkroute has one entry per leg, walks and lines alike: three walks and two lines here.
  EXPECT_EQ(legs["walkroute"].size(), 5u);
  EXPECT_EQ(legs["walkroute"]["1"]["name"], "5路(a--b)");
  EXPECT_EQ(legs["walkroute"]["2"]["distance"], 120);
  ASSERT_EQ(legs["onofflineinfo"].size(), 2u);
  const Record& first = legs["onofflineinfo"]["0"];
  // A ridden line's entry holds two fixed labels, the short name, its stops as text, a uid from
  // the full name, its distance as a float and its via stops.
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0], "上车站");
  EXPECT_EQ(first[1], "下车站");
  EXPECT_EQ(first[2], "5路");
  // "7" is 6 via stops plus one.
  EXPECT_EQ(first[3], "7");
  EXPECT_EQ(first[4], "uid-5路(a--b)");
  EXPECT_FLOAT_EQ(first[5].get<float>(), 4000.0f);
  EXPECT_EQ(first[6].size(), 6u);
  EXPECT_FLOAT_EQ(legs["onofflineinfo"]["1"][5].get<float>(), 2550.6f);

  const Record& points = record["longlat"]["0"];
  // Two endpoints, then each segment's walk start and end in turn: 2 + 3 × 2 = 8.
  ASSERT_EQ(points.size(), 8u);
  // Coordinates are stored as microdegree texts, 120.1 as "120100000".
  EXPECT_EQ(points["0"], (Record{{"longitude", "120100000"}, {"latitude", "30100000"}}));
  EXPECT_EQ(points["1"], (Record{{"longitude", "120200000"}, {"latitude", "30200000"}}));
  EXPECT_EQ(points["4"]["latitude"], "30120000");  // segment 1's walk starts
  EXPECT_EQ(points["7"]["latitude"], "30200000");  // the last walk ends at the destination
  // The route itself reads back from the record.
  auto back = map::routeOfRecord(record["MapPlanResult"]);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->transits.size(), 1u);
  EXPECT_EQ(back->transits[0]->segments[1].buslines[0]->name, "12路(c--d)");
}

// Each transit's points start again from key 0, with its own copy of the endpoints.
TEST(TransitPlanRecord, EachTransitKeepsItsOwnPoints) {
  auto second = transit({segment(walk({step({{31.0, 121.0}}, 10)}, {31.0, 121.0}, {31.5, 121.5}))});
  const Record record = PlanRecords::transitPlanRecord(routeOf({twoLineTransit(), second}));
  EXPECT_EQ(record["totalnum"], "2");
  EXPECT_EQ(record["longlat"]["0"].size(), 8u);
  // One walk gives 2 + 2 = 4 points, the walk's end at key 3.
  ASSERT_EQ(record["longlat"]["1"].size(), 4u);
  EXPECT_EQ(record["longlat"]["1"]["3"], (Record{{"longitude", "121500000"}, {"latitude", "31500000"}}));
  // A transit without lines has an empty title and no stops, and its 10 walking metres cut to
  // "0.0".
  EXPECT_EQ(record["root"]["1"], (Record{{"title", ""}, {"distance", "0.0"}, {"stops", "0"}}));
}

TEST(TransitPlanRecord, AlternativeLinesShareTheBusLegButOnlyTheFirstCounts) {
  auto t = transit({segment(walk({step({{30.1, 120.1}}, 1299)}), {line("1路(x)", 500.9, 2), line("3路(y)", 9000, 9)})});
  const Record record = PlanRecords::transitPlanRecord(routeOf({t}));
  // Alternative lines share one leg, their short names joined by "/"; walkroute, the on/off
  // entries and the distance use only the first line.
  EXPECT_EQ(record["bus"]["0"]["tiproute"]["1"], "1路/3路");
  EXPECT_EQ(record["bus"]["0"]["walkroute"]["1"]["name"], "1路(x)");
  EXPECT_EQ(record["bus"]["0"]["onofflineinfo"].size(), 1u);
  EXPECT_EQ(record["bus"]["0"]["onofflineinfo"]["0"][2], "1路");
  // 1,299 + 500 metres: 1,799 → 1.7; 2 via stops + 1.
  EXPECT_EQ(record["root"]["0"], (Record{{"title", "1路/3路"}, {"distance", "1.7"}, {"stops", "3"}}));
}

TEST(TransitPlanRecord, ASegmentOfUnnamedLinesTakesOnlyItsWalkingKey) {
  auto t = transit({segment(walk({step({{30.1, 120.1}}, 10, "a")}), {line("", 100, 0), line("(null)", 100, 0)}),
                    segment(walk({step({{30.1, 120.1}}, 20, "b")}), {line("7路", 100, 0)}), segment(nullptr)});
  const Record record = PlanRecords::transitPlanRecord(routeOf({t}));
  // Lines named "" or "(null)" add no line leg, so segment 0 gives only its walk; the last
  // segment's null walk still gives a leg of 0 metres with no instruction.
  EXPECT_EQ(record["bus"]["0"]["tiproute"],
            (Record{{"0", "步行10米;a"}, {"1", "步行20米;b"}, {"2", "7路"}, {"3", "步行0米;"}}));
  // The unnamed line still rode: it counts in the stops and has its on/off entry.
  EXPECT_EQ(record["root"]["0"]["stops"], "2");
  EXPECT_EQ(record["bus"]["0"]["onofflineinfo"].size(), 2u);
  EXPECT_FALSE(record["bus"]["0"]["walkroute"].contains("3"));
  // The null walk's start point is written as zero coordinates, at key 6.
  EXPECT_EQ(record["longlat"]["0"]["6"], (Record{{"longitude", "0"}, {"latitude", "0"}}));
}

TEST(TransitPlanRecord, NoTransitGivesTheEmptyRecord) {
  const Record record = PlanRecords::transitPlanRecord(routeOf({}));
  EXPECT_EQ(record["totalnum"], "0");
  EXPECT_EQ(record["root"], Record::object());
  EXPECT_EQ(record["bus"], Record::object());
  EXPECT_EQ(record["longlat"], Record::object());
  // Even with no transits, the route itself is kept.
  EXPECT_TRUE(record.contains("MapPlanResult"));
}

TEST(CoordinateText, TruncatesTowardZero) {
  const std::vector<std::pair<double, std::string>> cases = {
      {-0.0000015, "-1"}, {0.0000015, "1"}, {120.1234567, "120123456"}, {-33.9999999, "-33999999"}, {0, "0"}};
  // The same cut toward zero as the place form: -33.9999999 gives -33999999.9, cut to -33999999.
  for (const auto& [degrees, text] : cases) EXPECT_EQ(PlanRecords::coordinateText(degrees), text) << degrees;
}

// ---- driving ----

map::Route drivingRoute(std::vector<std::shared_ptr<map::Path>> paths) {
  // Driving records read paths, not transits, and the endpoints lead each road again.
  map::Route r;
  r.origin = {30.1, 120.1};
  r.destination = {30.2, 120.2};
  for (auto& p : paths) r.paths.push_back(p);
  return r;
}

// n steps; step j starts at latitude 30 + j/100 and says "step j".
std::shared_ptr<map::Path> stepsPath(int n, long duration = 0) {
  std::vector<map::Step> steps;
  for (int j = 0; j < n; ++j)
    steps.push_back(
        step({{30.0 + j / 100.0, 120.5}, {30.0 + j / 100.0 + 0.001, 120.5}}, 100, fmt::format("step {}", j)));
  // Each step covers 100 metres, and the path's distance is given as 100 × n.
  return path(steps, 100L * n, duration);
}

// Road keys 0 and 1 are the endpoints, followed by points from steps 0, 1 and 2 and the last two
// steps; with five or fewer steps each step gives one, as 4 steps give 0 to 3.
TEST(DrivingPlanRecords, TheFirstThreeAndLastTwoStepsGiveThePoints) {
  struct Case {
    int steps;
    std::vector<int> taken;
  };
  for (const Case& c : {Case{8, {0, 1, 2, 6, 7}}, Case{4, {0, 1, 2, 3}}, Case{1, {0}}}) {
    const Record records = PlanRecords::drivingPlanRecords(drivingRoute({stepsPath(c.steps)}));
    ASSERT_EQ(records.size(), 1u);
    const Record& road = records[0]["road"];
    ASSERT_EQ(road.size(), c.taken.size() + 2) << c.steps;
    for (size_t k = 0; k < c.taken.size(); ++k) {
      // Single precision, as the points have always been read.
      const float latitude = float(30.0 + c.taken[k] / 100.0);
      // A step gives its first point's latitude as a float times a million, cut to an int, so the
      // expectation repeats that arithmetic to match the digits.
      EXPECT_EQ(road[fmt::format("{}", k + 2)]["latitude"], fmt::format("{}", int(latitude * 1000000.0f)))
          << c.steps << " step " << c.taken[k];
    }
    // steps counts the path's steps plus the two endpoints, while msg keeps one instruction per
    // step.
    EXPECT_EQ(records[0]["steps"], fmt::format("{}", c.steps + 2));
    EXPECT_EQ(records[0]["msg"].size(), size_t(c.steps));
    EXPECT_EQ(records[0]["distance"], fmt::format("{}", 100 * c.steps));
  }
}

TEST(DrivingPlanRecords, EachPathHasItsOwnRecordFromKeyZero) {
  auto second = path({step({{31.5, 121.5}}, 10, "go")}, 10, 59);
  const Record records = PlanRecords::drivingPlanRecords(drivingRoute({stepsPath(3), second}));
  ASSERT_EQ(records.size(), 2u);
  const Record& road = records[1]["road"];
  ASSERT_EQ(road.size(), 3u);
  // Key 0 is the route's origin, 30.1, in the second record too.
  EXPECT_EQ(road["0"]["latitude"], "30100000");
  EXPECT_EQ(road["2"]["longitude"], fmt::format("{}", int(121.5f * 1000000.0f)));
  EXPECT_EQ(records[1]["msg"], Record::array({"go"}));
  // Each record carries the whole route, both paths included.
  EXPECT_EQ(records[1]["MapPlanResult"]["paths"].size(), 2u);
}

TEST(DrivingPlanRecords, TimeIsWrittenByTheSecondsFormatter) {
  // 3661 seconds is 1 hour, 1 minute and 1 second, written without the seconds; 90061 adds one
  // day; under a minute only seconds show.
  const std::vector<std::pair<long, std::string>> cases = {{59, "59秒"}, {3661, "1小时1分"}, {90061, "1天1小时1分"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(PlanRecords::drivingPlanRecords(drivingRoute({stepsPath(1, seconds)}))[0]["time"], text);
}

TEST(DrivingPlanRecords, StepsWithoutAPointOrAnInstructionAddNothing) {
  map::Step noComma;
  // No comma, so no point, and the "(null)" instruction adds no message.
  noComma.polyline = "120.5";
  noComma.instruction = "(null)";
  map::Step notNumbers;
  // The first pair isn't numbers, and the later numeric pair does not stand in, so this step gives
  // no point; its empty instruction adds no message.
  notNumbers.polyline = "east,north;120.1,30.1";
  notNumbers.instruction = "";
  const Record records =
      PlanRecords::drivingPlanRecords(drivingRoute({path({noComma, notNumbers, step({{30.3, 120.3}}, 5, "ok")})}));
  // Two endpoints plus the one point from "ok".
  EXPECT_EQ(records[0]["road"].size(), 3u);
  EXPECT_EQ(records[0]["msg"], Record::array({"ok"}));
  // With no paths the result is an empty array.
  EXPECT_EQ(PlanRecords::drivingPlanRecords(drivingRoute({})), Record::array());
}

}  // namespace
}  // namespace hesha::test
