#pragma once
// Wheels for a date, a time of day, or both, in the device's time zone
// (platform::text). The date stays between minimumDate and maximumDate:
// setting it outside, or turning a wheel past a limit, lands on the limit
// (the wheels follow). Turning a wheel sends ValueChanged; setting the date
// in code sends nothing. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class PickerView;

enum class DatePickerMode { Time, Date, DateAndTime };

class DatePicker : public Control {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Date mode, showing the clock's current date.
  DatePicker();
  ~DatePicker() override;
  std::string className() const override { return "DatePicker"; }

  DatePickerMode mode() const { return mode_; }
  void setMode(DatePickerMode mode);
  TimePoint date() const { return date_; }
  void setDate(TimePoint date, bool animated = false);
  std::optional<TimePoint> minimumDate() const { return minimum_; }
  void setMinimumDate(std::optional<TimePoint> date);
  std::optional<TimePoint> maximumDate() const { return maximum_; }
  void setMaximumDate(std::optional<TimePoint> date);

  // The wheels (for a finger in tests).
  std::shared_ptr<PickerView> pickerView() const;

  void layoutSubviews() override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  class Wheels;
  friend class Wheels;
  enum class Column { Year, Month, Day, DayOfRange, Hour, Minute };

  std::vector<Column> columns() const;
  void ensurePicker() const;
  void reloadWheels();
  void showDate(bool animated);
  TimePoint clamp(TimePoint date) const;
  // The date the wheels show now.
  TimePoint dateFromWheels() const;
  void wheelTurned();
  // The years of the year column, and the days of the day column (date and time mode).
  void computeRanges();

  DatePickerMode mode_ = DatePickerMode::Date;
  TimePoint date_;
  std::optional<TimePoint> minimum_;
  std::optional<TimePoint> maximum_;
  int firstYear_ = 1900;
  int lastYear_ = 2100;
  TimePoint firstDay_;
  int dayCount_ = 1;
  std::shared_ptr<PickerView> picker_;
  std::shared_ptr<Wheels> wheels_;
  mutable bool pickerAdded_ = false;
};

}  // namespace platform::ui
