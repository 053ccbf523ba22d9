// The next-days wheel and the day strip, driven by a finger on the virtual
// clock, with a listener standing in for the opener.
#include <gtest/gtest.h>

#include <any>

#include "platform/base/notification_center.h"
#include "platform/render/text_layout.h"
#include "platform/text/dates.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "src/intercity/DayPickers.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::base::NotificationCenter;
using platform::ui::IndexPath;
using platform::ui::Label;

// A strip cell counts as chosen when its background view has exactly this colour, and today's day
// label is expected to be drawn in it as well.
const platform::base::Color kOrange = platform::base::Color::rgba(0xe2, 0xa0, 0x42);

// Each test runs in GMT+8 under the en_US locale, and every post of the two day notices is
// recorded in order, so a test can check what the pickers told their listener.
class DayPickersTest : public hesha::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The zone in force before the test is saved so that TearDown can put it back; otherwise GMT+8
    // would carry over into later tests.
    previousZone_ = platform::text::deviceTimeZone();
    platform::text::setDeviceTimeZone("GMT+8");
    platform::text::setDeviceLocale("en_US");
    auto& centre = NotificationCenter::defaultCenter();
    // The select-date notice carries its day as a std::string. any_cast throws std::bad_any_cast
    // for any other payload, so a post of the wrong type fails the test instead of being recorded.
    tokens_.push_back(centre.addObserver(kSelectDateNotice, [this](const platform::base::Notification& n) {
      posted.push_back(std::any_cast<std::string>(n.object));
    }));
    // The update-day notice carries an IndexPath, and only its row is kept, so updates lists the
    // tapped day indices in the order they were posted.
    tokens_.push_back(centre.addObserver(kUpdateDayNotice, [this](const platform::base::Notification& n) {
      updates.push_back(std::any_cast<IndexPath>(n.object).row);
    }));
  }
  void TearDown() override {
    // The observers are removed before the zone and locale are restored, so the closures that
    // capture this can no longer run once the fixture is torn down.
    for (auto token : tokens_) NotificationCenter::defaultCenter().removeObserver(token);
    platform::text::setDeviceTimeZone(previousZone_);
    platform::text::setDeviceLocale("");
    AppTest::TearDown();
  }
  // 23:59:30 city time on 2026-03-10.
  void setLateEvening() { clock().setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1773158370))); }
  // The row count is set before openWith, and layout() runs afterwards so that the wheel has drawn
  // its rows before rowText reads them.
  std::shared_ptr<NewDatePicker> openWheel(int days, int entry) {
    auto wheel = std::make_shared<NewDatePicker>();
    wheel->m_iDateDay = days;
    window()->addSubview(wheel->view());
    wheel->view()->setFrame(window()->bounds());
    wheel->openWith(entry);
    layout();
    return wheel;
  }
  // A row view that is not a Label yields an empty string, so a comparison against it fails
  // visibly instead of dereferencing null.
  std::string rowText(NewDatePicker& wheel, int row) {
    auto shown = std::dynamic_pointer_cast<Label>(wheel.m_pDatePicker->viewForRow(row, 0));
    return shown ? shown->text() : "";
  }
  // posted holds the day string of each select-date notice in post order; updates holds the row of
  // each update-day notice.
  std::vector<std::string> posted;
  std::vector<int> updates;

 private:
  std::string previousZone_;
  std::vector<platform::base::ObserverToken> tokens_;
};

// At 23:59:30 on the 10th, offset 1 is the 11th. After 60 more seconds it is 00:00:30 on the 11th,
// so offset 1 becomes the 12th. The wheel is checked again only after it is hidden, reopened with
// openWith and laid out.
TEST_F(DayPickersTest, OffsetsAreCalendarDaysWorkedOutWhenDrawn) {
  setLateEvening();
  EXPECT_EQ(dayOffsetQueryText(0), "2026-03-10");
  EXPECT_EQ(dayOffsetQueryText(1), "2026-03-11");
  // The display form appends the weekday in Chinese even under en_US: the 12th is a Thursday, 星期四.
  EXPECT_EQ(dayOffsetDisplayText(2), "2026-03-12 星期四");
  auto wheel = openWheel(15, 0);
  EXPECT_EQ(rowText(*wheel, 1), "2026-03-11 星期三");
  clock().advance(60);  // past midnight
  EXPECT_EQ(dayOffsetQueryText(1), "2026-03-12");
  wheel->view()->setHidden(true);
  wheel->openWith(0);  // shown again: rows drawn afresh
  layout();
  EXPECT_EQ(rowText(*wheel, 1), "2026-03-12 星期四");
}

// Opening at entry 5 still selects row 0. The entry value is not the initial row; it is what
// Cancel reports back.
TEST_F(DayPickersTest, CancelReturnsTheEntryDayAndOkPostsNothingMore) {
  auto wheel = openWheel(15, 5);
  EXPECT_EQ(wheel->m_pDatePicker->numberOfRowsInComponent(0), 15);
  EXPECT_EQ(wheel->m_pDatePicker->selectedRowInComponent(0), 0);
  // The view tagged 111 is expected to carry black at 30% alpha.
  EXPECT_EQ(wheel->view()->viewWithTag(111)->backgroundColor(), platform::base::Color::black().withAlpha(0.3));

  // The wheel settling on row 3 posts "3"; Cancel posts the entry value.
  wheel->didSelectRow(*wheel->m_pDatePicker, 3, 0);
  // didSelectRow is the delegate report that posts "3". selectRow separately puts the wheel's own
  // selection on row 3 without animation, so the reopen below can check that the row is kept.
  wheel->m_pDatePicker->selectRow(3, 0, false);
  // Cancel posts the entry value 5 after the "3" already posted, then hides the wheel.
  ASSERT_TRUE(finger().tap(*wheel->cancelButton()));
  EXPECT_EQ(posted, (std::vector<std::string>{"3", "5"}));
  EXPECT_TRUE(wheel->view()->isHidden());

  // Reopened, it keeps its row; OK hides it and posts nothing.
  wheel->openWith(5);
  layout();
  EXPECT_FALSE(wheel->view()->isHidden());
  EXPECT_EQ(wheel->m_pDatePicker->selectedRowInComponent(0), 3);
  // OK only hides the wheel, so posted keeps its two entries.
  ASSERT_TRUE(finger().tap(*wheel->okButton()));
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_TRUE(wheel->view()->isHidden());

  // A wheel with zero days opens at entry 0 with zero rows.
  auto none = openWheel(0, 0);
  EXPECT_EQ(none->m_pDatePicker->numberOfRowsInComponent(0), 0);
}

// makeDayStrip(20, 4) gives a strip whose chosen day is row 4, as the scroll offset and the
// highlight below show.
TEST_F(DayPickersTest, StripHighlightsTheChosenDayAndPostsEveryTap) {
  setLateEvening();
  // Returns the day label (tag 1111) of a visible cell and whether its background is orange. A
  // cell that is off screen comes back null, which is recorded as a failure naming the row.
  auto cellTexts = [](CustommSelectDate& strip, int row) {
    auto cell = strip.m_pDataTable->cellForItemAtIndexPath({0, row});
    EXPECT_NE(cell, nullptr) << row;
    if (!cell) return std::pair<std::shared_ptr<Label>, bool>{};
    auto day = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(1111));
    bool chosen = cell->backgroundView() && cell->backgroundView()->backgroundColor() == kOrange;
    return std::pair{day, chosen};
  };
  auto strip = makeDayStrip(20, 4);
  window()->addSubview(strip->view());
  layout();
  // The scroll to the chosen day happens one virtual second after layout.
  clock().advance(1);  // the scroll to the chosen day
  // The strip fills the bottom 110 points of the 320 by 568 window: y = 568 - 110 = 458.
  EXPECT_EQ(strip->view()->frame(), (platform::base::Rect{0, 568 - 110, 320, 110}));
  // Each day is 46 points wide, so bringing row 4 to the left edge gives an offset of 4 * 46 =
  // 184.
  EXPECT_DOUBLE_EQ(strip->m_pDataTable->contentOffset().x, 4 * 46);
  // Scrolling back to 0 brings rows 0 to 5 on screen, so their cells exist for the checks below.
  strip->m_pDataTable->setContentOffset({0, 0});
  layout();
  auto [today, todayChosen] = cellTexts(*strip, 0);
  EXPECT_FALSE(todayChosen);
  EXPECT_EQ(today->text(), "10");
  EXPECT_EQ(today->textColor(), kOrange) << "today's texts orange";
  auto [fourth, fourthChosen] = cellTexts(*strip, 4);
  EXPECT_TRUE(fourthChosen);
  // Row 4 is 10 + 4, the 14th.
  EXPECT_EQ(fourth->text(), "14");
  // On the chosen cell, the view tagged 5555 is hidden.
  EXPECT_TRUE(strip->m_pDataTable->cellForItemAtIndexPath({0, 4})->contentView()->viewWithTag(5555)->isHidden());
  // Every weekday name shows whole (Wednesday the longest).
  for (int row = 0; row < 6; ++row) {
    auto cell = strip->m_pDataTable->cellForItemAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr) << row;
    auto weekday = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(2222));
    ASSERT_TRUE(weekday);
    const double width = weekday->bounds().width();
    // Measuring against a 1000-wide limit gives the name's unwrapped width in the font the label
    // uses at its own width. That width must fit within the label's bounds.
    EXPECT_LE(platform::render::measureText(weekday->text(), weekday->effectiveFont(width), 1000).width, width)
        << weekday->text();
  }

  // A tap on a day posts it; a tap on the chosen day posts again.
  auto tapCell = [&](int row) {
    // The cell is tapped through the finger, so the strip's own tap handling runs rather than the
    // delegate being called directly.
    auto cell = strip->m_pDataTable->cellForItemAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr);
    finger().tap(*cell);
  };
  tapCell(2);
  tapCell(2);
  // Both taps post row 2, so a second tap on the already chosen day still reaches the listener.
  EXPECT_EQ(updates, (std::vector<int>{2, 2}));
  EXPECT_TRUE(cellTexts(*strip, 2).second);
  // Choosing row 2 moves the highlight off row 4.
  EXPECT_FALSE(cellTexts(*strip, 4).second);

  // Nothing chosen: cell 0 looks chosen.
  auto plain = std::make_shared<CustommSelectDate>();
  // A strip with 15 days and no chosen day draws row 0 as chosen: orange background and white day
  // text.
  plain->m_iTimeDay = 15;
  window()->addSubview(plain->view());
  layout();
  EXPECT_TRUE(cellTexts(*plain, 0).second);
  EXPECT_EQ(cellTexts(*plain, 0).first->textColor(), platform::base::Color::white());
  EXPECT_FALSE(cellTexts(*plain, 1).second);

  // A strip with zero days has zero items.
  auto empty = makeDayStrip(0, 0);
  window()->addSubview(empty->view());
  layout();
  EXPECT_EQ(empty->m_pDataTable->numberOfItemsInSection(0), 0);
}

// A form's wheel: built once over the form with the rows counted then,
// reopened at the form's day, each reported day handed on as an offset, and
// nothing reaching the form once its wheel has gone.
TEST_F(DayPickersTest, AFormsWheelIsBuiltOnceAndHandsOnItsDaysUntilItGoes) {
  // A plain view at y 64, 455 high, is the form the wheel is opened over.
  auto form = std::make_shared<platform::ui::View>();
  form->setFrame({0, 64, 320, 455});
  window()->addSubview(form);
  std::vector<int> taken;
  auto take = [&taken](int offset) { taken.push_back(offset); };
  {
    FormDayWheel wheel;
    // The first open builds a wheel with 12 rows at entry 2, and every day it reports reaches take
    // as an int offset.
    wheel.open(*form, 12, 2, take);
    auto picker = wheel.picker();
    ASSERT_TRUE(picker);
    layout();
    EXPECT_EQ(picker->view()->superview(), form);
    // The wheel fills the form's bounds: origin 0,0 and 320 by 455, not the form's frame.
    EXPECT_EQ(picker->view()->frame(), form->bounds());
    EXPECT_EQ(picker->m_pDatePicker->numberOfRowsInComponent(0), 12);
    // The settled row reaches take as 5, then Cancel adds the entry day 2.
    picker->didSelectRow(*picker->m_pDatePicker, 5, 0);
    ASSERT_TRUE(finger().tap(*picker->cancelButton()));
    EXPECT_EQ(taken, (std::vector<int>{5, 2})) << "the settled row, then the entry day";

    // The second open reuses the same picker and keeps its 12 rows. Only the entry day changes,
    // which Cancel then reports as 5.
    wheel.open(*form, 20, 5, take);
    layout();
    EXPECT_EQ(wheel.picker(), picker);
    EXPECT_FALSE(picker->view()->isHidden());
    EXPECT_EQ(picker->m_pDatePicker->numberOfRowsInComponent(0), 12);
    ASSERT_TRUE(finger().tap(*picker->cancelButton()));
    EXPECT_EQ(taken.back(), 5);
  }
  // Once the FormDayWheel has left scope, a select-date notice carrying "7" must leave taken
  // unchanged.
  const size_t before = taken.size();
  NotificationCenter::defaultCenter().post(kSelectDateNotice, std::string("7"));
  EXPECT_EQ(taken.size(), before);
}

}  // namespace
