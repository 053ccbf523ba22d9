#pragma once
// The driving plans between the trip's two places under three options
// (Shortest: strategy "2", Cheapest "1", Fastest "0"), one list of plans per
// option, each stored under the option of the search that brought it. A plan
// folds open to its start, every numbered instruction, the arrival and its end. "Map" shows the
// open plan (else the first); "收藏路段" hands its points to the favourite-road
// picker; the parking button looks for car parks around the end. With no
// plan shown, Map and the favourite do nothing. A search still running when
// another screen comes over this one is asked again when it shows. The trip
// start page opens it by class name (ByCarDetailRole). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/map/PathPlanningOfMap.h"
#include "src/roles/ByCarDetailRole.h"

namespace platform::ui {
class Label;
}
class CommSelectOption;
class WaitOverlay;

class ByCarDetailViewController : public PathPlanningOfMap,
                                  public ByCarDetailRole,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = ByCarDetailRole::kClassName;
  static constexpr const char* kPlanNameFormat = "方案{}";

  ByCarDetailViewController();
  ~ByCarDetailViewController() override;
  std::string className() const override { return kClassName; }

  void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void searchTime();
  // An option tap with the option's index as text ("0" Shortest … "2" Fastest).
  void targetOptionEvent(const std::string& index);
  void gotomap();
  void getCollection();
  void pushToParkingViewController();

  // ---- what tests read ----
  int whichOpt = 1;
  std::optional<int> selectIndex;
  const platform::base::Record& m_pPlanningDataDic() const { return *plans_; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pByCarDetailTab; }
  std::shared_ptr<platform::ui::Label> n_pLocationLab;
  std::shared_ptr<platform::ui::TableView> m_pByCarDetailTab;
  // "12.3" for 12345 m: cut, not rounded, to 100 m.
  static std::string kilometres(const platform::base::Record& plan);

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void observePlans();
  void noticeReloadPlanList(const platform::base::Record* plans);
  void search(int option);
  // The plans of the chosen option (an empty array when none).
  const platform::base::Record& shownPlans() const;
  // The open plan, else plan 0 of the chosen option; null when there is none.
  const platform::base::Record* chosenPlan(int* index = nullptr) const;
  std::shared_ptr<platform::ui::TableViewCell> instructionCell(const platform::base::Record& plan, int row, double& h);

  std::unique_ptr<platform::base::Record> m_pStartNode;
  std::unique_ptr<platform::base::Record> m_pEndNode;
  std::unique_ptr<platform::base::Record> plans_;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  std::shared_ptr<CommSelectOption> m_pCommSelectOption;
  std::shared_ptr<platform::ui::ViewController> n_pCollectionRoadViewController;
  int searchingOpt_ = 1;
  // The screen was covered while its search ran: it searches again when it shows.
  bool searchInterrupted_ = false;
};
