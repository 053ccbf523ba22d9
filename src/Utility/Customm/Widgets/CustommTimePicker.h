#pragma once
// A bottom sheet with an hour wheel and a minute wheel. Every turn of a
// wheel reports the time as "HH:mm"; OK slides the sheet down, hands the
// time over and hides the sheet; Cancel does the same with a notice instead.
// The owner unhides it (sliding it up) when it is needed again; the sheet
// keeps its hour and minute between showings unless preset again. The
// delegate is not owned. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/view.h"

class timepickerdelegate {
 public:
  virtual ~timepickerdelegate() = default;
  // OK, with the time as "HH:mm".
  virtual void getSureTime(const std::string& time) { (void)time; }
  // Cancel.
  virtual void noticeCtilClick() {}
  // A wheel turned, with the time as "HH:mm".
  virtual void updateTime(const std::string& time) { (void)time; }
};

class CustommTimePicker : public platform::ui::View,
                          public platform::ui::PickerViewDataSource,
                          public platform::ui::PickerViewDelegate {
 public:
  // The owner passes its view's bounds.
  static std::shared_ptr<CustommTimePicker> create(const platform::base::Rect& frame);
  std::string className() const override { return "CustommTimePicker"; }

  std::shared_ptr<timepickerdelegate> timedelegate() const { return timedelegate_.lock(); }
  void setTimedelegate(std::weak_ptr<timepickerdelegate> delegate) { timedelegate_ = std::move(delegate); }

  // Presets both wheels from "HH:mm". A missing text (or one without ":")
  // changes nothing; hours and minutes outside 0-23 and 0-59 are clamped.
  void initDateDataPicker(const std::string& text);

  int64_t hours() const { return m_iHours_; }
  int64_t minutes() const { return m_iMinus_; }
  // The chosen time as "HH:mm".
  std::string timeText() const;
  std::shared_ptr<platform::ui::PickerView> picker() const { return m_pTimePicker_; }
  std::shared_ptr<platform::ui::View> sheet() const { return pickerBgView_; }
  std::shared_ptr<platform::ui::Button> cancelButton() const { return cancelButton_; }
  std::shared_ptr<platform::ui::Button> okButton() const { return okButton_; }

  int numberOfComponentsInPickerView(platform::ui::PickerView&) override { return 2; }
  int numberOfRowsInComponent(platform::ui::PickerView&, int component) override { return component == 0 ? 24 : 60; }
  double widthForComponent(platform::ui::PickerView&, int) override { return 80; }
  double rowHeightForComponent(platform::ui::PickerView&, int) override { return 30; }
  std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
  std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView&, int row, int component,
                                                 std::shared_ptr<platform::ui::View> reusing) override;
  void didSelectRow(platform::ui::PickerView&, int row, int component) override;

  void layoutSubviews() override;

 private:
  void build();
  void finish(bool sure);

  std::weak_ptr<timepickerdelegate> timedelegate_;
  std::shared_ptr<platform::ui::PickerView> m_pTimePicker_;
  int64_t m_iHours_ = 0;
  int64_t m_iMinus_ = 0;
  std::shared_ptr<platform::ui::View> dimmingView_;
  std::shared_ptr<platform::ui::View> pickerBgView_;
  std::shared_ptr<platform::ui::Button> cancelButton_;
  std::shared_ptr<platform::ui::Button> okButton_;
  bool built_ = false;
};
