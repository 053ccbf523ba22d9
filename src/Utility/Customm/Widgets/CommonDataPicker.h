#pragma once
// A bottom sheet with a date wheel limited to a range of days from today.
// OK slides the sheet down, hands over the wheel's date as "yyyy-MM-dd" (in
// the device's time zone) and hides the sheet; Cancel slides it down and
// hides it without a word. The delegate is not owned. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/view.h"

class commonDatapickerDelegate {
 public:
  virtual ~commonDatapickerDelegate() = default;
  // OK, with the date as "yyyy-MM-dd".
  virtual void getSureDate(const std::string& date) { (void)date; }
};

class CommonDataPicker : public platform::ui::View {
 public:
  // The owner passes x 0, y 0, width 320 and its view's height.
  static std::shared_ptr<CommonDataPicker> create(const platform::base::Rect& frame);
  std::string className() const override { return "CommonDataPicker"; }

  std::shared_ptr<commonDatapickerDelegate> datadelegate() const { return datadelegate_.lock(); }
  void setDatadelegate(std::weak_ptr<commonDatapickerDelegate> delegate) { datadelegate_ = std::move(delegate); }

  // The wheel moves to now; days >= 1 allows now to now + days x 24 h,
  // days <= 0 any day up to now.
  void getPageMark(int days);

  std::shared_ptr<platform::ui::DatePicker> datePicker() const { return m_pDatePicker_; }
  std::shared_ptr<platform::ui::View> sheet() const { return pickerBgView_; }
  std::shared_ptr<platform::ui::Button> cancelButton() const { return cancelButton_; }
  std::shared_ptr<platform::ui::Button> okButton() const { return okButton_; }

  void layoutSubviews() override;

 private:
  void build();
  void finish(bool sure);

  std::weak_ptr<commonDatapickerDelegate> datadelegate_;
  std::shared_ptr<platform::ui::DatePicker> m_pDatePicker_;
  std::shared_ptr<platform::ui::View> dimmingView_;
  std::shared_ptr<platform::ui::View> pickerBgView_;
  std::shared_ptr<platform::ui::Button> cancelButton_;
  std::shared_ptr<platform::ui::Button> okButton_;
  bool built_ = false;
};
