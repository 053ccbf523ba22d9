// The tour plays on a day whose weekday's name is as long as any, in both
// languages, so that the dates the forms show are pictured at their widest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/render/font.h"
#include "platform/render/text_layout.h"
#include "simulator/tour_driver.h"
#include "src/Utility/Customm/UICustommSystemTime.h"

namespace {

TEST(TourDay, ItsWeekdayIsTheLongestInEitherLanguage) {
  using namespace std::chrono;
  // As the train form's date button draws it.
  const auto font = platform::render::Font::system(15);
  for (const char* locale : {"en_US", "zh_CN"}) {
    SCOPED_TRACE(locale);
    auto width = [&](int day) {
      const auto date = time_point_cast<system_clock::duration>(hesha::sim::kTourMorning + days(day));
      return platform::render::measureText(UICustommSystemTime::weekdayName(date, locale), font).width;
    };
    for (int day = 1; day < 7; ++day) EXPECT_GE(width(0), width(day)) << "day " << day;
  }
  EXPECT_EQ(UICustommSystemTime::weekdayName(time_point_cast<system_clock::duration>(hesha::sim::kTourMorning), "en_US"),
            "Wednesday");
}

}  // namespace
