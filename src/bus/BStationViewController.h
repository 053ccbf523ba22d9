#pragma once
// The bus home's stop search: the typed name goes to the server, the stops
// it finds are listed, and a tap opens the stop's details. Every stop opened
// is kept in a history ("busstationhistory.plist", newest first, one entry a
// name) that shows while no result does. Main thread only.
#include <memory>
#include <string>

#include "src/bus/BusSearchPage.h"

class BStationViewController : public BusSearchPage {
 public:
  static constexpr const char* kClassName = "BStationViewController";

  BStationViewController();
  std::string className() const override { return kClassName; }

  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  void searchAction() override;

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error) override;
  std::shared_ptr<platform::ui::View> historyHeader() const override;
  std::shared_ptr<platform::ui::TableViewCell> row(bool inHistory, int row,
                                                   const platform::base::Record* entry) const override;
  std::shared_ptr<platform::ui::ViewController> screenFor(const platform::base::Record* entry) const override;
};
