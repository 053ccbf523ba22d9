#pragma once
// "List of Cities": a reusable picker over city records that its opener hands
// in (getCityData). It shows each record's name (TEXT_VAL for the lists 201
// and 202, CODE_NAME for the others), marks one with a check mark, narrows the
// list by a search text against the records' phonetic codes (CODE_PY, any
// case), and when it leaves files a copy of the marked record, with `tag` its
// row, under the list number; the opener reads getSelectCityData() then.
//
// The mark belongs to a record, not to a row: after each filter the marked
// row is found again (none while the filter hides the record), and leaving
// files the record only while a row is marked. Typing narrows the list as it
// stands (a shorter text brings nothing back); an empty text restores the full
// list. The search bar comes from the interface file. Nothing is stored on
// the device. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

class CustommCityViewController : public BasicViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::SearchBarDelegate {
 public:
  static constexpr const char* kClassName = "CustommCityViewController";
  // A row of this number stands for "nothing marked".
  static constexpr int kNoRow = 999;

  // interfaceFile: the file that supplies the search bar ("" for none).
  explicit CustommCityViewController(std::string interfaceFile = kClassName);
  ~CustommCityViewController() override;
  std::string className() const override { return kClassName; }

  // Records (an array; anything else keeps the records listed), the list
  // number, and the row to mark (kNoRow, or any row past the list: none).
  void getCityData(const platform::base::Record& records, long mark, const platform::ui::IndexPath& selected);
  // The filed choices: list number as text → the chosen record with its `tag`.
  const platform::base::Record& getSelectCityData() const { return *m_pSelectDataDic; }
  // Files the marked record (without `tag`) under the list number and leaves.
  void saveCtity();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initList();

  // Narrows the listed records to those whose phonetic code holds term.
  void handleSearchForTerm(const std::string& term);

  // ---- what tests read ----
  const platform::base::Record& listedRecords() const { return *m_pCityDataDic; }
  std::optional<platform::ui::IndexPath> selectIndex() const { return selectIndex_; }
  std::shared_ptr<platform::ui::TableView> table() const { return m_pCityNameTable; }
  std::shared_ptr<platform::ui::SearchBar> searchBar() const { return m_pCitySearchBar; }

  // ---- table and search bar ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
  void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

 private:
  // The row of the marked record among the listed ones, found again.
  void rederiveSelection();
  void reloadTable();
  std::string nameOf(const platform::base::Record& record) const;

  std::shared_ptr<platform::ui::TableView> m_pCityNameTable;
  std::shared_ptr<platform::ui::SearchBar> m_pCitySearchBar;
  std::unique_ptr<platform::base::Record> m_pCityDataDic;
  std::unique_ptr<platform::base::Record> m_pSelectDataDic;
  std::unique_ptr<platform::base::Record> m_pCopyCityDataAry;
  long m_iMark = 0;
  std::optional<platform::ui::IndexPath> selectIndex_;
  // The marked record itself, whatever row it stands in.
  std::unique_ptr<platform::base::Record> marked_;
};
