// The arrival texts of the expanded stop row, the stop details and the home
// favourites strip: one table of arrivals, three readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/localization.h"
#include "src/bus/BusArrivalText.h"
#include "tests/support/test_env.h"

using platform::base::Record;

namespace {

// The arrival a server entry reads as.
bus::Arrival arrival(const Record& entry) { return bus::Arrival::fromRecord(entry).value(); }

// One server entry and the text each reader must make of it; an empty expected text means that
// reader shows nothing for the entry.
struct Case {
  const char* why;
  // Values may come as strings or numbers ("90" or 90, "2" or 2, true or 1), and each form must
  // read the same.
  Record arrival;
  const char* row;      // the expanded row (Chinese texts)
  const char* details;  // a direction row of the stop details
  const char* strip;    // the strip's first line
};

// Each case below feeds one server entry to all three readers; the minutes come from the seconds
// in "dura" rounded to the nearest minute, so 29 s gives 0.48 and reads 0, 89 s gives 1.48 and
// reads 1, and 150 s gives 2.5 and reads 3.
TEST(ArrivalText, OneTableThreeReaders) {
  // The language must be set before any text is read, or the readers would not take their texts
  // from this table.
  platform::ui::setLocalizationDirectory(hesha::test::resourcesDir() / "l10n");
  platform::ui::setLanguage("zh-Hans");
  // Order among the rules: a "dura" of -1 or a missing one is decided before a stop count of 0
  // turns the row into a distance, and "isReal" false blanks the row and details but not the
  // strip.
  const Case cases[] = {
      {"29 s rounds down",
       {{"dura", "29"}, {"stations", 3}, {"distance", "900"}, {"isReal", true}},
       "3站，约0分钟",
       "剩余3站，约0分钟后到达",
       "下一班车 约0分 (3站)"},
      {"30 s rounds up",
       {{"dura", "30"}, {"stations", 3}, {"distance", "900"}, {"isReal", true}},
       "3站，约1分钟",
       "剩余3站，约1分钟后到达",
       "下一班车 约1分 (3站)"},
      {"89 s",
       {{"dura", "89"}, {"stations", 3}, {"distance", "900"}, {"isReal", true}},
       "3站，约1分钟",
       "剩余3站，约1分钟后到达",
       "下一班车 约1分 (3站)"},
      {"90 s",
       {{"dura", 90}, {"stations", "2"}, {"distance", "600"}, {"isReal", 1}},
       "2站，约2分钟",
       "剩余2站，约2分钟后到达",
       "下一班车 约2分 (2站)"},
      {"150 s",
       {{"dura", "150"}, {"stations", 1}, {"distance", "400"}, {"isReal", true}},
       "1站，约3分钟",
       "剩余1站，约3分钟后到达",
       "下一班车 约3分 (1站)"},
      {"at the stop: the distance",
       {{"dura", "30"}, {"stations", 0}, {"distance", "120"}, {"isReal", true}},
       "120m，约1分钟",
       "剩余0站，约1分钟后到达",
       "下一班车 约1分 (0站)"},
      {"-1 before the 0-stops rule",
       {{"dura", "-1"}, {"stations", 0}, {"distance", "0"}, {"isReal", true}},
       "暂无数据",
       "暂无数据",
       "下一班车 暂无数据"},
      {"missing before the 0-stops rule",
       {{"stations", 0}, {"distance", "0"}, {"isReal", true}},
       "未发车",
       "未发车",
       "下一班车 未发车"},
      {"a missing-value text",
       {{"dura", "(null)"}, {"stations", 2}, {"isReal", true}},
       "未发车",
       "未发车",
       "下一班车 未发车"},
      {"no live data",
       {{"dura", "90"}, {"stations", 2}, {"distance", "600"}, {"isReal", false}},
       "暂无数据",
       "暂无数据",
       "下一班车 约2分 (2站)"},
      {"the stop details' entry says nothing of live data",
       {{"dura", "90"}, {"stations", 2}},
       "2站，约2分钟",
       "剩余2站，约2分钟后到达",
       "下一班车 约2分 (2站)"},
      // What a line page pads a reply with, and what it shows when its request failed.
      {"no bus on its way", Record::object(), "未发车", "未发车", "下一班车 未发车"},
      {"no answer", {{"dura", ""}, {"isReal", false}}, "暂无数据", "暂无数据", "下一班车 未发车"},
      {"another negative", {{"dura", "-5"}, {"stations", 1}, {"isReal", true}}, "", "", ""},
      {"no distance at the stop",
       {{"dura", "10"}, {"stations", 0}, {"isReal", true}},
       "0m，约0分钟",
       "剩余0站，约0分钟后到达",
       "下一班车 约0分 (0站)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each reader gets its own arrival, made afresh from the same entry.
    EXPECT_EQ(bus::arrivalText(arrival(c.arrival)), c.row);
    EXPECT_EQ(bus::stopDetailsText(arrival(c.arrival)), c.details);
    // The strip gets the arrival twice, so only its first line is checked here.
    EXPECT_EQ(bus::stripArrivalLines({arrival(c.arrival), arrival(c.arrival)}).first, c.strip);
  }
}

TEST(ArrivalText, StripLinesBeforeDataAndWithOneArrival) {
  // With no arrivals yet, both lines read as loading.
  EXPECT_EQ(bus::stripArrivalLines({}), (std::pair<std::string, std::string>{"下一班车 加载中", "下下班车 加载中"}));
  const auto first = arrival({{"dura", "89"}, {"stations", 2}});
  // With a single arrival, the second line reads as no bus on its way.
  EXPECT_EQ(bus::stripArrivalLines({first}),
            (std::pair<std::string, std::string>{"下一班车 约1分 (2站)", "下下班车 未发车"}));
  // 400 s is 6.67 minutes, which rounds to 7.
  EXPECT_EQ(bus::stripArrivalLines({first, arrival({{"dura", "400"}, {"stations", 5}})}).second,
            "下下班车 约7分 (5站)");
}

TEST(ArrivalText, EnglishTextsComeFromTheTable) {
  platform::ui::setLocalizationDirectory(hesha::test::resourcesDir() / "l10n");
  platform::ui::setLanguage("en");
  EXPECT_EQ(bus::arrivalText(arrival({{"dura", "89"}, {"stations", 3}, {"distance", "900"}, {"isReal", true}})),
            "3 stops, about 1 min");
  // A negative "dura" reads as no data even when stops are given.
  EXPECT_EQ(bus::arrivalText(arrival({{"dura", "-1"}, {"stations", 3}, {"isReal", true}})), "No data");
  // No word of the other language is left in a row that has no minutes to show.
  EXPECT_EQ(bus::arrivalText(arrival({{"dura", "90"}, {"isReal", false}})), "No data");
  // A default arrival reads like an entry with no "dura" at all.
  EXPECT_EQ(bus::arrivalText(bus::Arrival{}), "No bus yet");
  EXPECT_EQ(bus::stopDetailsText(bus::Arrival{}), "No bus yet");
  EXPECT_EQ(bus::stopDetailsText(arrival({{"dura", "400"}, {"stations", 3}})), "Stops left: 3, about 7 min");
  // Sets the language back so that later tests in the same run still read the Chinese texts.
  platform::ui::setLanguage("zh-Hans");
}

}  // namespace
