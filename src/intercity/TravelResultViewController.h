#pragma once
// The intercity results: today's trains, flights and coaches between the two
// cities of a trip, one tab each. The trip planner hands it the two city
// names (TravelResultTarget); each name is cut before its first "市" and
// turned into the railway or airport code through the city tables. A tab is
// asked when it is shown with nothing in it, so a tab that failed or found
// nothing asks again. Only this screen's own request is cancelled by a tab
// switch: another screen's request goes on. The map of the base stays hidden.
// Main thread only; replies do nothing once the screen has gone.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/map/BaseMapViewController.h"
#include "src/roles/TravelResultTarget.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class Label;
}
class AccountRequest;
class CustommButton;
class WaitOverlay;

// One train (interface file "TrainRusultCell").
class TrainRusultCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "TrainRusultCell";
  TrainRusultCell();
  std::string className() const override { return "TrainRusultCell"; }
  std::shared_ptr<platform::ui::Label> trainNoLab, stPlaceLab, stTimeLab, edPlaceLab, edTimeLab, duraLab;
  // "历时" before the duration, so that it does not read as a time of day.
  std::shared_ptr<platform::ui::Label> duraCaptionLab;
};

// One flight (interface file "PlaneRusultCell").
class PlaneRusultCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "PlaneRusultCell";
  PlaneRusultCell();
  std::string className() const override { return "PlaneRusultCell"; }
  std::shared_ptr<platform::ui::Label> fightIdLab, startTimeLab, startPlaceLab, endTimeLab, endPlace;
};

// One coach (interface file "BusRusultCell").
class BusRusultCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "BusRusultCell";
  BusRusultCell();
  std::string className() const override { return "BusRusultCell"; }
  std::shared_ptr<platform::ui::Label> startTimeLab, startStationLab, endStationLab, busTypeLab, busNoLab,
      ticketPriceLab;
  // Which of the two stations, one above the other, is the first and which the last.
  std::shared_ptr<platform::ui::Label> fromCaptionLab, toCaptionLab;
};

class TravelResultViewController : public BaseMapViewController,
                                   public TravelResultTarget,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = TravelResultTarget::kClassName;
  static constexpr const char* kNotFoundText = "未找到该城市信息";
  enum Tab { kTrains = 0, kFlights = 1, kCoaches = 2 };
  static constexpr int kFirstTabTag = 300;

  TravelResultViewController();
  ~TravelResultViewController() override;
  std::string className() const override { return kClassName; }

  void setStartCity(const std::string& city) override { startCity = city; }
  void setEndCity(const std::string& city) override { endCity = city; }
  // The text before the first "市" (the whole name without one); a missing name stays as it is.
  static std::string cutCityName(const std::string& name);

  void viewDidLoad() override;
  // This screen's request is on its way (the wait overlay shows).
  bool isWaiting() const;

  void initNav();
  void selectMethod();
  void initWaitting();
  void initList();
  // The current tab's codes (trains, flights) and its request, or the alert.
  void readCityData();
  void requestTrainDataWith(const std::string& fromCode, const std::string& toCode);
  void requestPlaneDataWith(const std::string& fromCode, const std::string& toCode);
  void requestDistanceBus();
  void clickEvent(CustommButton& button);
  void slideNavTabBarBg(const CustommButton& button);

  // The records of a tab.
  const platform::base::Record& records(int tab) const;

  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForFooterInSection(platform::ui::TableView&, int) override { return 10; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::string startCity, endCity;
  int m_iLineMark = kTrains;
  platform::base::Record tDataArray = platform::base::Record::array();
  platform::base::Record pDataArray = platform::base::Record::array();
  platform::base::Record bDataArray = platform::base::Record::array();
  std::shared_ptr<platform::ui::View> btnBgView;
  std::shared_ptr<platform::ui::Label> m_pLineLab;
  std::shared_ptr<platform::ui::TableView> m_pListMethodTable;

 private:
  platform::base::Record& mutableRecords(int tab);
  // Shows the overlay, empties the tab and posts; the reply fills that tab.
  void send(int tab, const platform::base::Record& parameters, const std::optional<std::string>& method);
  void takeReply(int tab, long serial, const platform::base::Record& reply, const platform::net::Error& error);

  std::unique_ptr<WaitOverlay> waitOverlay_;
  std::shared_ptr<AccountRequest> request_;
  long serial_ = 0;  // the latest request's; an earlier one's late callback leaves the overlay alone
};
