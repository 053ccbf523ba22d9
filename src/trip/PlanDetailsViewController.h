#pragma once
// "Plan in Details": one transit plan, handed over by the plan list, as a
// timeline: a summary, Start, the walking and bus legs in turn, End.
//  - A bus leg opens in place to list its intermediate stops (one open at a
//    time); its line name opens the line's real-time arrivals.
//  - A walking leg opens the walking-leg map, with the leg's public-bicycle
//    alternative when the city service found one.
//  - "Map" shows the whole plan; "收藏路段" hands the plan's points to the
//    favourite-road picker (in the commute set-up's mode it picks roads for
//    the commute, and this screen then goes back to the set-up).
//
// Bicycle alternatives: on load one query per walking leg ("0", "2", …),
// all at once. A reply is kept apart from the plan, under the leg key that
// was sent, and only when it names that key and gives four numeric points;
// anything else is ignored. Legs alternate walk/bus; a leg of the other kind
// than its row shows its text uncut, with no button or stops. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/roles/Notices.h"
#include "src/trip/TripValues.h"

class PlanDetailsViewController : public BasicViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "PlanDetailsViewController";
  static constexpr const char* kBicycleHint = "附近有自行车点,您可以点击自行车导航进行查看";
  static constexpr const char* kBicycleTitle = "自行车导航";
  static constexpr const char* kWalkTitle = "步行导航";
  static constexpr const char* kOneStopText = "您只需乘坐一站";
  // The row of a change between two rides at one stop (localised).
  static constexpr const char* kSameStopKey = "Change at the same stop";
  // Tags of a row's parts.
  static constexpr int kSummaryTag = 999888;
  static constexpr int kTextTag = 1111;
  static constexpr int kIconTag = 2222;
  static constexpr int kHintTag = 5454;
  static constexpr int kNaviButtonTag = 8989;
  static constexpr int kArrivalTag = 7878;
  static constexpr int kGetOffTag = 2345;
  static constexpr int kGetOffIconTag = 6969;
  static constexpr int kLineButtonBase = 7979;
  static constexpr int kNameTag = 777;

  PlanDetailsViewController();
  ~PlanDetailsViewController() override;
  std::string className() const override { return kClassName; }

  // The plan list's hand-off and the plan's index in that list.
  void getPlanningData(const platform::base::Record& plan, int option);
  // What the favourite-road picker is told to do with the ticked roads.
  void setRoadPickingMode(int mode) { roadPickingMode_ = mode; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void initList();
  // One bicycle query per walking leg.
  void routePlan();
  void askBicycleLine(unsigned long leg);
  // The answer to the bicycle query of a leg (the key it was sent with).
  void takeBicycleReply(const std::string& legKey, const platform::base::Record& reply,
                        const platform::net::Error& error);
  void askMapBusLineData(int row);
  void pushToBusDetailsPage(int buttonTag);
  void walkMap(const platform::base::Record& search);
  void gotomap();
  void getCollection();
  void noticeRemoveBackRootPage();

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return resultTable; }
  int totalRows() const { return totalRows_; }
  const platform::base::Record& plan() const { return *m_pLocationDataDic; }
  // The bicycle alternative of a walking leg, or null.
  const platform::base::Record* bicycleOf(const std::string& legKey) const;
  std::optional<int> selectIndex;
  // The cell of a row as the table builds it, with its height.
  std::shared_ptr<platform::ui::TableViewCell> buildCell(const platform::ui::IndexPath& indexPath);

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override { return section == 0 ? 0.0 : 1.0; }
  double heightForFooterInSection(platform::ui::TableView&, int section) override { return section == 1 ? 0.1 : 18.0; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::shared_ptr<platform::ui::TableView> resultTable;

 private:
  std::string legText(int legKey) const;
  // What a walking row shows, and whether it is a walk the map can draw.
  struct WalkRow {
    std::string text;
    bool sameStop = false;  // a change between two rides at one stop: no walk at all
    bool walkable = false;  // a walking segment of some length, for the walking map
  };
  WalkRow walkRow(int row) const;
  void layoutSummary(platform::ui::TableViewCell& cell, double& h);
  void layoutEnd(platform::ui::TableViewCell& cell, bool start, double& h);
  void layoutWalk(platform::ui::TableViewCell& cell, int row, const WalkRow& walk, bool plain, double& h);
  void layoutBus(platform::ui::TableViewCell& cell, int row, const trip::BusLeg& leg, double& h);

  std::unique_ptr<platform::base::Record> m_pLocationDataDic;
  trip::TransitPlan plan_;
  // The stops of the open bus leg.
  std::vector<std::string> openStations_;
  std::map<std::string, platform::base::Record> bicycleLegs_;
  std::shared_ptr<platform::ui::ViewController> n_pCollectionRoadViewController;
  int m_iMarkSelect = 0;
  int totalRows_ = 2;
  int roadPickingMode_ = 0;
};
