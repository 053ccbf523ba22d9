// The intercity replies read as values: each field from its key, texts the
// server leaves out or writes as "(null)" as "", a field of the wrong kind
// failing the whole record, and lists keeping a row for every element.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/intercity/IntercityValues.h"

namespace {

using intercity::City;
using intercity::Coach;
using intercity::CoachLine;
using intercity::Flight;
using intercity::Train;
using intercity::TrainSearch;
using platform::base::Record;

template <typename Value>
std::vector<std::string> fields(const Value& v);
template <>
std::vector<std::string> fields(const Flight& f) {
  return {f.number,  f.airline,     f.startCity, f.endCity, f.startPlace, f.endPlace, f.startTime,
          f.endTime, f.realEndTime, f.note,      f.reason,  f.stopover,   f.status};
}
template <>
std::vector<std::string> fields(const Train& t) {
  return {t.number, t.startPlace, t.endPlace, t.startTime, t.endTime, t.duration};
}
template <>
std::vector<std::string> fields(const TrainSearch& s) {
  return {s.queryDate, s.fromStation, s.toStation};
}
template <>
std::vector<std::string> fields(const CoachLine& l) {
  return {l.name, l.firstStop, l.lastStop, l.fare, l.departures, l.stops, l.notes};
}
template <>
std::vector<std::string> fields(const Coach& c) {
  return {c.departs, c.firstStation, c.lastStation, c.type, c.number, c.fare};
}
template <>
std::vector<std::string> fields(const City& c) {
  return {c.name, c.code, c.pinyin};
}

// Every key of a value in its fields' order: a good record gives each key its
// own value ("k0", "k1", ...), so a field read from the wrong key shows.
template <typename Value>
void expectReads(const std::vector<const char*>& keys) {
  SCOPED_TRACE(keys.front());
  Record good = Record::object();
  std::vector<std::string> expected;
  for (size_t i = 0; i < keys.size(); ++i) {
    good[keys[i]] = "k" + std::to_string(i);
    expected.push_back("k" + std::to_string(i));
  }
  auto read = Value::fromRecord(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(fields(*read), expected);

  // Missing, null, "(null)" and numbers: "" and the number's text.
  Record sparse = {{keys[0], 12}, {keys[1], nullptr}, {keys[2], "(null)"}};
  read = Value::fromRecord(sparse);
  ASSERT_TRUE(read);
  std::vector<std::string> sparseExpected(keys.size(), "");
  sparseExpected[0] = "12";
  EXPECT_EQ(fields(*read), sparseExpected);

  for (const Record& malformed : {Record{{keys[0], true}}, Record{{keys[1], Record::array()}},
                                  Record{{keys[2], {{"a", 1}}}}, Record("text"), Record::array(), Record()})
    EXPECT_FALSE(Value::fromRecord(malformed)) << malformed.dump();
}

TEST(IntercityValues, EachValueReadsItsKeysAndFailsOnAFieldOfTheWrongKind) {
  expectReads<Flight>({"fightId", "airlineName", "startCity", "endCity", "startPlace", "endPlace", "startTime",
                       "endTime", "realEndTime", "note", "reason", "stopSta", "status"});
  expectReads<Train>({"trainNo", "stPlace", "edPlace", "stTime", "edTime", "dura"});
  expectReads<TrainSearch>({"queryDate", "fromStation", "toTtation"});
  expectReads<CoachLine>({"lineName", "startSta", "destSta", "ticketPrice", "startTime", "stopSta", "comments"});
  expectReads<Coach>({"startTime", "startStation", "endStation", "busType", "busNo", "ticketPrice"});
  expectReads<City>({"CITY_NAME", "CITY_CODE", "CITY_PINYIN"});
}

TEST(IntercityValues, AListKeepsARowForEveryElementAndNoListGivesNone) {
  const Record reply = {{"dataList", {{{"trainNo", "G1"}}, 7, {{"trainNo", false}}, {{"trainNo", "D2"}}}}};
  std::vector<std::string> numbers;
  for (const auto& train : intercity::listIn<Train>(reply, "dataList")) numbers.push_back(train.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"G1", "", "", "D2"}));
  EXPECT_EQ(intercity::recordsIn(reply, "dataList"), reply["dataList"]) << "handed on as it came";

  for (const Record& none : {Record{{"dataList", "G1"}}, Record{{"dataList", {{"trainNo", "G1"}}}},
                             Record{{"other", Record::array({1})}}, Record::array({reply}), Record()}) {
    EXPECT_TRUE(intercity::listIn<Train>(none, "dataList").empty()) << none.dump();
    EXPECT_EQ(intercity::recordsIn(none, "dataList"), Record::array()) << none.dump();
  }
}

}  // namespace
