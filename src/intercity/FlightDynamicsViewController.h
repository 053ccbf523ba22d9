#pragma once
// The flight schedule query, the flight home's first tab: departure (禾沙 at
// first), destination and a day of the next 15, then the scheduled flights
// between the two cities on that day in the flight list. Until a day is
// picked on the wheel, the date row shows the date that is sent: the
// server's date. Only a non-empty pick of the city picker replaces a city.
// Main thread only; replies do nothing once the screen has gone.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/DayPickers.h"

class CityListViewController;
class WaitOverlay;

class FlightDynamicsViewController : public BasicViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "FlightDynamicsViewController";
  static constexpr const char* kPageName = "航班时刻";
  static constexpr int kDays = 15;

  FlightDynamicsViewController();
  ~FlightDynamicsViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool isWaiting() const;

  void searchFlightData();
  void goToTrainEnquiryPage(const platform::ui::IndexPath& row);
  void timeClick();
  // The day wheel; null until the date row is first tapped.
  const std::shared_ptr<NewDatePicker>& datePicker() const { return dayWheel_.picker(); }
  void getSureDate(int offset);
  // Sets the query date to the server's date; answers its display text.
  std::string getSystemTime();
  void backHome();

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override { return section == 0 ? 2 : 1; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 20; }
  double heightForFooterInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // "0" the departure, "1" the destination: [name, code, pinyin].
  std::map<std::string, std::vector<std::string>> m_pGetCityDic;
  int m_iSelectRow = 0;
  std::string m_pSelectDateStr;
  std::optional<platform::ui::IndexPath> selectIndex;
  std::shared_ptr<CityListViewController> m_pCityListViewController;
  std::shared_ptr<platform::ui::TableView> m_pAirTimeTable;
  FlightHomeRef delegate;

 private:
  std::unique_ptr<WaitOverlay> waitOverlay_;
  FormDayWheel dayWheel_;
  bool dayPicked_ = false;
};
