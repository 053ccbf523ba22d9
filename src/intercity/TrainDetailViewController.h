#pragma once
// One train's details: its stations, times and duration, and the tickets of
// its eleven seat classes as the server words them ("Other" always "--").
// Made anew for every touched train; shows a fixed copy of the record.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

class TrainDetailViewController : public BasicViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "TrainDetailViewController";
  static constexpr int kSeatRows = 11;

  TrainDetailViewController();
  std::string className() const override { return kClassName; }

  // A missing record is ignored.
  void getTrainDetail(const platform::base::Record& train);
  // What row r of the seat section shows: the seat's name key and the value.
  static const char* seatNameKey(int row);
  std::string seatValue(int row) const;

  void viewDidLoad() override;

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override { return section == 0 ? 1 : kSeatRows; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override {
    return ip.section == 0 ? 53 : 40;
  }
  double heightForHeaderInSection(platform::ui::TableView&, int section) override { return section == 0 ? 20 : 30; }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;

  platform::base::Record m_pTrainDetailDic = platform::base::Record::object();
  std::vector<std::string> m_pSeatMsgAry;
  std::shared_ptr<platform::ui::TableView> m_pTrainDetailTable;
};
