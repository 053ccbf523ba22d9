// The intercity screens on phones set to other locales: the dates and
// weekdays they show follow the app's language, and every date they send is
// "yyyy-MM-dd" in ASCII Gregorian digits, whatever the phone writes (Arabic
// digits, a Persian calendar, the C locale).
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/picker_view.h"
#include "src/intercity/AirQueryViewController.h"
#include "src/intercity/AirSearcListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/FlightDynamicsViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"
#include "src/intercity/TravelResultViewController.h"
#include "tests/src/intercity/intercity_test_env.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::ui::Label;

// The machine's locale for one case: the process's, ICU's default and the
// platform's device locale, each put back afterwards.
class MachineLocale {
 public:
  explicit MachineLocale(const std::string& id)
      : icuDefault_(icu::Locale::getDefault()), device_(platform::text::deviceLocale()) {
    // The pointer setlocale returns for a query may be overwritten by the next call, so the name
    // is copied before the locale is changed.
    if (const char* current = std::setlocale(LC_ALL, nullptr)) process_ = current;
    // If the machine lacks this locale, setlocale returns null and leaves the process locale as it
    // was; the result is not checked.
    std::setlocale(LC_ALL, (id + ".UTF-8").c_str());  // where the machine has it
    UErrorCode status = U_ZERO_ERROR;
    // The ICU status is not checked; ICU and the device locale are still set even when the process
    // locale was not.
    icu::Locale::setDefault(icu::Locale(id.c_str()), status);
    platform::text::setDeviceLocale(id);
  }
  // Puts the three settings back in the reverse of the order they were changed.
  ~MachineLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icuDefault_, status);
    platform::text::setDeviceLocale(device_);
    std::setlocale(LC_ALL, process_.c_str());
  }
  // Not copyable, so the saved settings are put back exactly once.
  MachineLocale(const MachineLocale&) = delete;
  MachineLocale& operator=(const MachineLocale&) = delete;

 private:
  icu::Locale icuDefault_;
  std::string device_;
  // "C" is kept when the query at construction returned null.
  std::string process_ = "C";
};

class DatesUnderLocalesTest : public hesha::test::IntercityTest {
 protected:
  void TearDown() override {
    // The case loop changes the app language, so it is put back to zh-Hans after each test.
    platform::ui::setLanguage("zh-Hans");
    IntercityTest::TearDown();
  }
  void script(FakeHttpServer& fake, const std::optional<std::string>& method, const Record& reply) {
    fake.on(fakePath(method), FakeReply::json(reply.dump()));
  }
  // The last request the fake had for a method, by its path.
  static std::string sent(const FakeHttpServer& fake, const std::optional<std::string>& method,
                          const std::string& field) {
    std::string value;
    for (const auto& request : fake.requests())
      if (request.path == fakePath(method)) value = request.formValue(field);
    return value;
  }
  template <class Screen>
  std::shared_ptr<Screen> top() {
    // Advancing the clock lets the push finish. The cast gives null when a different screen is on
    // top.
    clock().advance(1);
    layout();
    return std::dynamic_pointer_cast<Screen>(nav_->topViewController());
  }
  // A strip's day cell: its day of the month and weekday as drawn.
  static std::pair<std::string, std::string> stripCell(CustommSelectDate& strip, int row) {
    auto cell = strip.m_pDataTable->cellForItemAtIndexPath({0, row});
    // A cell that is not on screen gives an empty pair.
    if (!cell) return {};
    auto text = [&](int tag) {
      auto label = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(tag));
      return label ? label->text() : "";
    };
    // Tags 1111 and 2222 are the day-of-month and weekday labels.
    return {text(1111), text(2222)};
  }
  void tapStripDay(CustommSelectDate& strip, int row) {
    // Scrolls the strip back to its start so the row's cell exists before it is tapped.
    strip.m_pDataTable->setContentOffset({0, 0});
    layout();
    auto cell = strip.m_pDataTable->cellForItemAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    finger().tap(*cell);
  }
};

TEST_F(DatesUnderLocalesTest, ScreensShowTheAppsLanguageAndSendAsciiGregorianDates) {
  struct Case {
    const char* locale;
    const char* language;
    const char* weekdays[5];  // Tuesday 10 March 2026 and the four days after it
  };
  // The weekdays follow the app language in every case; the locale alone never changes them.
  const Case cases[] = {
      {"zh_CN", "zh-Hans", {"星期二", "星期三", "星期四", "星期五", "星期六"}},
      {"en_US", "zh-Hans", {"星期二", "星期三", "星期四", "星期五", "星期六"}},
      {"ar_EG", "zh-Hans", {"星期二", "星期三", "星期四", "星期五", "星期六"}},
      {"fa_IR", "zh-Hans", {"星期二", "星期三", "星期四", "星期五", "星期六"}},
      {"C", "zh-Hans", {"星期二", "星期三", "星期四", "星期五", "星期六"}},
      {"ar_EG", "en", {"Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
      {"fa_IR", "en", {"Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
  };
  FakeHttpServer fake;
  useFakeServer(fake);
  Record flights = Record::array();
  flights.push_back({{"fightId", "HX1234"}, {"startCity", "HES"}, {"endCity", "BJS"}});
  script(fake, appConfig().getAirQueryFlightQuery(), {{"success", 1}, {"flightDynamicVoList", flights}});
  script(fake, appConfig().getTrainDayQuery(), {{"success", 1}, {"currentDate", kToday}, {"trainDay", "20"}});
  Record trains = Record::array();
  trains.push_back({{"trainNo", "G7"}, {"stPlace", "禾沙"}, {"edPlace", "上海"}});
  script(fake, appConfig().getTrainTicketQuery(),
         {{"success", 1}, {"dataList", trains}, {"fromStation", "HSQ"}, {"toTtation", "SHH"}, {"queryDate", kToday}});

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.language);
    MachineLocale machine(c.locale);
    platform::ui::setLanguage(c.language);
    // Builds the date-and-weekday text by adding the offset's single digit to a fixed prefix, so
    // it only holds for offsets 0 to 4.
    auto day = [&](int offset) { return "2026-03-1" + std::to_string(offset) + " " + c.weekdays[offset]; };

    // The flight schedule: the server's date, a day from the wheel, the list's strip.
    auto form = push(std::make_shared<FlightDynamicsViewController>());
    EXPECT_TRUE(sees(day(0)));
    // The destination is written straight into the form's city map, so the search can go out
    // without the city picker.
    form->m_pGetCityDic["1"] = {"北京", "BJS", "bj"};
    ASSERT_TRUE(tapText(day(0)));
    ASSERT_TRUE(form->datePicker());
    auto wheel = form->datePicker();
    auto row = std::dynamic_pointer_cast<Label>(wheel->m_pDatePicker->viewForRow(2, 0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), day(2));
    // The row is selected directly on the wheel and then confirmed with OK.
    wheel->didSelectRow(*wheel->m_pDatePicker, 2, 0);
    finger().tap(*wheel->okButton());
    layout();
    EXPECT_TRUE(sees(day(2)));
    ASSERT_TRUE(tapText(platform::ui::localized("Search")));
    settle(*form);
    // The date is sent as ASCII "yyyy-MM-dd" whatever the locale's digits or calendar.
    EXPECT_EQ(sent(fake, appConfig().getAirQueryFlightQuery(), "date"), "2026-03-12");
    auto list = top<AirSearcListViewController>();
    ASSERT_TRUE(list);
    // The strip cell shows its day of the month in ASCII digits and the weekday in the app's
    // language.
    EXPECT_EQ(stripCell(*list->m_pCustommSelectDate, 3), std::make_pair(std::string("13"), std::string(c.weekdays[3])));
    tapStripDay(*list->m_pCustommSelectDate, 3);
    settle(*list);
    EXPECT_EQ(sent(fake, appConfig().getAirQueryFlightQuery(), "date"), "2026-03-13");
    nav_->popToRootViewControllerAnimated(false);

    // The airport board's date.
    push(std::make_shared<AirQueryViewController>());
    // The airport board writes the server's date with slashes.
    EXPECT_TRUE(sees("2026/03/10"));
    nav_->popToRootViewControllerAnimated(false);

    // The train enquiry and its list.
    auto enquiry = push(std::make_shared<TrainEnquiryViewController>());
    settle(*enquiry);
    EXPECT_EQ(enquiry->m_pDateButton->currentTitle(), day(0));
    // Both cities are set directly, so only the date is taken from the wheel.
    enquiry->m_pGetCityDic = {{"0", {"禾沙", "HSQ", "hs"}}, {"1", {"上海", "SHH", "sh"}}};
    finger().tap(*enquiry->m_pDateButton);
    ASSERT_TRUE(enquiry->datePicker());
    enquiry->datePicker()->didSelectRow(*enquiry->datePicker()->m_pDatePicker, 1, 0);
    finger().tap(*enquiry->datePicker()->okButton());
    EXPECT_EQ(enquiry->m_pDateButton->currentTitle(), day(1));
    finger().tap(*enquiry->m_pSearchButton);
    settle(*enquiry);
    EXPECT_EQ(sent(fake, appConfig().getTrainTicketQuery(), "queryDate"), "2026-03-11");
    auto trainList = top<TrainSearhResultViewController>();
    ASSERT_TRUE(trainList);
    EXPECT_EQ(stripCell(*trainList->m_pCustommSelectDate, 4),
              std::make_pair(std::string("14"), std::string(c.weekdays[4])));
    tapStripDay(*trainList->m_pCustommSelectDate, 4);
    settle(*trainList);
    EXPECT_EQ(sent(fake, appConfig().getTrainTicketQuery(), "queryDate"), "2026-03-14");
    nav_->popToRootViewControllerAnimated(false);

    // The intercity results ask for today.
    auto results = std::make_shared<TravelResultViewController>();
    // The start and end cities are set through the TravelResultTarget interface before the screen
    // is pushed.
    TravelResultTarget& trip = *results;
    trip.setStartCity("禾沙市");
    trip.setEndCity("上海市");
    push(results);
    settle(*results);
    // With no date chosen, the results screen sends the server's date as it was received.
    EXPECT_EQ(sent(fake, appConfig().getTrainTicketQuery(), "queryDate"), kToday);
    nav_->popToRootViewControllerAnimated(false);
    drain();
  }
}

}  // namespace
