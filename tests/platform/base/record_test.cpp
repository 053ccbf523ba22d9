/*
 * Tests of the record helpers. They check which values count as missing and which flag values
 * count as true. They check how textOf prints numbers, flags and nulls, and that parsing refuses
 * text nested deeper than kMaxRecordDepth while brackets inside a string do not count.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/record.h"

using platform::base::isMissing;
using platform::base::isTrueFlag;
using platform::base::kMaxRecordDepth;
using platform::base::parseRecord;
using platform::base::Record;
using platform::base::textOf;

// Only the exact null spellings listed count as missing: "Null", a space, "0", 0, false and empty
// containers do not. Looked up by key, an absent key or a non-object record is missing.
TEST(Record, MissingValueTable) {
  struct Case {
    Record value;
    bool missing;
  } cases[] = {
      {nullptr, true},     {"", true},      {"(null)", true}, {"null", true}, {"(NULL)", true},
      {"NULL", true},      {"<null>", true}, {"Null", false}, {" ", false},   {"0", false},
      {0, false},          {false, false},  {Record::object(), false},        {Record::array(), false},
  };
  for (auto& c : cases) EXPECT_EQ(isMissing(c.value), c.missing) << c.value.dump();
  Record r = {{"a", "x"}, {"b", "null"}};
  EXPECT_FALSE(isMissing(r, "a"));
  EXPECT_TRUE(isMissing(r, "b"));
  EXPECT_TRUE(isMissing(r, "absent"));
  EXPECT_TRUE(isMissing(Record::array(), "a"));
}

// Only 1 (as text, whole number or float) and true count as true. "yes", 0, an absent key, an
// empty object and null are all false.
TEST(Record, SuccessFlagTable) {
  struct Case {
    Record reply;
    bool ok;
  } cases[] = {
      {{{"success", "1"}}, true},  {{{"success", 1}}, true},    {{{"success", true}}, true},
      {{{"success", 1.0}}, true},  {{{"success", "0"}}, false}, {{{"success", 0}}, false},
      {{{"success", false}}, false}, {{{"success", "yes"}}, false}, {{{"other", 1}}, false},
      {Record::object(), false},   {nullptr, false},
  };
  for (auto& c : cases) EXPECT_EQ(isTrueFlag(c.reply, "success"), c.ok) << c.reply.dump();
}

// A whole float such as 3.0 prints without its fraction, true prints as "1", and a null gives the
// fallback passed third.
TEST(Record, TextOfNumbersAndMissing) {
  Record r = {{"i", 42}, {"f", 2.5}, {"s", "txt"}, {"n", nullptr}, {"whole", 3.0}, {"b", true}};
  EXPECT_EQ(textOf(r, "i"), "42");
  EXPECT_EQ(textOf(r, "f"), "2.5");
  EXPECT_EQ(textOf(r, "whole"), "3");
  EXPECT_EQ(textOf(r, "s"), "txt");
  EXPECT_EQ(textOf(r, "n", "-"), "-");
  EXPECT_EQ(textOf(r, "b"), "1");
}

// Text from outside (replies, stored files) is parsed with a bound on its
// nesting: a deep text is refused whole, before the first copy or print of
// it recurses through every level and overflows the stack.
TEST(Record, ParsedTextNestsNoDeeperThanTheBound) {
  auto nested = [](int depth, const std::string& open, const std::string& close, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  // These brackets sit inside a string value after an escaped quote. Nesting is counted only
  // outside strings, so this text still parses.
  const std::string brackets(kMaxRecordDepth + 50, '[');
  // Each {"a":[ adds two levels. With a bound of 10, for example, 6 of them nest 12 deep, past the
  // bound.
  struct Case {
    const char* what;
    std::string text;
    bool parses;
  } cases[] = {
      {"arrays at the bound", nested(kMaxRecordDepth, "[", "]", "1"), true},
      {"objects at the bound", nested(kMaxRecordDepth, R"({"a":)", "}", "1"), true},
      {"arrays past the bound", nested(kMaxRecordDepth + 1, "[", "]", "1"), false},
      {"objects past the bound", nested(kMaxRecordDepth + 1, R"({"a":)", "}", "1"), false},
      {"both, past the bound", nested(kMaxRecordDepth / 2 + 1, R"({"a":[)", "]}", ""), false},
      {"a hundred thousand levels", nested(100'000, "[", "]", ""), false},
      {"brackets in a text, after an escaped quote", R"({"a":"\")" + brackets + R"("})", true},
      {"not JSON", "{broken", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Record r = parseRecord(c.text);
    // A refused text comes back discarded rather than throwing, so each case checks is_discarded.
    ASSERT_EQ(!r.is_discarded(), c.parses);
    if (!c.parses) continue;
    // Text at the bound must survive a full copy and print.
    const Record copy = r;
    EXPECT_EQ(copy.dump(), r.dump());
  }
}
