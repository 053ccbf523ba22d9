#pragma once
// The reminder settings ("提醒设置"): three rows, each with its current
// value, stored in the key-value table: the refresh interval
// (BUS_REMIND_INTERVAL "5"/"10"/"30", the seconds between two vehicle polls
// of the real-time arrivals; 10 until one is chosen), the kind of alarm
// (BUS_REMIND_TYPE "ling"/"zhen"/"lingandzhen"/"noremind", read by the get-off
// alarm) and how many stops ahead of the chosen stop the alarm watches
// (BUS_REMIND_STATIONS "1"-"3", read when a reminder is set). A tap on a row
// lays the setting's values over the window, the one shown ticked; a choice
// is stored at once. A stored value this page would not write shows the
// setting's first value (the interval: the 10 s the poll then waits).
// Opened by the real-time arrivals. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/bus/PopInstallRemindListViewController.h"
#include "src/roles/StoredKeys.h"

class BusRemindInstallViewController : public BasicViewController,
                                       public RemindSettingReceiver,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "BusRemindInstallViewController";
  static constexpr const char* kIntervalKey = "BUS_REMIND_INTERVAL";
  static constexpr const char* kTypeKey = kRemindType;
  static constexpr const char* kStationsKey = kRemindStations;
  static constexpr int kValueTag = 1111;
  static constexpr int kDefaultRefreshSeconds = 10;
  enum Row { Interval = 0, Type = 1, Stations = 2 };

  // The seconds the real-time arrivals wait between two vehicle polls: the
  // stored interval when it is one this page writes, else the default.
  static int refreshSeconds();

  BusRemindInstallViewController();
  ~BusRemindInstallViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  // Reads the stored values into the shown texts.
  void initData();

  void getSettingTimeInterval(int index) override;
  void getSettingRemindType(int index) override;
  void getSettingRemindStations(int index) override;

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::shared_ptr<platform::ui::TableView> table() const { return _tableView; }
  std::shared_ptr<PopInstallRemindListViewController> valueList() const { return installListVC; }
  // The value text a row shows (a key of the localisation tables).
  std::string shownValue(int row) const;

 private:
  // Stores a setting's value and shows its text.
  void choose(Row row, int index, const std::string& value);

  std::shared_ptr<platform::ui::TableView> _tableView;
  std::array<std::string, 3> _leftItemArr;
  std::array<std::vector<std::string>, 3> _popInstalListArr;
  std::shared_ptr<PopInstallRemindListViewController> installListVC;
  std::optional<std::string> _timeInterValStr;
  std::optional<std::string> _remindTypeStr;
  std::optional<std::string> _remindStationStr;
};
