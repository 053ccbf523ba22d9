#pragma once
// What the bus home's line and stop searches share: a search field, a
// history table and a result table, wired from the interface file's
// "searchText", "m_pHistoryLineTable" and "resultTable" and its
// "searchAction". The history (its own file, read when the view loads) shows
// on each appearance and each edit of the name; a reply decides what shows
// next. Rows are 60 points; only the history table has a header. A tap on a
// row of either table opens the row's screen and puts its entry at the top of
// the history. A screen gives its request, its reply handling, its rows, its
// header and the screen a row opens. Main thread only.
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
struct Rules;
}  // namespace history

class BusSearchPage : public BasicViewController,
                      public BusTabScreen,
                      public platform::ui::TableViewDataSource,
                      public platform::ui::TableViewDelegate,
                      public platform::ui::TextFieldDelegate {
 public:
  static constexpr double kRowHeight = 60;

  ~BusSearchPage() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The interface file's search button.
  virtual void searchAction() = 0;

  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  double heightForHeaderInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TextField> field() const { return searchText; }
  std::shared_ptr<platform::ui::TableView> results() const { return resultTable; }
  std::shared_ptr<platform::ui::TableView> history() const { return m_pHistoryLineTable; }
  const platform::base::Record& historyEntries() const;

 protected:
  // pageName: the usage report's name of the page.
  BusSearchPage(std::string className, std::string pageName, history::Rules historyRules);

  // Sends the typed name with the wait overlay up; the reply reaches
  // handleReply (with the overlay gone) only while the screen lives.
  void send(const platform::base::Record& params, const std::optional<std::string>& url);
  virtual void handleReply(const platform::base::Record& reply, const platform::net::Error& error) = 0;
  // The history in place of the results.
  virtual void showHistory() { showResults(false); }
  void showResults(bool shown);

  virtual std::shared_ptr<platform::ui::View> historyHeader() const = 0;
  // A row of either table; entry is null for a row past the end of its list.
  virtual std::shared_ptr<platform::ui::TableViewCell> row(bool inHistory, int row,
                                                           const platform::base::Record* entry) const = 0;
  // The screen a tapped row opens (entry as in row).
  virtual std::shared_ptr<platform::ui::ViewController> screenFor(const platform::base::Record* entry) const = 0;

  bool isHistory(const platform::ui::TableView& table) const { return &table == m_pHistoryLineTable.get(); }
  const platform::base::Record& listOf(const platform::ui::TableView& table) const;

  std::shared_ptr<platform::ui::TextField> searchText;
  std::shared_ptr<platform::ui::TableView> m_pHistoryLineTable;
  std::shared_ptr<platform::ui::TableView> resultTable;
  // What the last answered search found.
  std::unique_ptr<platform::base::Record> found_;
  std::unique_ptr<history::Store> history_;
  std::unique_ptr<WaitOverlay> m_pProgressHUD;

 private:
  void nameChanged();

  std::string pageName_;
};
