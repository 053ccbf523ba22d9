#include "src/Utility/Customm/UICustommSystemTime.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

#include "platform/text/dates.h"

namespace ptext = platform::text;

namespace {
constexpr std::chrono::hours kCityOffset{8};  // GMT+8, no summer time
constexpr std::string_view kDateTime = "yyyy-MM-dd HH:mm:ss";
}  // namespace

// The city keeps GMT+8 all year, so its date is calendar arithmetic: the
// configuration asks for it at launch, where a date formatter would cost more
// than the rest of the launch.
std::string UICustommSystemTime::getSystemTime() {
  using namespace std::chrono;
  // The clock's range (1678-2262) lies within the Gregorian calendar and four-digit years.
  const year_month_day date{floor<days>(ptext::now() + kCityOffset)};
  return fmt::format("{:04}-{:02}-{:02}", int(date.year()), unsigned(date.month()), unsigned(date.day()));
}

// In the device's zone, as getTimeInterval reads it back. It is written when
// the start's version reply comes in, where a date formatter would cost
// milliseconds: the zone's offset and calendar arithmetic give the same digits.
std::string UICustommSystemTime::getSystemTimeMethod() {
  using namespace std::chrono;
  const auto now = ptext::now();
  const auto local = floor<seconds>(now) + ptext::zoneOffset(now);
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{local - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                     unsigned(date.day()), time.hours().count(), time.minutes().count(), time.seconds().count());
}

double UICustommSystemTime::getTimeInterval(std::string_view timeText) {
  auto then = ptext::parseDate(timeText, kDateTime, {}, "en_US");
  if (!then) return 0;
  return std::fabs(ptext::secondsBetween(*then, ptext::now()));
}

UICustommSystemTime::Date UICustommSystemTime::secondToDate(int64_t seconds) {
  return Date(std::chrono::seconds(seconds));
}

UICustommSystemTime::Date UICustommSystemTime::calculateDate(int64_t days) {
  return ptext::now() + std::chrono::seconds(days * 86400);
}

std::string UICustommSystemTime::calculateWeek(Date date) { return ptext::isoDate(date); }

std::string UICustommSystemTime::calculateOfWeekDay(Date date, std::string_view localeId) {
  return ptext::isoDate(date) + " " + weekdayName(date, localeId);
}

std::optional<std::string> UICustommSystemTime::calculateStingToDate(std::string_view dateText,
                                                                     std::string_view localeId) {
  auto date = ptext::parseIsoDate(dateText);
  if (!date) return std::nullopt;
  return calculateOfWeekDay(*date, localeId);
}

std::string UICustommSystemTime::weekdayName(Date date, std::string_view localeId) {
  return ptext::formatDate(date, "EEEE", {}, localeId);
}

std::string UICustommSystemTime::theTimeformatFromSeconds(int64_t s) {
  if (s < 60) return fmt::format("{}秒", s);
  const int64_t minutes = (s % 86400) % 3600 / 60;
  if (s < 3600) return fmt::format("{}分", minutes);
  const int64_t hours = (s % 86400) / 3600;
  if (s < 86400) return fmt::format("{}小时{}分", hours, minutes);
  return fmt::format("{}天{}小时{}分", s / 86400, hours, minutes);
}

std::string UICustommSystemTime::timeformatFromSeconds(int64_t s) {
  const int64_t days = s / 86400, hours = (s % 86400) / 3600, minutes = (s % 3600) / 60, seconds = s % 60;
  std::string out;
  if (days > 0) out += fmt::format("{:02}天", days);
  if (hours > 0) out += fmt::format("{}小时", hours);
  if (minutes > 0) out += fmt::format("{:02}分", minutes);
  if (seconds > 0) out += fmt::format("{:02}秒", seconds);
  return out;
}
