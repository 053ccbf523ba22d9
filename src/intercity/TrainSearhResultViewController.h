#pragma once
// The train list: the trains between two stations on one day under a summary
// row, with the day strip along the bottom to ask for another day. The train
// enquiry hands it the day offset and the server's reply before the push; a
// day change sends the first reply's station codes (the form's when the
// reply did not echo them) and never a missing one. Touching a train opens
// its details. Main thread only; replies do nothing once the list has gone.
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

// One train of the list (interface file "TrainSearhResultCell").
class TrainSearhResultCell : public platform::ui::TableViewCell, public platform::ui::NibOwner {
 public:
  static constexpr const char* kReuseIdentifier = "TrainSearhResult";
  TrainSearhResultCell();
  std::string className() const override { return "TrainSearhResultCell"; }

  std::shared_ptr<platform::ui::Label> n_pTrainLab, n_pStartCityLab, n_pEndCityLab, n_pStartTimeLab, n_pEndTimeLab,
      n_pTimeLab, lineLab;
  // "历时" before the duration, so that it does not read as a time of day.
  std::shared_ptr<platform::ui::Label> n_pTimeCaptionLab;
};

class TrainSearhResultViewController : public DayListViewController,
                                       public platform::ui::TableViewDataSource,
                                       public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "TrainSearhResultViewController";

  TrainSearhResultViewController();
  std::string className() const override { return kClassName; }

  void setM_iSelectDay(int offset) { m_iSelectDay = offset; }
  // The stations of the form, [name, code, ...]: what the list falls back on
  // when a reply lacks its echoes or its first train.
  void setFormStations(std::vector<std::string> from, std::vector<std::string> to);
  void getTrainResult(const platform::base::Record& reply);

  void viewDidLoad() override;
  void searchDay(const std::string& date) override;
  // The summary row's text.
  std::string summaryText() const;

  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& ip) override {
    return ip.section == 0 ? 54 : 87;
  }
  double heightForHeaderInSection(platform::ui::TableView&, int section) override { return section == 0 ? 10 : 20; }
  double heightForFooterInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // As they came: a train's record goes on to its details page.
  platform::base::Record trains_ = platform::base::Record::array();
  // The train of a row; an empty one past the end.
  intercity::Train trainAt(std::size_t index) const;
  // The route for the list's life: places shown, stations' codes asked for.
  struct Route {
    std::string queryDate, startPlace, endPlace, fromCode, toCode;
  } route_;
  std::shared_ptr<platform::ui::TableView> m_pTrainDataTable;

 private:
  const platform::base::Record& trains() const;
  void showDay(const platform::base::Record& reply, const platform::net::Error& error);

  std::vector<std::string> formFrom_, formTo_;
};
