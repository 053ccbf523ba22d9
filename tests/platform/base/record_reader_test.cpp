// The strict readers: what each reads, what reads as empty, and what is malformed.
#include "platform/base/record_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

using platform::base::parseRecord;
using platform::base::Record;
namespace reader = platform::base::read;

namespace {

// A number reads as text ("12"). A missing key or a null reads as "" for text and 0 for number.
// whole turns 2.5 into 3, not 2, so it does not cut the fraction off.
TEST(RecordReaderTest, ScalarsReadTheirValueAbsentAsEmptyAndOtherwiseFail) {
  const Record r = parseRecord(R"({"name": "禾沙站", "code": 12, "n": 2.5, "nText": "-3.25", "half": 2.5,
    "none": null, "bad": "12x", "list": [1], "flag": true, "inf": "inf"})");
  EXPECT_EQ(reader::text(r, "name"), "禾沙站");
  EXPECT_EQ(reader::text(r, "code"), "12");
  EXPECT_EQ(reader::text(r, "missing"), "");
  EXPECT_EQ(reader::text(r, "none"), "");
  EXPECT_EQ(reader::number(r, "n"), 2.5);
  EXPECT_EQ(reader::number(r, "nText"), -3.25);
  EXPECT_EQ(reader::number(r, "missing"), 0);
  EXPECT_EQ(reader::whole(r, "half"), 3);
  EXPECT_EQ(reader::whole(r, "code"), 12);
  // Each bad read is named, so the trace shows which row failed to throw.
  struct Bad {
    const char* what;
    std::function<void()> run;
  };
  // Lists, flags, text with extra characters, non-finite values and a non-object record each throw
  // Malformed instead of reading as empty.
  const Bad bad[] = {
      {"a list as text", [&] { reader::text(r, "list"); }},
      {"a flag as text", [&] { reader::text(r, "flag"); }},
      {"a text with more than a number", [&] { reader::number(r, "bad"); }},
      {"no finite number", [&] { reader::number(r, "inf"); }},
      {"a list as number", [&] { reader::whole(r, "list"); }},
      {"no record around", [&] { reader::text(Record::array(), "name"); }},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_THROW(b.run(), reader::Malformed);
  }
}

// Spaces around the number, a sign and an exponent are allowed. An inner space, any other
// character, empty text, a bare sign, inf and nan all give no number.
TEST(RecordReaderTest, ANumberInTextIsTheWholeTextOrNothing) {
  const struct {
    const char* text;
    std::optional<double> number;
  } rows[] = {{"12", 12},
              {" -3.5 ", -3.5},
              {"+7", 7},
              {"1e3", 1000},
              {"", std::nullopt},
              {"12x", std::nullopt},
              {"x12", std::nullopt},
              {"1 2", std::nullopt},
              {"inf", std::nullopt},
              {"nan", std::nullopt},
              {"+", std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(reader::numberIn(row.text), row.number);
  }
}

// Leading whitespace is skipped, then an optional sign touching the digits, then digits up to the
// first other character. "1.9" stops at the dot and gives 1. "- 4" gives 0 because the sign is not
// next to a digit. The last row is past what 32 bits hold.
TEST(RecordReaderTest, ALeadingWholeNumberIsWhatTheTextStartsWith) {
  const std::pair<const char*, long long> rows[] = {
      {"12", 12}, {" \t3", 3}, {"2x", 2},  {"-5", -5}, {"+7", 7},
      {"", 0},    {"x", 0},    {"1.9", 1}, {"- 4", 0}, {"99999999999", 9'999'999'999}};
  for (const auto& [text, value] : rows) EXPECT_EQ(reader::leadingWhole(text), value) << text;
}

// A latitude may be a number or a number in text. A missing point reads as 0, 0 unless it is
// required. A latitude of 91 throws.
TEST(RecordReaderTest, PointsAndListsMayBeRequired) {
  const Record r = parseRecord(R"({"at": {"latitude": "30.5", "longitude": 120.25}, "far": {"latitude": 91,
    "longitude": 0}, "stops": [{"n": 1}, {"n": 2}], "one": {"n": 1}})");
  const auto at = reader::point(r, "at");
  EXPECT_EQ(at.latitude, 30.5);
  EXPECT_EQ(at.longitude, 120.25);
  EXPECT_EQ(reader::point(r, "missing").latitude, 0);
  EXPECT_THROW(reader::point(r, "missing", true), reader::Malformed);
  EXPECT_THROW(reader::point(r, "far"), reader::Malformed);

  // forEach calls back once per element, in order. A missing list is skipped unless it is
  // required, and an object where the list belongs throws even when not required.
  std::vector<long> seen;
  reader::forEach(r, "stops", true, [&](const Record& stop) { seen.push_back(reader::whole(stop, "n")); });
  EXPECT_EQ(seen, (std::vector<long>{1, 2}));
  reader::forEach(r, "missing", false, [&](const Record&) { seen.push_back(0); });
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_THROW(reader::forEach(r, "missing", true, [](const Record&) {}), reader::Malformed);
  EXPECT_THROW(reader::forEach(r, "one", false, [](const Record&) {}), reader::Malformed);
}

}  // namespace
