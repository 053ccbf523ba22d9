#pragma once
// An airport's arrivals and departures today, the flight home's second tab.
// A top row holds today's date, the count, the two direction buttons and
// the city button; each flight is a compact row that opens in place into a
// detail block, one at a time. Every return to the tab with a city picked
// asks again; a return from the picker without a pick keeps the city.
// Every reply empties the list first. Main thread only.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/index_path.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/intercity/AirQueryRootViewController.h"
#include "src/intercity/IntercityValues.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui
class CityListViewController;
class WaitOverlay;

class AirQueryFirstCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "AirQueryFirstCell";
  AirQueryFirstCell();
  std::string className() const override { return "AirQueryFirstCell"; }
  std::shared_ptr<platform::ui::Label> n_pMsgLab, _AirportTotalNum, n_pStartLab;
  std::shared_ptr<platform::ui::Button> n_pInportBtn, n_pOutBtn, n_pStartBtn;
  bool wired = false;  // its buttons send their actions
};

class AirQuerySectionCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "AirQuerySectionCell";
  AirQuerySectionCell();
  std::string className() const override { return "AirQuerySectionCell"; }
  std::shared_ptr<platform::ui::Label> n_pNumberLab, n_pNameLab;
};

class AirQueryViewController : public BasicViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "AirQueryViewController";
  static constexpr const char* kPageName = "航班动态";
  static constexpr int kArrivals = 201;
  static constexpr int kDepartures = 202;
  enum Tag {
    kFlightNoTag = 999999,
    kAirlineTag = 22222,
    kCityTag = 6666,
    kScheduledTag = 7777,
    kChangedTag = 8888,
    kNoteTag = 9999,
    kReasonTag = 888,
    kStopTag = 999,
    kStatusTag = 777
  };

  AirQueryViewController();
  ~AirQueryViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool isWaiting() const;

  void getInAndOutFilterCityData(const std::string& direction, const std::string& city);
  void selectEvent(platform::ui::Button& tapped);
  void getInAndOutCityList();
  // Today's year, month and day in the device's zone, as decimal texts
  // (Gregorian, ASCII digits, whatever the device's locale).
  static std::vector<std::string> getSystemTime();
  void backHome();
  // The open block's lines, in order from the top (tags 6666 … 777).
  std::vector<std::string> detailLines(int row) const;

  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1 + int(m_pInAndOutboundsAry.size()); }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  int m_pMark = kArrivals;
  std::vector<std::string> n_pSelectCityArr;
  std::vector<intercity::Flight> m_pInAndOutboundsAry;
  std::optional<platform::ui::IndexPath> selectIndex;
  std::shared_ptr<CityListViewController> n_pCityListViewController;
  std::shared_ptr<platform::ui::TableView> m_pAirQueryTable;
  FlightHomeRef delegate;

 private:
  void ask();
  std::shared_ptr<platform::ui::TableViewCell> firstCell(platform::ui::TableView& table);

  std::unique_ptr<WaitOverlay> waitOverlay_;
};
