#pragma once
// The flight list: the route, the number of flights and one block per
// flight, with the day strip along the bottom to ask for another day. The
// route's codes are the first request's (the form's), so a day change never
// sends a missing one, whatever the replies list. Main thread only; replies
// do nothing once the list has gone.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/intercity/DayListViewController.h"
#include "src/intercity/IntercityValues.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class Label;
}

// The list's first row (interface file "AirSearcSectonCell"): the route in
// its text label and the count in _airCount.
class AirSearcSectonCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "AirSearcSectonCell";
  AirSearcSectonCell();
  std::string className() const override { return "AirSearcSectonCell"; }
  std::shared_ptr<platform::ui::Label> _airCount;
};

class AirSearcListViewController : public DayListViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "AirSearcListViewController";
  enum Tag {
    kFlightNoTag = 1111,
    kStartTimeTag = 2222,
    kEndTimeTag = 3333,
    kStartPlaceTag = 4444,
    kEndPlaceTag = 5555
  };

  AirSearcListViewController();
  std::string className() const override { return kClassName; }

  // The reply of the form's search and the form's two cities [name, code, ...].
  void getAirListData(const platform::base::Record& reply, const std::vector<std::string>& from,
                      const std::vector<std::string>& to);
  void viewDidLoad() override;
  void searchDay(const std::string& date) override;
  void backToFatherView() override;
  int flightCount() const;
  // The header row's texts: the route and the count.
  std::string routeText() const;
  std::string countText() const;

  int numberOfSectionsInTableView(platform::ui::TableView&) override { return 1 + flightCount(); }
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override {
    return ip.section == 0 ? 54 : 87;
  }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 5; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;

  std::vector<intercity::Flight> flights_;
  // The route as the search form gave it: places shown, cities' codes asked for.
  struct Route {
    std::string startPlace, endPlace, departCity, arriveCity;
  } route_;
  std::shared_ptr<platform::ui::TableView> m_pAirSearchListTable;

 private:
  void showDay(const platform::base::Record& reply, const platform::net::Error& error);
};
