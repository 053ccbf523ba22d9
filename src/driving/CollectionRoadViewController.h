#pragma once
// The favourite-road picker: a pop-up list of the roads along a planned
// route, laid over the window by the route's screen (never pushed). Its own
// collector (GetRoadNameFromMap) reverse-geocodes the route's points one
// after another; the user ticks any number of the roads it finds. Saving
// either hands the ticked roads back to the commute set-up (two
// notifications, no request) or saves them as the user's favourite roads on
// the server (Hesha_Road_Add, road type "D"); the picker then closes only when
// the server says `success`.
//
// The list comes only from the picker's own collector: the collector's
// notification reaches every observer, and another screen's run must not
// replace these rows. Each new route clears the ticks. Replies hold the
// picker weakly. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/map/PathPlanningOfMap.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/Notices.h"

namespace platform::ui {
class Button;
}
class GetRoadNameFromMap;
class WaitOverlay;

class CollectionRoadViewController : public PathPlanningOfMap,
                                     public CollectionRoadTarget,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = CollectionRoadTarget::kClassName;
  static constexpr const char* kNoChoiceText = "Please select which road to save as favourite.";
  static constexpr double kRowHeight = 59;
  static constexpr int kCheckTagBase = 200;

  // Loads its own interface file; the collector is made with it (the
  // process-wide geographic service unless one is given).
  explicit CollectionRoadViewController(std::shared_ptr<GetRoadNameFromMap> collector = nullptr);
  ~CollectionRoadViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  // Starts a collection along the points; the ticks of an earlier route go.
  void getRoadLonLat(const platform::base::Record& points, int mode) override;
  // The save button.
  void collectionData();
  // Takes the picker's view off the window.
  void cancelCollection();
  // A row tapped or its check button: ticked ↔ not ticked.
  void toggleRow(int row);

  // A touch on the backdrop itself (not the panel, the table or a control) closes the picker.
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // ---- what tests read ----
  const std::shared_ptr<platform::ui::TableView>& table() const { return m_pCollectionRoadTab; }
  const std::vector<platform::base::Record>& roads() const { return m_pRoadNameAry; }
  bool isChosen(int row) const;
  const std::shared_ptr<GetRoadNameFromMap>& collector() const { return m_pGetRoadNameFromMap; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void namesArrived(const platform::base::Record& roads);
  std::vector<platform::base::Record> chosenRoads() const;
  void saveFavourites(const std::vector<platform::base::Record>& roads);
  void handleSaveReply(const platform::base::Record& reply, const platform::net::Error& error);
  void showChosen(platform::ui::TableViewCell& cell, int row) const;

  std::vector<platform::base::Record> m_pRoadNameAry;
  std::map<std::string, std::string> m_pSeleceRoadDic;  // row as text -> row as text
  std::shared_ptr<GetRoadNameFromMap> m_pGetRoadNameFromMap;
  std::shared_ptr<platform::ui::TableView> m_pCollectionRoadTab;
  std::shared_ptr<platform::ui::View> m_pWhiteBackView;
  std::shared_ptr<platform::ui::View> m_pLoadView;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  int mode_ = CollectionRoadTarget::kSaveFavourites;
};
