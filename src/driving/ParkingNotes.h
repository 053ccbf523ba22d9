#pragma once
// The parking map's legend ("Notes"): the four pin colours and the free
// spaces each stands for, one row of 60 points each. It takes nothing and
// returns nothing; the back item pops it. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class ParkingNotes : public platform::ui::ViewController,
                     public platform::ui::TableViewDataSource,
                     public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "ParkingNotes";
  static constexpr double kRowHeight = 60;

  explicit ParkingNotes(std::string interfaceFile = kClassName);
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void backHome();

  const std::shared_ptr<platform::ui::TableView>& table() const { return resultTable; }

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& path) override;

 private:
  std::shared_ptr<platform::ui::TableView> resultTable;
};
