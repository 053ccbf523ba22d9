#pragma once
// The bus home's stop search: the typed name goes to the server, the stops
// it finds are listed, and a tap opens the stop's details. Every stop opened
// is kept in a history ("busstationhistory.plist", newest first, one entry a
// name) that shows while no result does. Main thread only.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/bus/BusRootViewController.h"

class WaitOverlay;
namespace history {
class Store;
}

class BStationViewController : public BasicViewController,
                               public BusTabScreen,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "BStationViewController";

  BStationViewController();
  ~BStationViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  void searchAction();
  void stationTextChanged();

  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 60; }
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  std::shared_ptr<platform::ui::TextField> field() const { return searchText; }
  std::shared_ptr<platform::ui::TableView> results() const { return resultTable; }
  std::shared_ptr<platform::ui::TableView> history() const { return m_pHistoryLineTable; }
  const platform::base::Record& historyEntries() const;

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void showResults(bool shown);
  bool isHistory(const platform::ui::TableView& table) const { return &table == m_pHistoryLineTable.get(); }
  const platform::base::Record& listOf(const platform::ui::TableView& table) const;

  std::shared_ptr<platform::ui::TextField> searchText;
  std::shared_ptr<platform::ui::TableView> m_pHistoryLineTable;
  std::shared_ptr<platform::ui::TableView> resultTable;
  std::unique_ptr<platform::base::Record> stationSuggestions;
  std::unique_ptr<history::Store> history_;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
};
