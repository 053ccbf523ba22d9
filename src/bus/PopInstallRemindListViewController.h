#pragma once
// The values of one reminder setting, laid over the whole window by the
// reminder settings page, the one chosen now ticked. A tap on a value hands
// its index to the page (the setting is the one the list was titled with)
// and closes the list; a touch on the dimmed area around it closes it
// without a choice. The page makes the list once and fills it before each
// showing. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// What the list tells the settings page: the chosen value's index.
class RemindSettingReceiver {
 public:
  virtual ~RemindSettingReceiver() = default;
  virtual void getSettingTimeInterval(int index) = 0;
  virtual void getSettingRemindType(int index) = 0;
  virtual void getSettingRemindStations(int index) = 0;
};

class PopInstallRemindListViewController : public platform::ui::ViewController,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "PopInstallRemindListViewController";
  // The titles that say which setting a choice goes to.
  static constexpr const char* kIntervalTitle = "刷新时间";
  static constexpr const char* kTypeTitle = "提醒方式";
  static constexpr const char* kStationsTitle = "到站提醒";
  static constexpr double kHeaderHeight = 50;
  static constexpr double kRowHeight = 55;

  PopInstallRemindListViewController();
  std::string className() const override { return kClassName; }

  // The value texts, the setting's title and the index of the value chosen
  // now, whose row shows a tick (none when out of the list); reloads the list.
  void initWithListArray(const std::vector<std::string>& items, const std::string& title, int chosen = -1);
  void setRemindDelegate(std::weak_ptr<RemindSettingReceiver> receiver) { remindDelegate = std::move(receiver); }
  // Hands the index to the setting the title names, then closes.
  void selectOption(int index);
  // Takes the list off the window.
  void close();

  void viewDidLoad() override;
  void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return kHeaderHeight; }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::shared_ptr<platform::ui::TableView> table() const { return _tableView; }
  const std::string& listTitle() const { return _listTitle; }
  const std::vector<std::string>& items() const { return _itemArr; }

 private:
  std::shared_ptr<platform::ui::TableView> _tableView;
  std::vector<std::string> _itemArr;
  std::string _listTitle;
  int chosen_ = -1;
  std::weak_ptr<RemindSettingReceiver> remindDelegate;
};
