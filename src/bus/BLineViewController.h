#pragma once
// The bus home's line search: the typed name goes to the server, the lines
// it finds are listed, and a tap opens the line's real-time arrivals. Every
// line opened is kept in a history ("buslinehistory.plist", newest first,
// one entry a name) that shows until a search replies (with its lines or
// the no-line notice) and again once the name is edited; its rows delete
// with a swipe and a confirmation. One search at a time; a failed search keeps
// the results that were shown. Main thread only.
#include <memory>
#include <optional>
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

class BLineViewController : public BasicViewController,
                            public BusTabScreen,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate,
                            public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kClassName = "BLineViewController";
  static constexpr double kRowHeight = 60;

  BLineViewController();
  ~BLineViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void searchAction();
  void lineTextChanged();
  // Puts the line entry at the top of the history (one entry a name) and writes the file.
  void writeHistoryData(const platform::base::Record* entry);
  void readHistoryData();

  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  bool canEditRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                          const platform::ui::IndexPath&) override;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TextField> field() const { return searchText; }
  std::shared_ptr<platform::ui::TableView> results() const { return resultTable; }
  std::shared_ptr<platform::ui::TableView> history() const { return m_pHistoryLineTable; }
  std::shared_ptr<platform::ui::View> noLineView() const { return _noBusLineView; }
  const platform::base::Record& historyEntries() const;

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void deleteHistoryRow(int row);
  void showResults(bool shown);
  bool isHistory(const platform::ui::TableView& table) const { return &table == m_pHistoryLineTable.get(); }
  const platform::base::Record& listOf(const platform::ui::TableView& table) const;

  std::shared_ptr<platform::ui::TextField> searchText;
  std::shared_ptr<platform::ui::View> _noBusLineView;
  std::shared_ptr<platform::ui::TableView> m_pHistoryLineTable;
  std::shared_ptr<platform::ui::TableView> resultTable;
  std::unique_ptr<platform::base::Record> lineSuggestions;
  std::unique_ptr<history::Store> history_;
  bool reloadDone = true;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;
};
