#pragma once
// The train enquiry behind the home grid's "Train" tile: the departure and
// destination stations (from the city picker, train kind), the travel day
// (from the next-days wheel, limited to the days on which tickets are sold,
// which the screen asks the server for when it loads) and Search, which opens
// the train list with the server's reply.
//
// Until a day is picked on the wheel, the date row shows the date that is
// sent: the server's date. The screen stops observing the wheel when it goes.
// Main thread only; replies arrive on the main loop and do nothing once the
// screen has gone.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/intercity/DayPickers.h"

namespace platform::ui {
class Button;
}
class CityListViewController;
class WaitOverlay;

class TrainEnquiryViewController : public BasicViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "TrainEnquiryViewController";
  static constexpr const char* kPageName = "火车余票";
  // The sale days count only as a whole number in this range.
  static constexpr int kMinSaleDays = 1;
  static constexpr int kMaxSaleDays = 60;

  TrainEnquiryViewController();
  ~TrainEnquiryViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  // A request of this screen is on its way (the wait overlay shows).
  bool isWaiting() const;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void getSearchDay();
  // The query date until a day is picked: the server's date.
  void getSystemTime();
  void goToTrainEnquiryPage(const platform::ui::IndexPath& row);
  void timeClick();
  // The day wheel; null until the date row is first tapped.
  const std::shared_ptr<NewDatePicker>& datePicker() const { return dayWheel_.picker(); }
  void getSureDate(int offset);
  void inquaryCityMessage();
  void pushToEnquiryPage(const platform::base::Record& reply);

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 3; }
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 80; }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 0; }
  double heightForFooterInSection(platform::ui::TableView&, int) override { return 0; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // "0" the departure, "1" the destination: the picker's pick [name, code, pinyin].
  std::map<std::string, std::vector<std::string>> m_pGetCityDic;
  bool m_bMarkCity = true;
  std::optional<platform::ui::IndexPath> selectIndex;
  int m_iSelectRow = 0;
  std::string m_pSelectDateStr;
  std::shared_ptr<CityListViewController> n_pCityListViewController;
  std::shared_ptr<platform::ui::TableView> m_pTrainEnquiryTable;
  std::shared_ptr<platform::ui::Button> m_pSearchButton;
  std::shared_ptr<platform::ui::Button> m_pDateButton;

 private:
  std::string dateRowText();

  std::unique_ptr<WaitOverlay> waitOverlay_;
  FormDayWheel dayWheel_;
  // Set once a day is picked on the wheel: from then on the row shows it.
  std::optional<std::string> pickedDateText_;
};
