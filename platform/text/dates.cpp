/*
 * Formats, parses and does calendar arithmetic on system_clock instants through ICU, in a zone and
 * locale given per call or set for the process. The process-wide identifiers live in gZone and
 * gLocale under gMutex, and an empty one means the host's. zoneFor and localeFor resolve each
 * argument against them. Every call builds its own ICU calendar, formatter or zone, so no ICU
 * object is shared between threads. Day and month arithmetic uses a root-locale GregorianCalendar.
 * calendarDate, isoDate and parseIsoDate use std::chrono civil dates shifted by zoneOffset.
 */
#include "platform/text/dates.h"

#include <fmt/format.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace platform::text {

namespace {

using namespace std::chrono;

std::mutex gMutex;
std::string gZone;    // empty: the host's
std::string gLocale;  // empty: the host's

// UDate is a double count of milliseconds since the Unix epoch, which is system_clock's epoch
// since C++20.
UDate toUDate(TimePoint t) { return duration<double, std::milli>(t.time_since_epoch()).count(); }

TimePoint fromUDate(UDate ms) {
  // duration_cast truncates toward zero to the clock's tick.
  return TimePoint(duration_cast<system_clock::duration>(duration<double, std::milli>(ms)));
}

icu::UnicodeString unicode(std::string_view s) {
  // ICU lengths are int32_t.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// An unknown identifier gives ICU's "Etc/Unknown", which behaves as GMT.
std::unique_ptr<icu::TimeZone> zoneFor(std::string_view id) {
  std::string chosen;
  if (id.empty()) {
    // The lock is taken only to read the shared identifier.
    std::lock_guard lock(gMutex);
    chosen = gZone;
  } else {
    chosen = std::string(id);
  }
  if (chosen.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(chosen)));
}

icu::Locale localeFor(std::string_view id) {
  std::string chosen;
  if (id.empty()) {
    std::lock_guard lock(gMutex);
    chosen = gLocale;
  } else {
    chosen = std::string(id);
  }
  return chosen.empty() ? icu::Locale::getDefault() : icu::Locale(chosen.c_str());
}

// A Gregorian calendar whatever the locale: a Thai or Japanese locale must not change the arithmetic.
std::unique_ptr<icu::GregorianCalendar> calendarAt(TimePoint t, std::string_view zoneId) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone that release() hands over. A failed construction gives nullptr,
  // and each caller then falls back to its own default.
  auto calendar = std::make_unique<icu::GregorianCalendar>(zoneFor(zoneId).release(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  calendar->setTime(toUDate(t), status);
  return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern, std::string_view zoneId,
                                                 std::string_view localeId) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), localeFor(localeId), status);
  if (U_FAILURE(status)) {
    platform::base::logWarning("dates: unusable pattern \"{}\": {}", pattern, u_errorName(status));
    return nullptr;
  }
  // The formatter takes ownership of the zone.
  format->adoptTimeZone(zoneFor(zoneId).release());
  return format;
}

// add() keeps the wall-clock time. One day added across a summer-time change is therefore 23 or 25
// hours of elapsed time. Any ICU failure returns t unchanged.
TimePoint shifted(TimePoint t, UCalendarDateFields field, int amount, std::string_view zoneId) {
  auto calendar = calendarAt(t, zoneId);
  if (!calendar) return t;
  UErrorCode status = U_ZERO_ERROR;
  calendar->add(field, amount, status);
  UDate result = calendar->getTime(status);
  return U_SUCCESS(status) ? fromUDate(result) : t;
}

}  // namespace

bool isKnownTimeZone(std::string_view zoneId) {
  // An empty identifier is not a zone here. setDeviceTimeZone handles empty on its own, as a
  // return to the host's zone.
  if (zoneId.empty()) return false;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(zoneId)));
  // createTimeZone gives ICU's unknown zone rather than null for an unknown identifier, so the
  // result is compared against it.
  return zone && *zone != icu::TimeZone::getUnknown();
}

bool setDeviceTimeZone(std::string_view zoneId) {
  // An empty identifier skips the check and goes back to the host's zone.
  if (!zoneId.empty() && !isKnownTimeZone(zoneId)) return false;
  std::lock_guard lock(gMutex);
  gZone = std::string(zoneId);
  return true;
}

std::string deviceTimeZone() {
  icu::UnicodeString id;
  // Reports the identifier in effect: the set one, or the host's when none is set.
  zoneFor({})->getID(id);
  return utf8(id);
}

void setDeviceLocale(std::string_view localeId) {
  std::lock_guard lock(gMutex);
  gLocale = std::string(localeId);
}

std::string deviceLocale() { return localeFor({}).getName(); }

TimePoint now() { return platform::base::clock().wallNow(); }

std::string formatDate(TimePoint t, std::string_view pattern, std::string_view zoneId, std::string_view localeId) {
  auto format = formatter(pattern, zoneId, localeId);
  // A pattern ICU rejects at construction gives the empty text, already logged by formatter().
  if (!format) return {};
  icu::UnicodeString out;
  // ICU reports a letter that is no pattern field only while formatting.
  UErrorCode status = U_ZERO_ERROR;
  format->format(toUDate(t), out, nullptr, status);
  if (U_FAILURE(status)) {
    platform::base::logWarning("dates: unusable pattern \"{}\": {}", pattern, u_errorName(status));
    return {};
  }
  return utf8(out);
}

std::optional<TimePoint> parseDate(std::string_view text, std::string_view pattern, std::string_view zoneId,
                                   std::string_view localeId) {
  auto format = formatter(pattern, zoneId, localeId);
  if (!format) return std::nullopt;
  // Non-lenient parsing rejects fields that would roll over, such as day 30 of February.
  format->setLenient(false);
  icu::UnicodeString input = unicode(text);
  icu::ParsePosition position(0);
  UDate when = format->parse(input, position);
  // A parse error and unconsumed trailing text both fail. With "yyyy-MM-dd", the text
  // "2024-01-01x" stops at index 10 of 11.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  return fromUDate(when);
}

CalendarDate calendarDate(TimePoint t, std::string_view zoneId) {
  // The wall clock's day is civil arithmetic on the zone's offset; no formatter, no locale.
  const auto local = floor<seconds>(t) + zoneOffset(t, zoneId);
  const year_month_day date{floor<days>(local)};
  return {int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))};
}

std::string isoDate(TimePoint t, std::string_view zoneId) {
  const CalendarDate date = calendarDate(t, zoneId);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::optional<TimePoint> parseIsoDate(std::string_view text, std::string_view zoneId) {
  // Only exactly ten characters with dashes at positions 4 and 7 pass.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
      // A non-digit yields -1, so "2024-0a-01" fails the check below.
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const year_month_day date{year(y), month(unsigned(m)), day(unsigned(d))};
  // ok() rejects dates such as 2023-02-29 and month 13.
  if (!date.ok()) return std::nullopt;
  // A time point counts nanoseconds in 64 bits, from 1677 to 2262: a date
  // outside (a server's "2265-01-01") is no date, not one wrapped round. A
  // day's margin leaves room for the zone's offset.
  constexpr days kFirst = ceil<days>(TimePoint::min().time_since_epoch()) + days(1);
  constexpr days kLast = floor<days>(TimePoint::max().time_since_epoch()) - days(1);
  if (sys_days(date).time_since_epoch() < kFirst || sys_days(date).time_since_epoch() > kLast) return std::nullopt;
  // Midnight there: the zone's offset at that moment, checked once more for a
  // day whose offset changes overnight.
  const TimePoint utcMidnight = sys_days(date);
  // In Asia/Shanghai (+8), the UTC midnight of 2024-03-10 minus 8h is 2024-03-09T16:00Z. The
  // offset at that instant is still +8, so the second step gives the same result.
  TimePoint local = utcMidnight - zoneOffset(utcMidnight, zoneId);
  local = utcMidnight - zoneOffset(local, zoneId);
  return local;
}

TimePoint addDays(TimePoint t, int days, std::string_view zoneId) { return shifted(t, UCAL_DATE, days, zoneId); }

TimePoint addMonths(TimePoint t, int months, std::string_view zoneId) { return shifted(t, UCAL_MONTH, months, zoneId); }

int dayOfWeek(TimePoint t, std::string_view zoneId) {
  auto calendar = calendarAt(t, zoneId);
  // 0 stands for failure, outside the 1 to 7 range.
  if (!calendar) return 0;
  UErrorCode status = U_ZERO_ERROR;
  int day = calendar->get(UCAL_DAY_OF_WEEK, status);
  return U_SUCCESS(status) ? day : 0;
}

TimePoint startOfDay(TimePoint t, std::string_view zoneId) {
  auto calendar = calendarAt(t, zoneId);
  if (!calendar) return t;
  // Only the time fields are zeroed. getTime then recomputes the instant in the calendar's zone.
  for (auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate result = calendar->getTime(status);
  return U_SUCCESS(status) ? fromUDate(result) : t;
}

seconds zoneOffset(TimePoint t, std::string_view zoneId) {
  int32_t raw = 0, summer = 0;
  UErrorCode status = U_ZERO_ERROR;
  // local=false reads t as UTC. The raw and summer-time offsets come back in milliseconds and are
  // added.
  zoneFor(zoneId)->getOffset(toUDate(t), false, raw, summer, status);
  // If ICU fails, the offset is 0, so UTC is used.
  return U_SUCCESS(status) ? duration_cast<seconds>(milliseconds(raw + summer)) : seconds(0);
}

// For example, 1500 ms apart gives 1.5.
double secondsBetween(TimePoint from, TimePoint to) { return duration<double>(to - from).count(); }

}  // namespace platform::text
