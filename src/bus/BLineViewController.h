#pragma once
// The bus home's line search: the typed name goes to the server, the lines
// it finds are listed, and a tap opens the line's real-time arrivals. Every
// line opened is kept in a history ("buslinehistory.plist", newest first,
// one entry a name) that shows until a search replies (with its lines or
// the no-line notice) and again once the name is edited; its rows delete
// with a swipe and a confirmation. One search at a time; a failed search keeps
// the results that were shown. Main thread only.
#include <memory>
#include <string>

#include "src/bus/BusSearchPage.h"

class BLineViewController : public BusSearchPage {
 public:
  static constexpr const char* kClassName = "BLineViewController";

  BLineViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void searchAction() override;
  // Puts the line entry at the top of the history (one entry a name) and writes the file.
  void writeHistoryData(const platform::base::Record* entry);

  bool canEditRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                          const platform::ui::IndexPath&) override;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::View> noLineView() const { return _noBusLineView; }

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error) override;
  void showHistory() override;
  std::shared_ptr<platform::ui::View> historyHeader() const override;
  std::shared_ptr<platform::ui::TableViewCell> row(bool inHistory, int row,
                                                   const platform::base::Record* entry) const override;
  std::shared_ptr<platform::ui::ViewController> screenFor(const platform::base::Record* entry) const override;
  void deleteHistoryRow(int row);

  std::shared_ptr<platform::ui::View> _noBusLineView;
  bool reloadDone = true;
};
