/*
 * Checks date formatting, parsing and calendar arithmetic against a virtual wall clock fixed at
 * 16:30 UTC on 1 January 2026. The device zone is set to New York and the device locale to zh_CN.
 * An empty zone argument stands for the device zone, so the same instant reads as 1 January 11:30
 * there and 2 January 00:30 in GMT+8. ISO helpers must give ASCII Gregorian dates under any device
 * locale. Arithmetic must keep wall-clock time across the March daylight-saving change.
 */
#include "platform/text/dates.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

using namespace std::chrono;
using namespace platform::text;

// 2026-01-01T16:30:00Z: already 2 January in GMT+8, still 1 January in New York.
const TimePoint kAfterDayBoundary = sys_days{2026y / January / 1} + 16h + 30min;

class DatesTest : public hesha::test::MainLoopTest {
 protected:
  // Every test sees now() at kAfterDayBoundary until it moves the clock. SetUp asserts that New
  // York was accepted before anything relies on it.
  void SetUp() override {
    MainLoopTest::SetUp();
    ASSERT_TRUE(setDeviceTimeZone("America/New_York"));
    setDeviceLocale("zh_CN");
    clock().setWall(kAfterDayBoundary);
  }
  void TearDown() override {
    setDeviceTimeZone("");
    setDeviceLocale("");
    MainLoopTest::TearDown();
  }
};

TEST_F(DatesTest, FormatsNowInTheGivenZoneAndLocale) {
  struct Case {
    const char *pattern, *zone, *locale, *expected;
  } cases[] = {
      {"yyyy-MM-dd", "GMT+8", "zh_CN", "2026-01-02"},
      {"yyyy-MM-dd", "Asia/Shanghai", "", "2026-01-02"},
      {"yyyy-MM-dd HH:mm:ss", "", "", "2026-01-01 11:30:00"},  // device zone
      {"yyyy-MM-dd HH:mm:ss", "GMT+8", "en_US", "2026-01-02 00:30:00"},
      {"MM月dd日", "GMT+8", "", "01月02日"},
      {"EEEE", "GMT+8", "", "星期五"},
      {"yyyy-MM-dd EEEE", "", "en_US", "2026-01-01 Thursday"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDate(now(), c.pattern, c.zone, c.locale), c.expected) << c.pattern << " " << c.zone;
  }
  // One second before 16:00 UTC, GMT+8 is still on the first.
  clock().setWall(sys_days{2026y / January / 1} + 15h + 59min + 59s);
  EXPECT_EQ(formatDate(now(), "yyyy-MM-dd", "GMT+8"), "2026-01-01");
  // The virtual clock moves "now".
  clock().advance(1);
  // 15:59:59 UTC plus one second is 16:00 UTC, which is midnight of 2 January in GMT+8, so the
  // date rolls over.
  EXPECT_EQ(formatDate(now(), "yyyy-MM-dd", "GMT+8"), "2026-01-02");
}

TEST_F(DatesTest, ParsesStrictlyInTheGivenZone) {
  // 11:30 EST plus five hours is 16:30 UTC, and 00:30 in GMT+8 minus eight hours gives the same
  // instant.
  EXPECT_EQ(parseDate("2026-01-01 11:30:00", "yyyy-MM-dd HH:mm:ss", "", "en_US"), kAfterDayBoundary);
  EXPECT_EQ(parseDate("2026-01-02 00:30:00", "yyyy-MM-dd HH:mm:ss", "GMT+8"), kAfterDayBoundary);
  // A date-only pattern yields that zone's midnight: 2 January 00:00 in GMT+8 is 16:00 UTC on the
  // 1st.
  EXPECT_EQ(parseDate("2026-01-02", "yyyy-MM-dd", "GMT+8"), sys_days{2026y / January / 1} + 16h);
  for (const char* bad : {"2026-02-30 00:00:00", "2026-01-01", "2026-01-01 11:30:00 later", "garbage", "",
                          "2026-13-01 00:00:00", "2026-01-01 25:00:00"}) {
    // Each input fails for its own reason: a 30 February, a missing time, trailing text, an empty
    // string, month 13 or hour 25. Parsing must therefore consume the whole input and check each
    // field.
    EXPECT_FALSE(parseDate(bad, "yyyy-MM-dd HH:mm:ss", "", "en_US")) << bad;
  }
}

// Dates for servers and arithmetic: what an English POSIX formatter writes,
// whatever digits and calendar the device's locale has.
TEST_F(DatesTest, IsoDatesAreGregorianAsciiUnderEveryLocale) {
  const TimePoint instants[] = {kAfterDayBoundary, sys_days{2024y / February / 29} + 23h,
                                sys_days{1999y / December / 31}, sys_days{2026y / March / 8} + 7h};
  // These locales use non-Latin digits or non-Gregorian calendars, which must not leak into the
  // ISO helpers.
  for (const char* locale : {"ar_EG", "fa_IR", "th_TH", "ja_JP@calendar=japanese", "hi_IN@numbers=deva", "C", ""}) {
    setDeviceLocale(locale);
    for (const auto t : instants)
      for (const char* zone : {"", "GMT+8", "Asia/Kathmandu"}) {
        const std::string expected = formatDate(t, "yyyy-MM-dd", zone, "en_US_POSIX");
        EXPECT_EQ(isoDate(t, zone), expected) << locale << " " << zone;
        const CalendarDate date = calendarDate(t, zone);
        EXPECT_EQ(fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day), expected);
        // Parsing the ISO date back gives that day's midnight in the same zone, which startOfDay
        // must match.
        EXPECT_EQ(parseIsoDate(expected, zone), startOfDay(t, zone)) << locale << " " << zone << " " << expected;
      }
  }
  EXPECT_EQ(isoDate(now()), "2026-01-01") << "the device's zone, New York";
  EXPECT_EQ(isoDate(now(), "GMT+8"), "2026-01-02");
  // New York changes its clocks at 2:00 on 8 March, so its midnight is still EST, UTC-5, which is
  // 05:00 UTC.
  EXPECT_EQ(parseIsoDate("2026-03-08"), sys_days{2026y / March / 8} + 5h) << "New York's midnight before the change";
  for (const char* bad : {"2026-02-30", "2026-2-28", "2026-02-28 ", "٢٠٢٦-٠٢-٢٨", "2026/02/28", "", "20260228",
                          "2026-13-01", "+026-01-01"})
    EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

TEST_F(DatesTest, SecondsBetweenTimesAndNow) {
  auto hourAgo = parseDate("2026-01-01 10:30:00", "yyyy-MM-dd HH:mm:ss");
  auto hourAhead = parseDate("2026-01-01 12:30:00", "yyyy-MM-dd HH:mm:ss");
  ASSERT_TRUE(hourAgo && hourAhead);
  // hourAgo is 10:30 in New York, one hour before now. secondsBetween(a, b) is b minus a, so a
  // later first argument gives a negative result.
  EXPECT_EQ(secondsBetween(*hourAgo, now()), 3600.0);
  EXPECT_EQ(secondsBetween(*hourAhead, now()), -3600.0);
  EXPECT_EQ(secondsBetween(now(), now() + 1500ms), 1.5);
}

TEST_F(DatesTest, CalendarArithmeticKeepsWallClockTime) {
  // 8 March 2026 is the spring-forward day in New York: that calendar day has 23 hours.
  const TimePoint saturdayNoon = sys_days{2026y / March / 7} + 17h;  // 12:00 EST
  // addDays keeps the 12:00 wall-clock time, so across the spring-forward night only 23 real hours
  // pass.
  EXPECT_EQ(secondsBetween(saturdayNoon, addDays(saturdayNoon, 1)), 23 * 3600.0);
  EXPECT_EQ(formatDate(addDays(saturdayNoon, 1), "yyyy-MM-dd HH:mm"), "2026-03-08 12:00");
  EXPECT_EQ(secondsBetween(saturdayNoon, addDays(saturdayNoon, 1, "GMT+8")), 24 * 3600.0) << "no DST in GMT+8";
  EXPECT_EQ(formatDate(addDays(now(), -2, "GMT+8"), "yyyy-MM-dd", "GMT+8"), "2025-12-31");

  const TimePoint januaryEnd = sys_days{2026y / January / 31} + 20h;
  // There is no 31 February, so the day falls back to 28. 20:00 UTC on 31 January is 15:00 EST,
  // and that time is kept.
  EXPECT_EQ(formatDate(addMonths(januaryEnd, 1), "yyyy-MM-dd HH:mm"), "2026-02-28 15:00");
  EXPECT_EQ(formatDate(addMonths(januaryEnd, -2), "yyyy-MM-dd"), "2025-11-30");

  // Thursday is 5 and Friday is 6, so the numbering starts at 1 on Sunday.
  EXPECT_EQ(dayOfWeek(now()), 5) << "Thursday in New York";
  EXPECT_EQ(dayOfWeek(now(), "GMT+8"), 6) << "Friday in GMT+8";
  EXPECT_EQ(startOfDay(now(), "GMT+8"), sys_days{2026y / January / 1} + 16h);
  EXPECT_EQ(startOfDay(now()), sys_days{2026y / January / 1} + 5h);
}

TEST_F(DatesTest, ZoneOffsetsFollowSummerTime) {
  EXPECT_EQ(zoneOffset(now()), -5h) << "the device's, New York in winter";
  EXPECT_EQ(zoneOffset(sys_days{2026y / July / 1}), -4h);
  EXPECT_EQ(zoneOffset(now(), "GMT+8"), 8h);
  EXPECT_EQ(zoneOffset(now(), "Asia/Kathmandu"), 5h + 45min);
  EXPECT_EQ(zoneOffset(now(), "Mars/Olympus_Mons"), 0s) << "an unknown zone behaves as GMT";
}

TEST_F(DatesTest, DeviceSettingsAndBadInput) {
  EXPECT_EQ(deviceTimeZone(), "America/New_York");
  EXPECT_EQ(deviceLocale(), "zh_CN");
  EXPECT_FALSE(setDeviceTimeZone("Mars/Olympus_Mons"));
  EXPECT_EQ(deviceTimeZone(), "America/New_York") << "a refused zone changes nothing";
  EXPECT_TRUE(isKnownTimeZone("GMT+8"));
  EXPECT_TRUE(isKnownTimeZone("Asia/Shanghai"));
  EXPECT_FALSE(isKnownTimeZone(""));
  // An unknown pattern letter makes formatting return an empty string and parsing fail.
  EXPECT_EQ(formatDate(now(), "yyyy-MM-dd t"), "") << "t is no pattern letter";
  EXPECT_FALSE(parseDate("2026 t", "yyyy t"));
}

}  // namespace
