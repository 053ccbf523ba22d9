#pragma once
// Dates as the user sees them: formatting and parsing with ICU date patterns
// ("yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "MM月dd日", "EEEE", …) in a given time
// zone and locale, and calendar arithmetic. Instants are system_clock time
// points; "now" is platform::base::clock().wallNow(), so a VirtualClock fixes it.
//
// Zone and locale arguments take ICU identifiers ("GMT+8", "Asia/Shanghai",
// "zh_CN", "en_US"); an empty one means the device's. Safe from any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

using TimePoint = std::chrono::system_clock::time_point;

// The device's time zone and locale: the host's until set. Setting an empty
// identifier goes back to the host's; an unknown zone is refused (false).
bool setDeviceTimeZone(std::string_view zoneId);
std::string deviceTimeZone();
void setDeviceLocale(std::string_view localeId);
std::string deviceLocale();
// Whether ICU knows the zone ("GMT+8" and other offsets count).
bool isKnownTimeZone(std::string_view zoneId);

TimePoint now();

// The instant written with an ICU pattern; the empty text for an unusable pattern.
std::string formatDate(TimePoint t, std::string_view pattern, std::string_view zoneId = {},
                       std::string_view localeId = {});
// Strict parse: the whole text must match the pattern and name a real date
// ("2024-02-30" fails). Fields the pattern lacks take their start values
// (midnight, the first of the month) in that zone.
std::optional<TimePoint> parseDate(std::string_view text, std::string_view pattern, std::string_view zoneId = {},
                                   std::string_view localeId = {});

// What servers, files and arithmetic read: the Gregorian date in a zone, in
// ASCII digits, whatever the device's locale (an Arabic one writes other
// digits, a Persian one another calendar). Screens use these for every date
// they send or compute with, and a locale only for the words they show.
struct CalendarDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};
CalendarDate calendarDate(TimePoint t, std::string_view zoneId = {});
// "yyyy-MM-dd".
std::string isoDate(TimePoint t, std::string_view zoneId = {});
// A "yyyy-MM-dd" text in ASCII digits naming a real date: its midnight in the zone.
std::optional<TimePoint> parseIsoDate(std::string_view text, std::string_view zoneId = {});

// Calendar arithmetic in a zone: the same wall-clock time n days or months on
// (a month end is clamped: 31 January plus one month is 28 or 29 February).
TimePoint addDays(TimePoint t, int days, std::string_view zoneId = {});
TimePoint addMonths(TimePoint t, int months, std::string_view zoneId = {});
// Day of the week in a zone: 1 Sunday, 2 Monday, … 7 Saturday.
int dayOfWeek(TimePoint t, std::string_view zoneId = {});
// How far a zone's wall clock is ahead of UTC at t, summer time included.
// Cheaper than a date formatter where only digits are written.
std::chrono::seconds zoneOffset(TimePoint t, std::string_view zoneId = {});
// Midnight at the start of t's day in a zone.
TimePoint startOfDay(TimePoint t, std::string_view zoneId = {});
// Seconds from `from` to `to` (negative when to is earlier).
double secondsBetween(TimePoint from, TimePoint to);

}  // namespace platform::text
