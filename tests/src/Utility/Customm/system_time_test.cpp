#include <gtest/gtest.h>

#include <chrono>

#include "platform/text/dates.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono;
using Time = UICustommSystemTime;

// The device is set to New York, so the city's GMT+8 date and the device's differ.
class SystemTimeTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    zone_ = platform::text::deviceTimeZone();
    locale_ = platform::text::deviceLocale();
    ASSERT_TRUE(platform::text::setDeviceTimeZone("America/New_York"));
    platform::text::setDeviceLocale("en_US");
  }
  void TearDown() override {
    platform::text::setDeviceTimeZone(zone_);
    platform::text::setDeviceLocale(locale_);
    MainLoopTest::TearDown();
  }
  // 2026-01-01 hh:mm:ss UTC
  void setUtc(int h, int m, int s) {
    clock().setWall(system_clock::time_point(seconds(1'767'225'600 + h * 3600 + m * 60 + s)));
  }
  std::string zone_, locale_;
};

TEST_F(SystemTimeTest, TodayIsTheCityDateFromSixteenUtc) {
  setUtc(15, 59, 59);
  EXPECT_EQ(Time::getSystemTime(), "2026-01-01");
  setUtc(16, 0, 0);
  EXPECT_EQ(Time::getSystemTime(), "2026-01-02");
  EXPECT_EQ(Time::getSystemTimeMethod(), "2026-01-01 11:00:00") << "device zone";
  EXPECT_EQ(Time::calculateWeek(Time::calculateDate(0)), "2026-01-01");
  EXPECT_EQ(Time::calculateOfWeekDay(Time::calculateDate(1), "en_US"), "2026-01-02 Friday");
  EXPECT_EQ(Time::calculateOfWeekDay(Time::calculateDate(1), "zh_CN"), "2026-01-02 星期五");
}

// The device's locale writes its own digits and calendar; dates sent stay
// Gregorian in ASCII digits and weekdays take the locale the caller names.
TEST_F(SystemTimeTest, DatesIgnoreTheDevicesLocale) {
  setUtc(16, 0, 0);
  for (const char* locale : {"ar_EG", "fa_IR", "th_TH", "ja_JP@calendar=japanese", "C"}) {
    SCOPED_TRACE(locale);
    platform::text::setDeviceLocale(locale);
    EXPECT_EQ(Time::calculateWeek(Time::calculateDate(1)), "2026-01-02");
    EXPECT_EQ(Time::calculateOfWeekDay(Time::calculateDate(1), "zh_CN"), "2026-01-02 星期五");
    EXPECT_EQ(Time::calculateStingToDate("2026-02-28", "en_US"), "2026-02-28 Saturday");
    EXPECT_EQ(Time::getSystemTimeMethod(), "2026-01-01 11:00:00");
  }
  EXPECT_FALSE(Time::calculateStingToDate("٢٠٢٦-٠٢-٢٨", "en_US")) << "only ASCII digits are read";
}

// The city's date and the device's date and time are worked out without the
// date formatter; they must say what the formatter says.
TEST_F(SystemTimeTest, DatesAgreeWithTheFormatterAcrossTheCalendar) {
  const int64_t instants[] = {
      0,               // 1970-01-01 08:00 in the city
      -1,              // a second before the epoch
      -8 * 3600,       // the city's midnight before the epoch
      951'782'399,     // 1999-12-31 23:59:59 UTC, already 2000 in the city
      951'868'799,     // 2000-02-29, a leap day of a century year
      1'709'164'800,   // 2024-02-29 00:00 UTC
      -2'203'920'001,  // 1900-02-28 23:59:59 in the city
      -2'203'920'000,  // 1900-03-01: a century year without a leap day
      4'107'513'600,   // 2100-03-01 in the city
      -8'520'336'000,  // 1700
      9'214'646'400,   // 2262, near the end of the clock's range
  };
  for (int64_t s : instants) {
    clock().setWall(system_clock::time_point(seconds(s)));
    EXPECT_EQ(Time::getSystemTime(), platform::text::formatDate(platform::text::now(), "yyyy-MM-dd", "GMT+8", "zh_CN"))
        << s;
  }
  const int64_t deviceInstants[] = {
      1'772'953'199,  // 2026-03-08 01:59:59 in New York, the last second of winter time
      1'772'953'200,  // 03:00:00, summer time
      1'793'512'799,  // 2026-11-01 01:59:59, summer time
      1'793'512'800,  // 01:00:00 again, winter time
      1'767'225'599,  // the last second of 2025 in UTC
  };
  // New York before 1883 kept its local mean time, an offset with seconds;
  // Kathmandu is 5:45 ahead.
  for (const char* zone : {"America/New_York", "Asia/Kathmandu", "Etc/GMT+12"}) {
    ASSERT_TRUE(platform::text::setDeviceTimeZone(zone));
    for (int64_t s : instants) {
      clock().setWall(system_clock::time_point(seconds(s)));
      EXPECT_EQ(Time::getSystemTimeMethod(),
                platform::text::formatDate(platform::text::now(), "yyyy-MM-dd HH:mm:ss", {}, "en_US"))
          << zone << " " << s;
    }
    for (int64_t s : deviceInstants) {
      clock().setWall(system_clock::time_point(seconds(s)) + 999ms);
      EXPECT_EQ(Time::getSystemTimeMethod(),
                platform::text::formatDate(platform::text::now(), "yyyy-MM-dd HH:mm:ss", {}, "en_US"))
          << zone << " " << s;
    }
  }
}

TEST_F(SystemTimeTest, DateArithmeticAndParsing) {
  setUtc(12, 0, 0);
  const auto now = platform::text::now();
  EXPECT_EQ(Time::calculateDate(0), now);
  EXPECT_EQ(Time::calculateDate(1) - now, hours(24));
  EXPECT_EQ(Time::calculateDate(-2) - now, hours(-48));
  EXPECT_EQ(Time::secondToDate(86400), system_clock::time_point(seconds(86400)));

  // 12:00 UTC is 07:00 in New York.
  EXPECT_DOUBLE_EQ(Time::getTimeInterval("2026-01-01 06:00:00"), 3600);
  EXPECT_DOUBLE_EQ(Time::getTimeInterval("2026-01-01 08:00:00"), 3600);
  EXPECT_DOUBLE_EQ(Time::getTimeInterval("2026-01-01 7:00"), 0);
  EXPECT_DOUBLE_EQ(Time::getTimeInterval("garbage"), 0);

  EXPECT_EQ(Time::calculateStingToDate("2026-02-28", "en_US"), "2026-02-28 Saturday");
  EXPECT_FALSE(Time::calculateStingToDate("2026-02-30", "en_US"));
  EXPECT_FALSE(Time::calculateStingToDate("28.02.2026", "en_US"));
  EXPECT_FALSE(Time::calculateStingToDate("2026-2-28", "en_US"));
}

TEST(Durations, ShortForm) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "0秒"},
               {59, "59秒"},
               {60, "1分"},
               {3599, "59分"},
               {3600, "1小时0分"},
               {86399, "23小时59分"},
               {86400, "1天0小时0分"},
               {90061, "1天1小时1分"},
               {200000, "2天7小时33分"}};
  for (const auto& c : cases) EXPECT_EQ(UICustommSystemTime::theTimeformatFromSeconds(c.seconds), c.text) << c.seconds;
}

TEST(Durations, FullFormShowsOnlyPartsAboveZero) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, ""},          {5, "05秒"},
               {60, "01分"},     {3725, "1小时02分05秒"},
               {86400, "01天"},  {90061, "01天1小时01分01秒"},
               {36000, "10小时"}};
  for (const auto& c : cases) EXPECT_EQ(UICustommSystemTime::timeformatFromSeconds(c.seconds), c.text) << c.seconds;
}

}  // namespace
