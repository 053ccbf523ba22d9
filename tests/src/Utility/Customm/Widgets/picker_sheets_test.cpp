// The picker sheets: rows and results per mode, the province and city wheels,
// time presets, the date range, and OK and Cancel reaching a delegate that
// may have gone, with the sheets sliding on the virtual clock.
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/text/dates.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/Widgets/CommonDataPicker.h"
#include "src/Utility/Customm/Widgets/CustommPickerView.h"
#include "src/Utility/Customm/Widgets/CustommTimePicker.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "tests/platform/ui/ui_test.h"

namespace {

using platform::base::Point;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::localized;
using platform::ui::PickerView;
using platform::ui::TouchDriver;

// SetUp remembers the bundle in force and TearDown restores it, so a private area list set by one
// test never reaches the next.
class PickerSheetsTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    previousBundle_ = platform::store::Sandbox::bundle();
  }
  void TearDown() override {
    platform::store::Sandbox::setBundle(previousBundle_);
    UiTest::TearDown();
  }

  // A finger turns a wheel by a number of rows (positive: later rows) and lets it settle.
  void turn(PickerView& picker, int component, int rows) {
    // The drag covers rows times the wheel's row height, upward for positive rows; for example 3
    // rows of 40 pt move the finger 120 pt up in ten steps of 0.03 s.
    const double height = picker.rowSizeForComponent(component).height;
    const Point from = TouchDriver::centerOf(*picker.wheel(component));
    finger->touchDown(from);
    for (int i = 1; i <= 10; ++i) {
      clock().advance(0.03);
      finger->touchMove({from.x, from.y - rows * height * i / 10});
    }
    // The pauses before and after lifting let the wheel come to rest on the virtual clock before
    // the caller reads it.
    clock().advance(0.5);
    finger->touchUp();
    clock().advance(1);
  }
  // Sheets read the "area" list from the bundle: a private one for the test.
  void useArea(const Record& area) {
    // The bundle is switched before the file is written, and the file lives in the fixture's
    // temporary directory for the whole test.
    platform::store::Sandbox::setBundle(bundle_.path());
    ASSERT_TRUE(platform::store::writePlist(bundle_.path() / "area.plist", area));
  }

  hesha::test::TempDir bundle_;
  std::filesystem::path previousBundle_;
};

// Records what reaches it; an owner that slides its item sheet away as the screens do.
class ItemOwner : public CustommPickerViewDelegata {
 public:
  // Logs ok:<text>:<mark>, then slides the sheet down and hides it as the screens do.
  void surePickData() override {
    log.push_back("ok:" + sheet->returnSureData() + ":" + std::to_string(sheet->returnCarMark()));
    UICustomPush::pushPageDown(sheet);
    sheet->setHidden(true);
  }
  void cancelPick() override {
    log.push_back("cancel");
    UICustomPush::pushPageDown(sheet);
    sheet->setHidden(true);
  }
  // The owner holds the sheet strongly; resetting the owner in a test must silence the buttons, so
  // the sheet is expected not to keep its delegate alive.
  std::shared_ptr<CustommPickerView> sheet;
  std::vector<std::string> log;
};

struct ItemSheet {
  std::shared_ptr<CustommPickerView> sheet;
  std::shared_ptr<ItemOwner> owner;
};

// The mode is chosen before the mark is applied, and layout runs at once so picker frames can be
// checked straight after.
ItemSheet openItemSheet(platform::ui::Window& window, int32_t mode, int32_t mark) {
  ItemSheet s{CustommPickerView::create(), std::make_shared<ItemOwner>()};
  s.owner->sheet = s.sheet;
  s.sheet->setFrame(window.bounds());
  s.sheet->setDelegate(s.owner);
  s.sheet->getTravePlanningMethod(mode);
  s.sheet->selectMark(mark);
  window.addSubview(s.sheet);
  window.layoutIfNeeded();
  return s;
}

std::string rowTitle(PickerView& picker, int row, int component) {
  auto label = std::dynamic_pointer_cast<platform::ui::Label>(picker.viewForRow(row, component));
  return label ? label->text() : "";
}

// 24 plate types: OK on the untouched wheel gives the first row with code 1; turning 30 rows stops
// at the last row, Other, code 99; five rows back from there lands on row 18, code 19.
TEST_F(PickerSheetsTest, PlateTypesListTwentyFourRowsAndReturnTheirCodes) {
  auto s = openItemSheet(*window, CustommPickerView::PlateType, 5);
  auto picker = s.sheet->picker();
  EXPECT_EQ(picker->frame(), Rect(0, 50, 320, 260));
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 24);
  EXPECT_EQ(rowTitle(*picker, 0, 0), "大型车辆");
  ASSERT_TRUE(finger->tap(*s.sheet->okButton()));  // OK without moving the wheel
  s.sheet->setHidden(false);
  turn(*picker, 0, 30);  // past the last row: "Other"
  finger->tap(*s.sheet->okButton());
  s.sheet->setHidden(false);
  turn(*picker, 0, -5);
  finger->tap(*s.sheet->okButton());
  EXPECT_EQ(s.owner->log,
            (std::vector<std::string>{"ok:大型车辆:1", "ok:" + localized("Other") + ":99", "ok:试验摩托车:19"}));
}

TEST_F(PickerSheetsTest, LocationSourceStartsAgainFromTheFirstRowWhenReopened) {
  auto s = openItemSheet(*window, CustommPickerView::LocationSource, 4);
  auto picker = s.sheet->picker();
  EXPECT_EQ(picker->frame(), Rect(0, 40, 320, 210));
  EXPECT_EQ(picker->numberOfRowsInComponent(0), 4);
  auto home = picker->viewForRow(1, 0);
  ASSERT_TRUE(home);
  // The second on the clock lets the tapped row reach the middle before OK reads it.
  finger->tap(*home);  // a tap brings the row to the middle
  clock().advance(1);
  finger->tap(*s.sheet->okButton());
  EXPECT_TRUE(s.sheet->isHidden());

  // Shown, slid up and given mark 4 again, the wheel is back on row 0, so the second OK reports My
  // location; both reports carry mark 0.
  s.sheet->setHidden(false);  // the transfer form opens it again
  UICustomPush::pushPageUp(s.sheet);
  s.sheet->selectMark(4);
  clock().advance(1);
  EXPECT_EQ(picker->selectedRowInComponent(0), 0);
  finger->tap(*s.sheet->okButton());
  EXPECT_EQ(s.owner->log,
            (std::vector<std::string>{"ok:" + localized("My home") + ":0", "ok:" + localized("My location") + ":0"}));
}

// A sheet given no mode reports mode 9 and has no rows; TravelMode has three, and two rows down
// from the first is the last, CoachShort.
TEST_F(PickerSheetsTest, TravelModesAndAFreshSheetShowTheirRows) {
  auto fresh = CustommPickerView::create();
  EXPECT_EQ(fresh->mode(), 9);
  EXPECT_EQ(fresh->picker()->numberOfRowsInComponent(0), 0) << "no mode, no rows";
  auto s = openItemSheet(*window, CustommPickerView::TravelMode, 0);
  EXPECT_EQ(s.sheet->picker()->frame(), Rect(0, 45, 320, 290));
  EXPECT_EQ(s.sheet->picker()->numberOfRowsInComponent(0), 3);
  turn(*s.sheet->picker(), 0, 2);
  EXPECT_EQ(s.sheet->returnSureData(), localized("CoachShort"));
}

// Province keys map to {name: city record}, city keys to {name: list}. Keys must be ordered as
// numbers: city 10 follows 2, and 乙省's key 0 gives its first city though 1 is written first; 丙省
// has no cities.
TEST_F(PickerSheetsTest, ProvinceWheelRefillsTheCityWheelInKeyOrder) {
  useArea(Record{{"0",
                  {{"甲省",
                    {{"0", {{"甲一", Record::array()}}},
                     {"1", {{"甲二", Record::array()}}},
                     {"2", {{"甲三", Record::array()}}},
                     {"10", {{"甲十", Record::array()}}}}}}},
                 {"1", {{"乙省", {{"1", {{"乙二", Record::array()}}}, {"0", {{"乙一", Record::array()}}}}}}},
                 {"2", {{"丙省", Record::object()}}}});
  // Opened, the sheet sits on the first province and its first city, so the current result is 甲一.
  auto s = openItemSheet(*window, CustommPickerView::ProvinceAndCity, 5);
  auto picker = s.sheet->picker();
  EXPECT_EQ(s.sheet->provinces(), (std::vector<std::string>{"甲省", "乙省", "丙省"}));
  EXPECT_EQ(s.sheet->cities(), (std::vector<std::string>{"甲一", "甲二", "甲三", "甲十"})) << "10 after 2";
  EXPECT_EQ(s.sheet->returnSureData(), "甲一");

  // Three rows down the city wheel from 甲一 is index 3, 甲十.
  turn(*picker, 1, 3);
  EXPECT_EQ(s.sheet->returnSureData(), "甲十");
  // One province row on refills the city wheel with 乙省's two cities and puts it back on row 0,
  // which is read after the clock lets that move finish.
  turn(*picker, 0, 1);
  EXPECT_EQ(s.sheet->selectedProvince(), "乙省");
  EXPECT_EQ(s.sheet->returnSureData(), "乙一") << "a new province starts at its first city";
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 2);
  clock().advance(1);
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  turn(*picker, 1, 1);
  EXPECT_EQ(s.sheet->returnSureData(), "乙二");
  // 丙省 gives an empty city wheel and an empty result.
  turn(*picker, 0, 1);  // a province without cities
  EXPECT_EQ(picker->numberOfRowsInComponent(1), 0);
  EXPECT_EQ(s.sheet->returnSureData(), "");
}

// With an empty area OK still reaches the owner, with an empty text and mark 0; the shipped bundle
// lists 34 provinces, with 东城区 first among the first one's cities.
TEST_F(PickerSheetsTest, EmptyAreaGivesEmptyWheelsAndTheShippedOneEveryProvince) {
  useArea(Record::object());
  auto empty = openItemSheet(*window, CustommPickerView::ProvinceAndCity, 5);
  EXPECT_EQ(empty.sheet->picker()->numberOfRowsInComponent(0), 0);
  EXPECT_EQ(empty.sheet->picker()->numberOfRowsInComponent(1), 0);
  finger->tap(*empty.sheet->okButton());
  EXPECT_EQ(empty.owner->log, std::vector<std::string>{"ok::0"}) << "no selection";
  empty.sheet->removeFromSuperview();

  platform::store::Sandbox::setBundle(hesha::test::resourcesDir());
  auto shipped = openItemSheet(*window, CustommPickerView::ProvinceAndCity, 5);
  EXPECT_EQ(shipped.sheet->provinces().size(), 34u);
  EXPECT_EQ(shipped.sheet->provinces().front(), "北京市");
  EXPECT_EQ(shipped.sheet->provinces().back(), "澳门特别行政区");
  EXPECT_EQ(shipped.sheet->cities().front(), "东城区");
}

// Cancel logs, then the owner slides the sheet down under UICustomPush's transition key, which is
// gone half a second later.
TEST_F(PickerSheetsTest, ItemSheetButtonsReachItsDelegateOnlyWhileItLives) {
  auto s = openItemSheet(*window, CustommPickerView::LocationSource, 4);
  finger->tap(*s.sheet->cancelButton());
  EXPECT_EQ(s.owner->log, std::vector<std::string>{"cancel"});
  EXPECT_TRUE(s.sheet->isHidden());
  EXPECT_EQ(s.sheet->animationKeys(), std::vector<std::string>{UICustomPush::kTransitionKey}) << "sliding down";
  clock().advance(0.5);
  EXPECT_TRUE(s.sheet->animationKeys().empty());

  // With the owner reset, neither button does anything, so the sheet stays visible: hiding is the
  // owner's work, not the sheet's.
  s.sheet->setHidden(false);
  s.owner.reset();  // the owner's screen has gone
  finger->tap(*s.sheet->okButton());
  finger->tap(*s.sheet->cancelButton());
  EXPECT_FALSE(s.sheet->isHidden()) << "the sheet never hides itself";
}

// Prefixes keep wheel turns and button taps apart in one ordered list.
class TimeOwner : public timepickerdelegate {
 public:
  void getSureTime(const std::string& time) override { log.push_back("ok " + time); }
  void noticeCtilClick() override { log.push_back("cancel"); }
  void updateTime(const std::string& time) override { log.push_back("turn " + time); }
  std::vector<std::string> log;
};

// After a preset of 10:20: well-formed times show zero-padded, 9:7 as 09:07; empty, (null), <null>
// and a time with no colon leave the wheels; out-of-range parts clamp, 25:75 to 23:59 and -3:-1 to
// 00:00.
TEST_F(PickerSheetsTest, TimePresetsMoveTheWheelsOrLeaveThem) {
  struct Case {
    std::string preset;
    std::string shown;  // after a preset of 10:20
  };
  const Case cases[] = {{"07:05", "07:05"}, {"", "10:20"},      {"(null)", "10:20"}, {"<null>", "10:20"},
                        {"25:75", "23:59"}, {"-3:-1", "00:00"}, {"8", "10:20"},      {"9:7", "09:07"}};
  EXPECT_EQ(CustommTimePicker::create(window->bounds())->timeText(), "00:00") << "a fresh sheet";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    auto sheet = CustommTimePicker::create(window->bounds());
    auto owner = std::make_shared<TimeOwner>();
    sheet->setTimedelegate(owner);
    window->addSubview(sheet);
    // Presetting 10:20 first lets the cases that leave the wheels be told apart from a fresh
    // sheet's 00:00.
    sheet->initDateDataPicker("10:20");
    sheet->initDateDataPicker(c.preset);
    clock().advance(1);
    // Read from the selected rows' labels, so the check covers what the wheels show, not only
    // timeText.
    const std::string wheels = std::dynamic_pointer_cast<platform::ui::Label>(
                                   sheet->picker()->viewForRow(sheet->picker()->selectedRowInComponent(0), 0))
                                   ->text() +
                               ":" +
                               std::dynamic_pointer_cast<platform::ui::Label>(
                                   sheet->picker()->viewForRow(sheet->picker()->selectedRowInComponent(1), 1))
                                   ->text();
    EXPECT_EQ(wheels, c.shown) << "what the wheels show";
    finger->tap(*sheet->okButton());
    // OK is the only entry: moving the wheels by a preset sends no turn report.
    EXPECT_EQ(owner->log, std::vector<std::string>{"ok " + c.shown}) << "presets report nothing";
    sheet->removeFromSuperview();
  }
}

// From 00:00, seven hour rows give 07:00 and five minute rows 07:05, each turn reported; OK
// reports the time, hides the sheet and starts a slide that ends within half a second.
TEST_F(PickerSheetsTest, TimeWheelsReportEachTurnAndTheButtonsSlideTheSheetAway) {
  auto sheet = CustommTimePicker::create(window->bounds());
  auto owner = std::make_shared<TimeOwner>();
  sheet->setTimedelegate(owner);
  window->addSubview(sheet);
  window->layoutIfNeeded();
  turn(*sheet->picker(), 0, 7);
  turn(*sheet->picker(), 1, 5);
  finger->tap(*sheet->okButton());
  EXPECT_EQ(owner->log, (std::vector<std::string>{"turn 07:00", "turn 07:05", "ok 07:05"}));
  EXPECT_TRUE(sheet->isHidden());
  EXPECT_FALSE(sheet->animationKeys().empty());
  clock().advance(0.5);
  EXPECT_TRUE(sheet->animationKeys().empty());

  // Shown again and slid up, the sheet keeps 07:05; Cancel logs and hides it.
  sheet->setHidden(false);  // shown again, it keeps its time
  UICustomPush::pushPageUp(sheet);
  clock().advance(0.5);
  finger->tap(*sheet->cancelButton());
  EXPECT_EQ(owner->log.back(), "cancel");
  EXPECT_TRUE(sheet->isHidden());

  // Unlike the item sheet, this one hides itself: with the owner reset, OK still closes it and the
  // time stays 07:05.
  sheet->setHidden(false);
  owner.reset();
  finger->tap(*sheet->okButton());  // nobody listening: it still closes
  EXPECT_TRUE(sheet->isHidden());
  EXPECT_EQ(sheet->timeText(), "07:05");
}

class DateOwner : public commonDatapickerDelegate {
 public:
  void getSureDate(const std::string& date) override { dates.push_back(date); }
  std::vector<std::string> dates;
};

TEST_F(PickerSheetsTest, DateSheetKeepsItsRangeOfDaysAndReportsTheDate) {
  platform::text::setDeviceTimeZone("GMT+8");  // the clock stands at 2026-01-01 08:00 there
  auto sheet = CommonDataPicker::create({0, 0, 320, 568});
  auto owner = std::make_shared<DateOwner>();
  sheet->setDatadelegate(owner);
  window->addSubview(sheet);
  window->layoutIfNeeded();
  auto wheels = sheet->datePicker()->pickerView();
  // Wheel indices in the date picker: the year is wheel 0 and the day wheel 2.
  const int year = 0, day = 2;

  struct Case {
    int days;  // the range asked for
    int wheel;
    int turnBy;
    std::string date;
  };
  // A range of 0 days ends at today, so five days forward from 2026-01-01 stays there; a range of
  // 7 ends at 2026-01-08, so ten days forward stops there.
  const Case cases[] = {
      {0, day, 5, "2026-01-01"},    // up to today only
      {0, year, -1, "2025-01-01"},  // any earlier day
      {7, day, 10, "2026-01-08"},   // at most a week ahead
      {7, year, -1, "2026-01-01"},  // never before today
      {7, day, 3, "2026-01-04"},
  };
  // The date is sent as written here whatever digits and calendar the phone uses.
  for (const char* locale : {"zh_CN", "fa_IR", "ar_EG"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(c.days) + " " + std::to_string(c.turnBy));
      platform::text::setDeviceLocale(locale);
      // OK hid the sheet in the previous round, so each round shows it again before setting the
      // range.
      sheet->setHidden(false);
      sheet->getPageMark(c.days);
      clock().advance(1);
      turn(*wheels, c.wheel, c.turnBy);
      finger->tap(*sheet->okButton());
      EXPECT_EQ(owner->dates.back(), c.date);
      EXPECT_TRUE(sheet->isHidden());
    }
  sheet->setHidden(false);
  finger->tap(*sheet->cancelButton());
  // Three locales times five cases make fifteen dates; Cancel adds none.
  EXPECT_EQ(owner->dates.size(), 3 * std::size(cases)) << "Cancel sends nothing";
  EXPECT_TRUE(sheet->isHidden());
  platform::text::setDeviceTimeZone("");
  platform::text::setDeviceLocale("");
}

}  // namespace
