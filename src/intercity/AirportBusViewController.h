#pragma once
// The airport coaches, the flight home's third tab: the coach lines to the
// airport, loaded once when the tab is first shown; a line opens its details
// (first and last stop, fare, times, stops on the way, notes) over the whole
// frame. Main thread only; a reply does nothing once the screen has gone, and
// a request cancelled by leaving shows nothing.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/IntercityValues.h"

class WaitOverlay;

class AirportBusViewController : public BasicViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "AirportBusViewController";
  static constexpr const char* kPageName = "机场大巴";

  AirportBusViewController();
  ~AirportBusViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool isWaiting() const;
  void getAirportCoachData();
  void backHome();

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return int(n_pCoachArray.size()); }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  platform::base::Record n_pCoachArray = platform::base::Record::array();
  std::shared_ptr<platform::ui::TableView> m_pMainButTable;
  FlightHomeRef delegate;

 private:
  std::unique_ptr<WaitOverlay> waitOverlay_;
};

class BusDetailsViewController : public BasicViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "BusDetailsViewController";
  static constexpr int kRows = 6;

  // Where a row's value goes and how tall the row is, for a screen width.
  struct RowLayout {
    platform::base::Rect value;
    double height = 0;
  };
  static RowLayout layoutFor(const std::string& value, double screenWidth);

  BusDetailsViewController();
  std::string className() const override { return kClassName; }

  void setN_pDetailDict(const platform::base::Record& line) { n_pDetailDict = line; }
  // The value row r shows.
  std::string valueOf(int row) const;
  void viewDidLoad() override;
  void backToFatherView() override;

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return kRows; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;

  platform::base::Record n_pDetailDict = platform::base::Record::object();
  std::vector<std::string> dataArr, imageArr;
  std::shared_ptr<platform::ui::TableView> m_pDetailTable;
};
