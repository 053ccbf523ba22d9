#pragma once
// "Choose date": the workdays of a commute trip. The set-up pushes it and
// hands it the weekday mask (seven "0"/"1", Monday first); each row ticks or
// unticks one day. Whenever the page leaves the stack — its back item, the
// drag-back gesture or any other pop — it posts NoticeDateChange with the
// mask (a std::string), so the set-up never keeps a mask the user changed.
// Main thread only.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/roles/Notices.h"

class CustommButton;

class DateSettingViewController : public BasicViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "DateSettingViewController";
  static constexpr int kButtonTagBase = 200;

  DateSettingViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // Takes the first seven characters of mask; days it does not reach keep theirs.
  void passDateSettingData(const std::string& mask);
  // The days as they stand, Monday first.
  std::string mask() const;
  // Toggles the day of the button (its tag less kButtonTagBase).
  void selectDate(CustommButton& button);

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 7; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::shared_ptr<platform::ui::TableView> table() const { return m_pDateTable; }

 private:
  void postMask();

  std::shared_ptr<platform::ui::TableView> m_pDateTable;
  std::array<char, 7> m_pDateMarkAry{'1', '1', '1', '1', '1', '1', '1'};
  int m_iSelectDate = 0;
  bool posted_ = false;
};
