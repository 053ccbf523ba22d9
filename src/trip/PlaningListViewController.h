#pragma once
// "Choose a Plan": the public-transport plans between two places under three
// strategies (Quickest "0", Less Walk "3", Fewer Changes "2"), one plan
// record per strategy. A record is stored under the strategy of the search
// that brought it, whatever tab is chosen when it comes; once Less Walk and
// Fewer Changes are both stored, a tab switch only shows what is kept. A
// plan opens its details. The trip start page, the bus transfer form and
// the commute set-up open it by class name (PlanListRole). Main thread only.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/map/PathPlanningOfMap.h"
#include "src/roles/PlanListRole.h"

namespace platform::ui {
class Label;
}
class CommSelectOption;
class WaitOverlay;

class PlaningListViewController : public PathPlanningOfMap,
                                  public PlanListRole,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "PlaningListViewController";
  static constexpr int kTitleTag = 1111;
  static constexpr int kDetailTag = 2222;
  // Under the detail of a plan whose buses run only from a later time.
  static constexpr int kLaterTag = 3333;

  PlaningListViewController();
  ~PlaningListViewController() override;
  std::string className() const override { return kClassName; }

  void setPlaces(const platform::base::Record& startPoi, const platform::base::Record& endPoi) override;
  void setRoadPickingMode(int mode) override { roadPickingMode_ = mode; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void selectMethod();
  void initList();
  // The first search: Quickest.
  void searchTime();
  // A tab tap with the tab's index as text.
  void targetOptionEvent(const std::string& index);
  // What the details of plan i of the chosen tab are handed.
  platform::base::Record handOff(int plan) const;
  void pushToDeatilsPage(const platform::base::Record& plan, int row);

  // The store key of a tab: "time", "walk", "trans".
  static const char* storeKey(int tab);
  static const char* strategyOf(int tab);

  int m_iLineMark = 0;
  const platform::base::Record& planStore() const { return *m_pPlaningDataDic; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pListMethodTable; }
  std::shared_ptr<platform::ui::Label> n_pLocationLab;

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 1.0; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void observePlans();
  void noticeReloadPlanList(const platform::base::Record* record);
  void search(int tab);
  // The chosen tab's record, or null.
  const platform::base::Record* shownRecord() const;
  double layoutRow(platform::ui::TableViewCell* cell, int plan) const;

  std::unique_ptr<platform::base::Record> m_pStartPoi;
  std::unique_ptr<platform::base::Record> m_pEndPoi;
  std::unique_ptr<platform::base::Record> m_pPlaningDataDic;
  std::unique_ptr<WaitOverlay> m_pProgresHUD;
  std::shared_ptr<CommSelectOption> m_pCommSelectOption;
  std::shared_ptr<platform::ui::TableView> m_pListMethodTable;
  // The tab whose search is in flight: its answer is stored under that tab.
  int searchingTab_ = 0;
  int roadPickingMode_ = 0;
};
