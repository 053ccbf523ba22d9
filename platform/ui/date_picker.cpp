/*
 * Hosts a PickerView whose columns depend on the mode. The nested Wheels is the picker's data
 * source and delegate and reads the column list, year range and day range that columns and
 * computeRanges derive from the limits. Date fields are read by formatting the date and collecting
 * its digits, and written back by parsing a composed string, both in the device's zone. The picker
 * is attached only once the control is owned by a shared pointer; until then the setters just
 * store values. A wheel coming to rest rebuilds the date, clamps it, moves the wheels to match and
 * sends ValueChanged.
 */
#include "platform/ui/date_picker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/text/dates.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/picker_view.h"

namespace platform::ui {

namespace text = platform::text;
using TimePoint = DatePicker::TimePoint;

namespace {

// Without limits the day column spans ten years either side of today.
constexpr int kOpenDays = 3650;
// Numbers the wheels compute with are read and written in ASCII digits, whatever the device's locale.
constexpr const char* kDigits = "en_US_POSIX";

// Keeps only the digits of the formatted text, so pattern "M" for the ninth month gives 9. If no
// digit appears, the result is 0.
int field(TimePoint t, const char* pattern) {
  int value = 0;
  for (char ch : text::formatDate(t, pattern, {}, kDigits))
    if (ch >= '0' && ch <= '9') value = value * 10 + (ch - '0');
  return value;
}

int daysFrom(TimePoint from, TimePoint to) {
  // Whole days between the starts of the two days. Rounding absorbs a 23- or 25-hour day: 169200 s
  // / 86400 = 1.96 rounds to 2.
  return int(std::lround(text::secondsBetween(text::startOfDay(from), text::startOfDay(to)) / 86400.0));
}

// A wall-clock time in the device's zone; a day past the month's end comes back to its last day.
std::optional<TimePoint> compose(int y, int mo, int d, int h, int mi, int s) {
  // Tries the day as given and then one less while it is above 28. Day 31 in a 30-day month lands
  // on 30, and a failure at 28 or below gives up. A start below 1 never tries at all.
  for (; d >= 1; --d) {
    auto t = text::parseDate(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, mo, d, h, mi, s),
                             "yyyy-MM-dd HH:mm:ss", {}, kDigits);
    if (t) return t;
    if (d <= 28) break;
  }
  return std::nullopt;
}

}  // namespace

// The picker's data source and delegate: the columns of the mode.
class DatePicker::Wheels : public PickerViewDataSource, public PickerViewDelegate {
 public:
  explicit Wheels(DatePicker& owner) : owner_(owner) {}

  int numberOfComponentsInPickerView(PickerView&) override { return int(owner_.columns().size()); }
  int numberOfRowsInComponent(PickerView&, int c) override {
    switch (column(c)) {
      // Both end years are included, so the count is lastYear_ - firstYear_ + 1.
      case Column::Year: return owner_.lastYear_ - owner_.firstYear_ + 1;
      case Column::Month: return 12;
      // The day column always has 31 rows. An impossible day is pulled back by compose, and
      // showDate then moves the wheel back.
      case Column::Day: return 31;
      case Column::DayOfRange: return owner_.dayCount_;
      case Column::Hour: return 24;
      case Column::Minute: return 60;
    }
    return 0;
  }
  std::string titleForRow(PickerView&, int row, int c) override {
    switch (column(c)) {
      case Column::Year: return std::to_string(owner_.firstYear_ + row);
      case Column::Month:
      case Column::Day: return std::to_string(row + 1);
      // Row n is n days after firstDay_.
      case Column::DayOfRange: return text::formatDate(text::addDays(owner_.firstDay_, row), "MMM d EEE");
      case Column::Hour:
      case Column::Minute: return fmt::format("{:02}", row);
    }
    return "";
  }
  double widthForComponent(PickerView& picker, int c) override {
    // The day-of-range column takes half the picker's width, and the others get the automatic
    // width.
    return column(c) == Column::DayOfRange ? picker.bounds().width() * 0.5 : kPickerViewAutomaticDimension;
  }
  void didSelectRow(PickerView&, int, int) override { owner_.wheelTurned(); }

 private:
  Column column(int c) const {
    auto cols = owner_.columns();
    // An index outside the mode's columns is treated as Minute.
    return c >= 0 && size_t(c) < cols.size() ? cols[size_t(c)] : Column::Minute;
  }
  DatePicker& owner_;  // owns this; the picker holds it weakly
};

DatePicker::DatePicker()
    : date_(text::now()), picker_(std::make_shared<PickerView>()), wheels_(std::make_shared<Wheels>(*this)) {
  // The ranges exist before any picker does, so the row counts are ready whenever the wheels are
  // attached.
  computeRanges();
}

DatePicker::~DatePicker() = default;

std::vector<DatePicker::Column> DatePicker::columns() const {
  switch (mode_) {
    case DatePickerMode::Time: return {Column::Hour, Column::Minute};
    case DatePickerMode::Date: return {Column::Year, Column::Month, Column::Day};
    case DatePickerMode::DateAndTime: return {Column::DayOfRange, Column::Hour, Column::Minute};
  }
  return {};
}

void DatePicker::computeRanges() {
  TimePoint now = text::now();
  firstYear_ = minimum_ ? field(*minimum_, "yyyy") : 1900;
  // lastYear_ never falls below firstYear_; without limits the years run from 1900 to 2100.
  lastYear_ = std::max(firstYear_, maximum_ ? field(*maximum_, "yyyy") : 2100);
  firstDay_ = text::startOfDay(minimum_ ? *minimum_ : text::addDays(now, -kOpenDays));
  TimePoint lastDay = maximum_ ? *maximum_ : text::addDays(now, kOpenDays);
  // At least one row. Limits on the same day give 0 + 1 = 1, and no limits give 3650 + 3650 + 1 =
  // 7301 days.
  dayCount_ = std::max(1, daysFrom(firstDay_, lastDay) + 1);
}

// The wheels hang on the picker once it is owned: a constructor has no shared self.
void DatePicker::ensurePicker() const {
  // pickerAdded_ is mutable so the const pickerView can attach the wheels.
  if (pickerAdded_) return;
  auto self = sharedAs<DatePicker>();
  // While nothing owns the control through a shared pointer, this returns and tries again on the
  // next layout or pickerView call.
  if (!self) return;
  pickerAdded_ = true;
  picker_->setDataSource(wheels_);
  picker_->setDelegate(wheels_);
  picker_->setFrame(self->bounds());
  self->addSubview(picker_);
  picker_->reloadAllComponents();
  // Runs after reloadAllComponents so the rows it selects exist.
  self->showDate(false);
}

std::shared_ptr<PickerView> DatePicker::pickerView() const {
  ensurePicker();
  return picker_;
}

void DatePicker::layoutSubviews() {
  ensurePicker();
  picker_->setFrame(bounds());
  Control::layoutSubviews();
}

void DatePicker::setMode(DatePickerMode mode) {
  // An unchanged mode skips the reload.
  if (mode == mode_) return;
  mode_ = mode;
  reloadWheels();
}

TimePoint DatePicker::clamp(TimePoint date) const {
  // The minimum is applied first and the maximum second, so if the minimum lies after the maximum
  // the result is the maximum.
  if (minimum_ && date < *minimum_) date = *minimum_;
  if (maximum_ && date > *maximum_) date = *maximum_;
  return date;
}

void DatePicker::setDate(TimePoint date, bool animated) {
  date_ = clamp(date);
  // Before attachment only date_ changes; ensurePicker shows it once the wheels are added.
  if (pickerAdded_) showDate(animated);
}

void DatePicker::setMinimumDate(std::optional<TimePoint> date) {
  minimum_ = date;
  // The current date is re-clamped at once so it obeys the new limit, and reloadWheels then
  // recomputes the ranges.
  date_ = clamp(date_);
  reloadWheels();
}

void DatePicker::setMaximumDate(std::optional<TimePoint> date) {
  maximum_ = date;
  date_ = clamp(date_);
  reloadWheels();
}

void DatePicker::reloadWheels() {
  computeRanges();
  if (!pickerAdded_) return;
  picker_->reloadAllComponents();
  showDate(false);
}

void DatePicker::showDate(bool animated) {
  auto cols = columns();
  for (size_t c = 0; c < cols.size(); ++c) {
    int row = 0;
    switch (cols[c]) {
      // Rows are zero-based offsets: the year minus firstYear_, and month 3 at row 2.
      case Column::Year: row = field(date_, "yyyy") - firstYear_; break;
      case Column::Month: row = field(date_, "M") - 1; break;
      case Column::Day: row = field(date_, "d") - 1; break;
      case Column::DayOfRange: row = daysFrom(firstDay_, date_); break;
      case Column::Hour: row = field(date_, "H"); break;
      case Column::Minute: row = field(date_, "m"); break;
    }
    picker_->selectRow(row, int(c), animated);
  }
}

TimePoint DatePicker::dateFromWheels() const {
  auto cols = columns();
  // A column the mode does not show reads as row 0.
  auto rowOf = [&](Column which) {
    for (size_t c = 0; c < cols.size(); ++c)
      if (cols[c] == which) return picker_->selectedRowInComponent(int(c));
    return 0;
  };
  // Starting from the current fields keeps the ones this mode hides. Time mode keeps the day, and
  // date mode keeps the time of day, seconds included.
  int y = field(date_, "yyyy"), mo = field(date_, "M"), d = field(date_, "d");
  int h = field(date_, "H"), mi = field(date_, "m"), s = field(date_, "s");
  switch (mode_) {
    case DatePickerMode::Date:
      y = firstYear_ + rowOf(Column::Year);
      mo = rowOf(Column::Month) + 1;
      d = rowOf(Column::Day) + 1;
      break;
    case DatePickerMode::Time:
      h = rowOf(Column::Hour);
      mi = rowOf(Column::Minute);
      // Seconds are zeroed whenever the time comes from the wheels.
      s = 0;
      break;
    case DatePickerMode::DateAndTime: {
      TimePoint day = text::addDays(firstDay_, rowOf(Column::DayOfRange));
      y = field(day, "yyyy");
      mo = field(day, "M");
      d = field(day, "d");
      h = rowOf(Column::Hour);
      mi = rowOf(Column::Minute);
      s = 0;
      break;
    }
  }
  // If no valid time can be composed, the current date is kept.
  return compose(y, mo, d, h, mi, s).value_or(date_);
}

// A wheel came to rest: the date follows it, within the limits, and the
// wheels move back where the limits (or a short month) say.
void DatePicker::wheelTurned() {
  auto keep = sharedAs<DatePicker>();
  // Clamping before showDate(true) animates the wheels back when a limit or a short month moved
  // the date.
  date_ = clamp(dateFromWheels());
  showDate(true);
  sendActions(ControlEvent::ValueChanged);
}

PropertyResult DatePicker::applyProperty(const std::string& key, const platform::base::Record& value) {
  if (key == "mode") {
    auto t = nibvalue::text(value);
    if (!t) return PropertyResult::Invalid;
    if (*t == "time") setMode(DatePickerMode::Time);
    else if (*t == "date") setMode(DatePickerMode::Date);
    else if (*t == "dateAndTime") setMode(DatePickerMode::DateAndTime);
    else return PropertyResult::Invalid;
    return PropertyResult::Applied;
  }
  return Control::applyProperty(key, value);
}

}  // namespace platform::ui
