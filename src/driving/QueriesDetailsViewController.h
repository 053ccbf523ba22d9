#pragma once
// "Detailed inquiry": the period of a violation query for one vehicle. Each
// date field opens the shared date sheet (no day after today) instead of a
// keyboard. OK checks both dates and their order; a logged-in user then gets
// the violation list of the vehicle for that period, anyone else the login
// page. Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/CommonDataPicker.h"

class QueriesDetailsViewController : public BasicViewController,
                                     public platform::ui::TextFieldDelegate,
                                     public commonDatapickerDelegate {
 public:
  static constexpr const char* kClassName = "QueriesDetailsViewController";
  QueriesDetailsViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  // The vehicle's record (a copy), before the form shows.
  void getCarMsg(const platform::base::Record& vehicle) { m_pCarMsgDic = vehicle; }
  void getIllegalListData();
  void getSureDate(const std::string& date) override;
  // Whether the end lies before the start, both "yyyy-MM-dd" (the same day passes).
  static bool endsBeforeStart(const std::string& start, const std::string& end);

  std::shared_ptr<platform::ui::TextField> startField() const { return m_pStartDateText; }
  std::shared_ptr<platform::ui::TextField> endField() const { return m_pEndDateText; }
  std::shared_ptr<CommonDataPicker> dateSheet() const { return m_pCustommDataPicker; }

  bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;

 private:
  platform::base::Record m_pCarMsgDic = platform::base::Record::object();
  std::shared_ptr<platform::ui::TextField> m_pStartDateText;
  std::shared_ptr<platform::ui::TextField> m_pEndDateText;
  int m_iMarkText = 0;
  std::shared_ptr<CommonDataPicker> m_pCustommDataPicker;
};
