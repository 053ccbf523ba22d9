#pragma once
// Dates and durations that screens show or send. "Now" is the platform clock
// (a VirtualClock in tests); "the device's" zone is that of platform::text.
// Dates sent or computed with never depend on a locale; only the words shown
// (weekday names) take the locale the caller names. Stateless.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class UICustommSystemTime {
 public:
  using Date = std::chrono::system_clock::time_point;

  // Today as "yyyy-MM-dd" in the city's zone, GMT+8, whatever the device's zone.
  static std::string getSystemTime();
  // Now as "yyyy-MM-dd HH:mm:ss" in the device's zone.
  static std::string getSystemTimeMethod();
  // Seconds between a "yyyy-MM-dd HH:mm:ss" time (device zone) and now, always
  // positive; 0 for a text that does not match.
  static double getTimeInterval(std::string_view timeText);
  // The instant that many seconds after 1970-01-01 00:00:00 UTC.
  static Date secondToDate(int64_t seconds);
  // Now plus n × 24 hours (n may be negative).
  static Date calculateDate(int64_t days);
  // The date as "yyyy-MM-dd" in the device's zone: Gregorian, ASCII digits,
  // whatever the device's locale, as servers read it.
  static std::string calculateWeek(Date date);
  // The date as "yyyy-MM-dd EEEE": the date as calculateWeek writes it and the
  // weekday named in localeId, the app's language, which the caller knows (the
  // device's locale is not the app's: a Chinese app on an English phone).
  static std::string calculateOfWeekDay(Date date, std::string_view localeId);
  // A "yyyy-MM-dd" text rewritten as "yyyy-MM-dd EEEE"; nothing when it does not match.
  static std::optional<std::string> calculateStingToDate(std::string_view dateText, std::string_view localeId);
  // The weekday's name ("EEEE") in localeId.
  static std::string weekdayName(Date date, std::string_view localeId);

  // Short duration: "59秒", "1分", "1小时0分", "1天0小时0分" (seconds dropped from a minute on).
  static std::string theTimeformatFromSeconds(int64_t seconds);
  // Full duration: only the parts above 0, "01天", "1小时02分05秒"; 0 gives "".
  static std::string timeformatFromSeconds(int64_t seconds);
};
