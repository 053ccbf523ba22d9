#pragma once
// The drop-down of earlier search texts under a map screen's search field:
// a first row that clears the history, then the texts in the order given. A
// tap on a text reports its index to the delegate and the panel slides down
// and hides; the clear row deletes the history file at once (there is no
// confirmation) and says whether that worked, and OK on that message slides
// the panel down. The screens write and read the file themselves and hand
// its texts in. Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"

class HistorySearchDelegate {
 public:
  virtual ~HistorySearchDelegate() = default;
  virtual void returnSelectROw(int index) { (void)index; }
  // The clear row deleted the file: the screen empties its own lists too, so
  // that cleared texts never come back.
  virtual void historyCleared() {}
};

class HistorySearch : public platform::ui::View,
                      public platform::ui::TableViewDataSource,
                      public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClearText = "清除历史记录";
  static constexpr double kRowHeight = 47;

  explicit HistorySearch(const platform::base::Rect& frame);
  std::string className() const override { return "HistorySearch"; }

  // Replaces the texts shown and reloads.
  void readHistoryData(std::vector<std::string> entries);
  // Which file the clear row deletes: 1 "conveniencehistory.plist", any
  // other "driversearch.plist" (9 at creation).
  void getMark(int mark) { m_iMarkPage = mark; }
  void setHistorydelegate(std::weak_ptr<HistorySearchDelegate> delegate) { historydelegate = std::move(delegate); }

  void clearnEvent();
  // OK on the clear message.
  void alertView(int buttonIndex);
  // The history file's path in the documents folder.
  std::filesystem::path historyFile() const;

  // ---- what tests read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pHistoryTab; }
  const std::vector<std::string>& entries() const { return m_pHistoryAry; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
    return kRowHeight;
  }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;

 private:
  void ensureTable();
  void slideDown();

  std::shared_ptr<platform::ui::TableView> m_pHistoryTab;
  std::vector<std::string> m_pHistoryAry;
  int m_iMarkPage = 9;
  std::weak_ptr<HistorySearchDelegate> historydelegate;
};

// Removes the file at path: an empty path fails, a file that is not there
// counts as removed, one that cannot be removed fails.
bool DeleteSingleFile(const std::filesystem::path& path);
