#pragma once
// One bus stop: how many lines serve it and a card per line with a row per
// direction (the next bus and the direction's end stops). A tap on a row
// opens the line's real-time arrivals in that direction at this stop. The
// lines are asked for each time the screen is about to show, so coming back
// brings fresh arrivals; one request at a time. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/bus/BusValues.h"

namespace platform::ui {
class ScrollView;
class View;
}  // namespace platform::ui

class AccountRequest;
class WaitOverlay;

class BSDetailViewController : public BasicViewController {
 public:
  static constexpr const char* kClassName = "BSDetailViewController";
  static constexpr double kTwoWayCard = 130;
  static constexpr double kOneWayCard = 86;
  BSDetailViewController();
  ~BSDetailViewController() override;
  std::string className() const override { return kClassName; }

  // {stationName}.
  void setBusBaseMsgDic(const platform::base::Record& input);
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void searchAction();
  // Opens the line passing the stop in its direction, at the stop.
  void goToRealTimeVC(const bus::PassingLine& line);

  // ---- what tests read ----
  std::shared_ptr<platform::ui::ScrollView> cards() const { return _scrolleView; }
  // The lines of the last reply, one group (one or two entries) a line.
  const std::vector<std::vector<bus::PassingLine>>& passing() const { return passingBus; }
  std::string headerText() const;

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void initUI();
  void addToRightCell(const bus::PassingLine& line, bool right, double y);
  void addLineCell(double y);

  std::vector<std::vector<bus::PassingLine>> passingBus;
  // The stop shown.
  std::string stopName_;
  std::shared_ptr<platform::ui::ScrollView> _scrolleView;
  std::shared_ptr<platform::ui::View> header_;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
  std::shared_ptr<AccountRequest> request_;
};
