/*
 * Tests a wheel picker, and a date picker built on it, by dragging wheels with the simulated
 * finger and advancing the test clock until they settle. TwoWheels is both data source and
 * delegate, so row counts, titles, optional row views and the selection log all come from one
 * object that tests change between reloads. Each drag moves in ten steps and rests before lifting,
 * so it ends without a fling and settles on the nearest row; the fling test drags fast instead.
 * The date picker tests fix the device time zone, check that dates stay within their limits and
 * that changes made in code send no ValueChanged, and reset zone and locale afterwards.
 */
#include "platform/ui/picker_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/text/dates.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/label.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;

namespace {

// Two wheels: ten letters and sixty numbers, rows 40 points high.
class TwoWheels : public PickerViewDataSource, public PickerViewDelegate {
 public:
  // Row count of the first wheel; a test lowers it and reloads to see the selection kept in range.
  int letters = 10;
  std::string log;
  bool ownViews = false;
  int numberOfComponentsInPickerView(PickerView&) override { return 2; }
  int numberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? letters : 60; }
  double rowHeightForComponent(PickerView&, int) override { return 40; }
  // The first wheel asks for 200 points; the second leaves its width to the picker.
  double widthForComponent(PickerView&, int c) override { return c == 0 ? 200 : kPickerViewAutomaticDimension; }
  std::string titleForRow(PickerView&, int row, int c) override {
    return c == 0 ? std::string(1, char('A' + row)) : std::to_string(row);
  }
  std::shared_ptr<View> viewForRow(PickerView&, int row, int c, std::shared_ptr<View> reusing) override {
    // Returning nullptr lets the picker draw the title; only the second wheel, and only with
    // ownViews set, gets a Label, reusing the view it is handed when there is one.
    if (!ownViews || c != 1) return nullptr;
    auto label = reusing ? std::dynamic_pointer_cast<Label>(reusing) : makeView<Label>(Rect{0, 0, 60, 40});
    label->setText("#" + std::to_string(row));
    return label;
  }
  void didSelectRow(PickerView&, int row, int c) override {
    // Appends "component:row;" so a test can compare the whole sequence of delegate calls as one
    // string.
    log += std::to_string(c) + ":" + std::to_string(row) + ";";
  }
};

class PickerViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    wheels = std::make_shared<TwoWheels>();
    picker = makeView<PickerView>(Rect{0, 300, 320, 216});
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    window->addSubview(picker);
    // Rows are loaded after the data source and delegate are set and the picker is in the window.
    picker->reloadAllComponents();
  }

  // A finger that drags a wheel by dy and rests before lifting.
  void turn(int component, double dy) {
    // The middle of the wheel is where its selected row sits.
    Point from = TouchDriver::centerOf(*picker->wheel(component));
    finger->touchDown(from);
    for (int i = 1; i <= 10; ++i) {
      clock().advance(0.03);
      finger->touchMove({from.x, from.y + dy * i / 10});
    }
    // The half-second rest before lifting lets the finger's speed fall away, so the wheel settles
    // on the nearest row instead of running on.
    clock().advance(0.5);
    finger->touchUp();
    clock().advance(1);
  }

  std::shared_ptr<TwoWheels> wheels;
  std::shared_ptr<PickerView> picker;
};

}  // namespace

TEST_F(PickerViewTest, ADraggedWheelSettlesOnTheNearestRowAndTellsTheDelegate) {
  struct Case {
    int component;
    double dy;
    int row;
  };
  // Rows are 40 points high, and the cases run in order, each starting from the row the last one
  // left; the last case turns the second wheel from row 0, where 130 points is 3.25 rows.
  const Case cases[] = {
      {0, -85, 2},   // 2.1 rows up: row 2
      {0, -15, 2},   // less than half a row: back where it was
      {0, 50, 1},    // down a row and a quarter
      {0, -900, 9},  // past the last row: the last
      {1, -130, 3},
  };
  for (auto& c : cases) {
    wheels->log.clear();
    int before = picker->selectedRowInComponent(c.component);
    turn(c.component, c.dy);
    EXPECT_EQ(picker->selectedRowInComponent(c.component), c.row) << c.dy;
    // No delegate call when the wheel comes back to the row it started on.
    std::string expected = c.row == before ? "" : std::to_string(c.component) + ":" + std::to_string(c.row) + ";";
    EXPECT_EQ(wheels->log, expected) << c.dy;
  }
  // The selected row sits in the middle of its wheel.
  auto middle = picker->viewForRow(9, 0);
  ASSERT_TRUE(middle);
  EXPECT_EQ(std::dynamic_pointer_cast<Label>(middle)->text(), "J");
  // The picker is 216 points high, so its middle lies at 108.
  EXPECT_DOUBLE_EQ(middle->convert(middle->bounds().center(), picker.get()).y, 108);
}

TEST_F(PickerViewTest, AFlingRunsOnAndATapBringsARowToTheMiddle) {
  Point from = TouchDriver::centerOf(*picker->wheel(1));
  // 100 points in 0.05 seconds.
  finger->drag(from, {from.x, from.y - 100}, 5, 0.05);  // 2000 points a second
  EXPECT_EQ(wheels->log, "");                           // still turning
  clock().advance(2);
  int row = picker->selectedRowInComponent(1);
  // At 40 points a row, a 100-point drag alone moves 2.5 rows, so a row past 3 shows the wheel ran
  // on after the lift.
  EXPECT_GT(row, 3);
  EXPECT_EQ(wheels->log, "1:" + std::to_string(row) + ";");

  wheels->log.clear();
  // Rows are 40 points high, so 80 points below the middle is two rows down.
  finger->tap({from.x, from.y + 80});  // two rows below the middle
  clock().advance(1);
  EXPECT_EQ(picker->selectedRowInComponent(1), row + 2);
  EXPECT_EQ(wheels->log, "1:" + std::to_string(row + 2) + ";");
}

TEST_F(PickerViewTest, SelectingByCodeTellsNobodyAndReloadKeepsTheSelectionInRange) {
  picker->selectRow(7, 0, false);
  // Animated, so the second wheel reaches row 30 only after the clock advances.
  picker->selectRow(30, 1, true);
  EXPECT_EQ(picker->selectedRowInComponent(0), 7);
  clock().advance(0.5);
  EXPECT_EQ(picker->selectedRowInComponent(1), 30);
  // Neither selection made in code calls the delegate.
  EXPECT_EQ(wheels->log, "");

  wheels->letters = 4;
  picker->reloadComponent(0);
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 4);
  // With four letters the earlier row 7 is out of range and becomes 3, the last row.
  EXPECT_EQ(picker->selectedRowInComponent(0), 3);

  wheels->ownViews = true;
  picker->reloadAllComponents();
  auto own = std::dynamic_pointer_cast<Label>(picker->viewForRow(30, 1));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->text(), "#30");
  // The row view keeps its 60-point width instead of being stretched.
  EXPECT_DOUBLE_EQ(own->frame().width(), 60);  // its own width, centred in the wheel
  // The first wheel's size is its 200-point width by its 40-point rows.
  EXPECT_EQ(picker->rowSizeForComponent(0), (platform::base::Size{200, 40}));
}

namespace {

class DatePickerTest : public hesha::test::UiTest {
 protected:
  using Clock = std::chrono::system_clock;
  void SetUp() override {
    UiTest::SetUp();
    // The device time zone is global, so TearDown clears it along with the locale.
    platform::text::setDeviceTimeZone("Asia/Shanghai");
    dates = makeView<DatePicker>(Rect{0, 300, 320, 216});
    window->addSubview(dates);
    // Counts ValueChanged, so a test can check that changes made in code leave the count alone.
    dates->addAction([this](Control&, const Event*) { ++changes; }, ControlEvent::ValueChanged);
    now = platform::text::now();  // 2026-01-01 08:00 in Shanghai
  }
  void TearDown() override {
    platform::text::setDeviceTimeZone("");
    platform::text::setDeviceLocale("");
    UiTest::TearDown();
  }
  std::string shown() const { return platform::text::formatDate(dates->date(), "yyyy-MM-dd HH:mm"); }
  void turn(int component, double rows) {
    Point from = TouchDriver::centerOf(*dates->pickerView()->wheel(component));
    finger->touchDown(from);
    for (int i = 1; i <= 10; ++i) {
      clock().advance(0.03);
      // Moves the finger 32 points per row asked for, upward for a positive count.
      finger->touchMove({from.x, from.y - rows * 32 * i / 10});
    }
    clock().advance(0.5);
    finger->touchUp();
    clock().advance(1);
  }

  std::shared_ptr<DatePicker> dates;
  Clock::time_point now;
  int changes = 0;
};

}  // namespace

TEST_F(DatePickerTest, TheDateStaysWithinItsLimits) {
  EXPECT_EQ(shown(), "2026-01-01 08:00");
  // Limits two days before and three days after now.
  dates->setMinimumDate(now - std::chrono::hours(24 * 2));
  dates->setMaximumDate(now + std::chrono::hours(24 * 3));
  struct Case {
    int days;
    const char* expect;
  };
  for (auto c : {Case{10, "2026-01-04 08:00"}, Case{-10, "2025-12-30 08:00"}, Case{1, "2026-01-02 08:00"}}) {
    // Dates outside the limits are pulled to the nearer limit.
    dates->setDate(now + std::chrono::hours(24 * c.days));
    EXPECT_EQ(shown(), c.expect);
  }
  // setDate sent no ValueChanged, even when it clamped.
  EXPECT_EQ(changes, 0);
  auto picker = dates->pickerView();
  EXPECT_EQ(picker->selectedRowInComponent(2), 1);  // day 2

  // Turning the day wheel five days on stops at the limit, and the wheel follows.
  turn(2, 5);
  EXPECT_EQ(shown(), "2026-01-04 08:00");
  EXPECT_EQ(changes, 1);
  clock().advance(1);
  // The drag turns five rows from row 1, but the date stops at three days after now, and once the
  // clock runs the wheel is moved back to row 3 to match.
  EXPECT_EQ(picker->selectedRowInComponent(2), 3);

  // Narrowing the limits moves the date without a change event.
  dates->setMaximumDate(now);
  // Narrowing the maximum to now pulls the date back without a ValueChanged.
  EXPECT_EQ(shown(), "2026-01-01 08:00");
  EXPECT_EQ(changes, 1);
}

TEST_F(DatePickerTest, TimeWheelsChangeTheTimeOfTheSameDay) {
  dates->setMode(DatePickerMode::Time);
  auto picker = dates->pickerView();
  ASSERT_EQ(picker->numberOfComponents(), 2);
  // In time mode the two wheels are hours and minutes, and the hour wheel starts at the hour of
  // now.
  EXPECT_EQ(picker->selectedRowInComponent(0), 8);
  turn(0, 3);
  turn(1, 2);
  // The two turns add three hours and two minutes, and each sends one ValueChanged.
  EXPECT_EQ(shown(), "2026-01-01 11:02");
  EXPECT_EQ(changes, 2);
}

TEST_F(DatePickerTest, WheelsFollowTheDateWhateverDigitsTheDeviceWrites) {
  // The locale changes how numbers are written on the wheels; their rows must still match the
  // date.
  platform::text::setDeviceLocale("ar_EG");
  dates->setDate(now + std::chrono::hours(24));
  auto picker = dates->pickerView();
  // The year wheel's rows count from 1900, while months and days count from zero, so day row 1 is
  // the second day.
  EXPECT_EQ(picker->selectedRowInComponent(0), 2026 - 1900);
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  EXPECT_EQ(picker->selectedRowInComponent(2), 1);
  turn(2, 1);
  // Formatted in a fixed POSIX locale so the expected text does not depend on the device's digits.
  EXPECT_EQ(platform::text::formatDate(dates->date(), "yyyy-MM-dd", {}, "en_US_POSIX"), "2026-01-03");
}
