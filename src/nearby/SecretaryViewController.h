#pragma once
// The travel secretary: a greeting by login name, today's advice with a
// weather icon, the city's traffic with an icon for the advised way to
// travel, and the section of favourite roads. The advice comes from
// Hesha_Weather_Uqery; the section lists the logged-in user's favourite
// roads (Hesha_Road_Query) each with what the road is like now, and says
// that there is nothing to tell while there is no such road. Both are asked
// each time the screen is about to show (the instance kept for push messages
// too); a failed or refused answer keeps what the screen shows, and a logout
// empties the section. Main thread only; replies hold the screen weakly.
#include <memory>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/nearby/NearbyValues.h"

namespace platform::net {
struct Error;
}

class SecretaryViewController : public BasicViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "SecretaryViewController";
  static constexpr const char* kPageName = "出行小秘书";
  static constexpr double kRoadsRowHeight = 60;
  static constexpr double kRoadLineHeight = 22;
  // The favourite roads asked at once (the first page of the list).
  static constexpr int kRoadsAsked = 50;

  explicit SecretaryViewController(std::string interfaceFile = kClassName);
  ~SecretaryViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void getWeatherData();
  void getFavouriteRoads();

  // ---- the table ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath& path) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& path) override;
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 0; }

  // ---- the rules, for the cells and the tests ----
  // The weather icon: an exact match of one of five conditions, else the sun.
  static std::string weatherImage(const nearby::Weather& weather);
  // The travel icon: bus, walk or taxi, else the bicycle.
  static std::string trafficImage(const nearby::Weather& weather);
  // "Dear " and the login name, "用户" without one.
  static std::string greeting();
  // One favourite road's line: its name and what its state letter (A to E) says of it.
  static std::string roadLine(const FavoriteRoad& road);

  // Where the advice row puts its texts, and its height.
  struct AdviceLayout {
    platform::base::Rect warn, warnIcon, traffic, trafficIcon;
    double height = 0;
  };
  static AdviceLayout adviceLayout(const nearby::Weather& weather, double screenWidth);

  // Nothing until a weather reply was answered.
  const std::optional<nearby::Weather>& weather() const { return weather_; }
  const std::shared_ptr<platform::ui::TableView>& table() const { return m_pSecretaryTable; }

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void handleRoadsReply(const platform::base::Record& reply, const platform::net::Error& error);
  std::shared_ptr<platform::ui::TableViewCell> adviceCell();
  std::shared_ptr<platform::ui::TableViewCell> roadsCell();

  std::optional<nearby::Weather> weather_;
  std::vector<FavoriteRoad> roads_;  // the rows of the last road list answered
  std::shared_ptr<platform::ui::TableView> m_pSecretaryTable;
};
