#pragma once
// The set-up of one commute trip, "Go to work" (trip "A") or "Go home"
// ("B"): its workdays, the time to leave and the roads on the way, saved on
// the server with Submit. The daily schedule presents it in its own
// navigation controller after handing over the trip, the two places and the
// kept trip record.
//
// The roads on the way: unfolding the road section searches a transit route
// from home to office once (this page is a route-search screen without a
// map) and turns its first plan's points into road names; the user ticks the
// roads to keep. "更多" pushes the plan list from the trip's departure to its
// destination with the road-picking mark at 2; a plan's favourite-road picker
// hands its chosen roads back by NoticeSelectRoloadName, and they join the
// list ticked. The mark goes back to 0 when the picked roads arrive, when the
// page shows again, when it is dismissed and when it goes, so that no later
// picker takes its roads for a commute.
//
// The keyboard: the page's view moves up on will-show and goes back to the
// frame it had before on will-hide.
// Main thread only; notifications reach the page only while it is alive.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/CustommTimePicker.h"
#include "src/map/PathPlanningOfMap.h"
#include "src/roles/Notices.h"

class GetRoadNameFromMap;
class WaitOverlay;

class LocationSetViewController : public PathPlanningOfMap,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public timepickerdelegate {
 public:
  static constexpr const char* kClassName = "LocationSetViewController";
  static constexpr const char* kMoreText = "更多";
  static constexpr int kRoadSection = 3;
  static constexpr int kCheckTagBase = 200;

  LocationSetViewController();
  ~LocationSetViewController() override;
  std::string className() const override { return kClassName; }

  // ---- set by the opener, before the view loads ----
  // 0 "Go to work", 1 "Go home".
  void getSettingLocation(int trip) { m_iMarkSetting = trip; }
  // The place records by roadType ("A" home, "B" office).
  void getMyHomeOrCompany(const platform::base::Record& places);
  // The kept trip record, or null: its roads (ticked), its time and its days.
  void getDailyData(const platform::base::Record* trip);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void backToFatherView() override;

  // ---- actions ----
  void askRoadList();
  void pushToPlanningDetailPage();
  void pushToDateSettingPage();
  void upTimePicker();
  void getDailyDataSaveResult();
  // Ticks an unticked road and unticks a ticked one (index in the road list).
  void toggleRoad(size_t index);

  // ---- the time picker ----
  void getSureTime(const std::string& time) override;
  void noticeCtilClick() override;
  void updateTime(const std::string& time) override;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pSettingTableView; }
  const platform::base::Record& roads() const { return *m_pRoadNameAry; }
  const std::string& timeText() const { return m_pTimeStr; }
  const std::string& dateMask() const { return m_pDateStr; }
  // The workday text of section 1.
  const std::string& workdayText() const { return n_pSelect; }
  bool isRoadListUnfolded() const { return selectIndex.has_value(); }
  bool isWaiting() const;
  std::shared_ptr<CustommTimePicker> timePicker() const { return m_pCustommTimePicker; }
  // The departure and destination places handed to the plan list.
  const platform::base::Record& homePoi() const { return *m_pStartPoi; }
  const platform::base::Record& officePoi() const { return *m_pEndPoi; }

  // The workday text of a mask: "Every day" for seven days, else the short
  // names of the chosen days (localised) without separator.
  static std::string workdayTextOf(const std::string& mask);

  // ---- table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 4; }
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 0; }
  double heightForFooterInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForFooterInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void initNodeData();
  void SettingDateUI();
  void reload();
  void observe(const std::string& name,
               void (LocationSetViewController::*handler)(const platform::base::Notification&));
  void stopObserving(const std::string& name);
  void planListArrived(const platform::base::Notification& n);
  void roadListArrived(const platform::base::Notification& n);
  void pickedRoadsArrived(const platform::base::Notification& n);
  void dateChanged(const platform::base::Notification& n);
  void keyboardWillShow(const platform::base::Notification& n);
  void keyboardWillHide(const platform::base::Notification& n);
  // The ticked roads' names joined by ",".
  std::string tickedRoadNames() const;
  std::optional<size_t> roadNamed(const std::string& name) const;
  std::string departureKey() const;
  std::string destinationKey() const;

  int m_iMarkSetting = 999;
  std::string m_pTimeStr = "08:00";
  std::string m_pDateStr = "1111111";
  std::unique_ptr<platform::base::Record> m_pHomeCompanyDic;
  std::shared_ptr<CustommTimePicker> m_pCustommTimePicker;
  int m_iMarkAskLonLag = 0;
  std::shared_ptr<platform::ui::TableView> m_pSettingTableView;
  std::string n_pSelect;
  std::unique_ptr<platform::base::Record> m_pRoadNameAry;
  std::unique_ptr<platform::base::Record> m_pStartPoi;
  std::unique_ptr<platform::base::Record> m_pEndPoi;
  std::shared_ptr<GetRoadNameFromMap> m_pGetRoadNameFromMap;
  std::optional<platform::ui::IndexPath> selectIndex;
  std::unique_ptr<WaitOverlay> m_pProgresHUD;
  // The view's frame before the keyboard moved it.
  std::optional<platform::base::Rect> frameBeforeKeyboard_;
  std::shared_ptr<int> observerOwner_;
};
