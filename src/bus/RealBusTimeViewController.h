#pragma once
// The real-time arrivals of one bus line in one direction: the line's stops
// in order, one row per stop, marked where a vehicle stands at a stop or
// approaches it. Opened by the line search (with the line's id), the stop
// details and the home favourites strip (for a favourite stop, which the
// screen scrolls to and expands), each setting BusBaseMsgDic first.
//
// Requests: one line details request at a time (a new one cancels the one
// in flight), asked again when the page appears without stops; the vehicle
// poll repeats after each reply that lists vehicles, by the refresh interval
// of the reminder settings (10 s unless chosen otherwise), at most one poll
// pending, and ends with a failure, a reply without vehicles, a due poll
// with no line record, or the screen leaving (a reply that comes after that
// does nothing). "返程" switches direction: the details of the new direction
// and one vehicle request that never schedules a poll; arrivals asked about
// the direction shown before are dropped.
//
// A tap on a stop expands its row: two arrivals (asked again with each
// poll), the favourite button (the user's own favourites of the line, added
// and removed on the server) and the number button that sets or clears the
// get-off reminder. The reminder is five BUSREMIND_OFF_ keys in the
// key-value table, read by the app frame's location alarm; the alarm's
// "busOff_Reminded" redraws the rows. Setting it needs location; clearing
// it does not. Main thread only; replies do nothing once the screen has gone.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/bus/BusValues.h"
#include "src/roles/BusLineRole.h"
#include "src/roles/Notices.h"

namespace platform::ui {
class ActivityIndicator;
class Button;
class Label;
}  // namespace platform::ui

class AccountRequest;
class BusRealCell;
class BusRealSecondCell;
class CustommButton;
class WaitOverlay;

class RealBusTimeViewController : public BasicViewController,
                                  public BusLineRole,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "RealBusTimeViewController";
  static constexpr int kFigureTagBase = 6999;
  static constexpr int kFavouriteTagBase = 5444;
  static constexpr int kRemindTag = 7777;
  static constexpr int kMapTag = 7778;
  static constexpr int kServiceTag = 7779;
  static constexpr const char* kFromStopDetails = "BSDetailViewController";
  static constexpr const char* kFromStrip = "CollectionViewController";
  static constexpr const char* kLocationOffText = "您的定位服务已关闭，请在设置-隐私-定位服务中开启";
  static constexpr const char* kHintText = "点击序号设置/取消下车提醒。";
  // Asked before a new get-off reminder replaces the one set (on any line):
  // the one set, then the new one, each "<line> <stop>".
  static constexpr const char* kReplaceGetOffText = "A get-off alert is set for %@. Replace it with %@?";
  static constexpr const char* kEarlierGetOffText = "the stop set earlier";
  static constexpr int kReplaceGetOffTag = 7780;

  RealBusTimeViewController();
  ~RealBusTimeViewController() override;
  std::string className() const override { return kClassName; }

  // ---- opening ----

  // {busLineName, busLineId (from the line search only)}.
  void setBusBaseMsgDic(const platform::base::Record& input) override;
  // A favourite stop {flag, strank, busStaName, …} and the opener's name
  // (kFromStopDetails or kFromStrip): the screen opens in the favourite's
  // direction and expands its stop once the line has come.
  void initWithFavStationData(const platform::base::Record& favourite, const std::string& fromVC);
  void initWithFavStationData(const bus::StopFavourite& favourite, const std::string& fromVC);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- line and vehicles ----

  // The line details request for a direction (the first argument is unused).
  void testSearch(int direction);
  void reloadStartEndInfo();
  void showRealTime();
  void searchRealTimeData();
  void refreashRealTime();
  void realTimeRefreshUI();
  void refreshDirection(const std::vector<bus::Vehicle>& vehicles);
  void toggleDirect();
  void bottomBtnClick(int tag);
  void pushNoticeBack();

  // ---- stops: arrivals, favourites, the reminder ----

  void getStationDuras(int row);
  void queryFavBusList();
  void favBtnClick(CustommButton& button);
  void getOffBus(CustommButton& button);
  void isHasRemindStation();
  void deleteOffbusJsonData();

  // ---- the stop advert: nothing in the app calls these ----

  // A row number, as a number or a text: the advert of its stop is counted
  // and its page opened. Rows past the list and stops without an advert do nothing.
  void tapTurnAction(const platform::base::Record& row);
  // Counts one response to the advert on the server (dispatch
  // updateAdvRespCnt of AdvService); the reply is not read.
  static void reportAdvCnt(const std::string& advertId);
  // Opens the page in the web page screen on the main navigation controller.
  static void pushToEventsDetailsPage(const std::string& address);

  // ---- table ----

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // ---- what tests and the app read ----

  std::shared_ptr<platform::ui::TableView> table() const { return resultTable; }
  int direction() const { return directFlag; }
  // The line shown, once its details have come.
  const std::optional<bus::Line>& line() const { return line_; }
  const std::vector<bus::StopFavourite>& favourites() const { return favourites_; }
  std::optional<int> expandedRow() const { return selectIndex; }
  bool pollPending() const { return pollTimer_ && pollTimer_->isValid(); }
  bool hasReminder() const { return hasRemind; }
  // Vehicle marks are drawn on the collapsed rows.
  bool showsVehicles() const { return !noRealTimeData && (!showArrvArray.empty() || !showGoingArray.empty()); }
  // The stop numbers with a vehicle at them or on the way to them.
  std::vector<std::string> vehicleStops() const {
    std::vector<std::string> stops = showArrvArray;
    stops.insert(stops.end(), showGoingArray.begin(), showGoingArray.end());
    return stops;
  }
  // The arrivals of the expanded row (at least two once its reply has come).
  const std::vector<bus::Arrival>& arrivals() const { return arrivals_; }

 private:
  void handleDetails(int direction, const platform::base::Record& reply, const platform::net::Error& error);
  void handlePoll(const platform::base::Record& reply, const platform::net::Error& error);
  void handleSwitchVehicles(const platform::base::Record& reply, const platform::net::Error& error);
  void handleDuras(int row, const platform::base::Record& reply, const platform::net::Error& error);
  platform::base::Record arrivalParameters(const bus::Stop& stop) const;
  // The reply's arrivals, padded to two.
  void takeArrivals(const platform::base::Record& reply);
  // Asks the opened stop's arrivals again; the texts shown stay until they come.
  void refreshArrivals();
  // Splits vehicle entries into direction1 and direction2; false when the reply lists none.
  bool splitVehicles(const platform::base::Record& reply);
  void cancelPoll();
  void toast(const std::string& key);
  void fillCollapsed(BusRealCell& cell, int row);
  void fillExpanded(BusRealSecondCell& cell, int row);
  bool isFavourite(const bus::Stop& stop) const;
  // The stop of a row, or null past the list.
  const bus::Stop* stopAt(int row) const;
  int stopCount() const;
  void addFavourite(CustommButton& button, int row);
  void removeFavourite(CustommButton& button, int row);
  void showHintIfDue();
  // The get-off reminder as it is stored (name: "<line> <stop>", for the rider).
  struct GetOffStop {
    std::string number, direction, lineId, latitude, longitude, name;
  };
  void setGetOffStop(const GetOffStop& stop);
  // The stored reminder's name; nothing when none is set.
  static std::optional<std::string> storedGetOffName();
  std::weak_ptr<RealBusTimeViewController> weakSelf();

  // Interface file.
  std::shared_ptr<platform::ui::TableView> resultTable;
  std::shared_ptr<platform::ui::Label> n_pRoadLab;
  std::shared_ptr<platform::ui::Label> m_pStartLab;
  std::shared_ptr<platform::ui::Button> switDirect;
  std::shared_ptr<platform::ui::Label> m_pEndLab;
  std::shared_ptr<platform::ui::Label> m_pTimeLab;
  std::shared_ptr<platform::ui::Button> refreshBtn;

  std::shared_ptr<platform::ui::ActivityIndicator> actIndicator;
  std::optional<bus::Line> line_;
  std::vector<bus::Vehicle> direction1;
  std::vector<bus::Vehicle> direction2;
  // The expanded stop's arrivals: none until its reply has come.
  std::vector<bus::Arrival> arrivals_;
  std::vector<bus::StopFavourite> favourites_;
  // The favourite the screen was opened at.
  bus::StopFavourite openedAt_;
  // The line the opener named.
  std::string lineName_;
  std::string lineId_;
  std::vector<std::string> showArrvArray;
  std::vector<std::string> showGoingArray;
  bool fromOtherVC = false;
  bool stationDetailFlag = false;
  bool hasRemind = false;
  std::string goOffStrank;
  int directFlag = 1;
  std::optional<int> selectIndex;
  bool firstTime = true;
  bool noRealTimeData = true;
  int m_iMarkPushMap = 0;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;

  // Between viewDidAppear and viewWillDisappear: poll replies count only then.
  bool polling_ = false;
  platform::base::TimerRef pollTimer_;
  std::shared_ptr<AccountRequest> detailsRequest_;
  // The latest arrival request (a tap, a refresh) wins over earlier ones;
  // a turn of direction drops them all.
  int durasTicket_ = 0;
};
