#pragma once
// The city picker of the flight and train queries: the user's last five
// picks, the popular cities of the kind and the full list from the city
// database, with a search field that filters the full list by the start of
// the pinyin or of the name, and an A-Z index that searches by a letter.
//
// A caller keeps one picker, sets its kind (getCityTag: 1 train, 2 air)
// before the view first loads, pushes it, and on its own next appearance
// reads returnSelectCity(): [name, code, pinyin], or empty when the user came
// back without a pick. The picker pops itself after a pick.
//
// The history is one property-list file per kind in the documents folder
// (history::cityPicks), newest first, at most five, matched by name. Each city table is read from
// the database once per run and kept in LocalCfg; a failed read leaves the
// cache empty, so the next appearance tries again. Typed text reaches the
// wildcard matcher only as its argument. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/index_path.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace history {
class Store;
}

class CityListViewController : public BasicViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::SearchBarDelegate {
 public:
  static constexpr const char* kClassName = "CityListViewController";
  static constexpr int kBrowse = 2;
  static constexpr int kSearch = 1;

  // Reads all rows of a city table; nothing when the database cannot be
  // opened. The default opens a fresh store on the city database.
  using CityRowsReader = std::function<std::optional<platform::base::Record>(const std::string& table)>;
  static void setCityRowsReader(CityRowsReader reader);
  // All rows of a city table through that reader, without the cache.
  static std::optional<platform::base::Record> readCityRows(const std::string& table);

  CityListViewController();
  ~CityListViewController() override;
  std::string className() const override { return kClassName; }

  void getCityTag(int kind) { m_iMark = kind; }
  std::vector<std::string> returnSelectCity() const { return m_pUserMsgAry; }

  // The history file of a kind ("" for a kind without one).
  static std::string historyFileName(int kind);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void readData();
  void readCityData();
  void defaultSortDescriptors(const platform::base::Record& rows);
  static std::string changeTextMehtod(const std::string& text);
  std::vector<std::string> filter(const std::string& text) const;
  void saveData(const std::string& entry);
  void backToFatherView() override;

  // ---- table, index and search field ----
  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  std::string titleForHeaderInSection(platform::ui::TableView&, int section) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 50; }
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::vector<std::string> sectionIndexTitlesForTableView(platform::ui::TableView&) override;
  int sectionForSectionIndexTitle(platform::ui::TableView&, const std::string& title, int index) override;
  void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
  void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

  int m_iMark = 0;
  int m_iMarkList = kBrowse;
  std::vector<std::string> m_pHotCity;
  // The rows of the history section, as the history holds them.
  std::vector<std::string> m_PHistoryAry;
  std::vector<std::string> m_pFliterDataAry;
  std::vector<std::string> m_pTrainDataAry;
  std::vector<std::string> m_pUserMsgAry;
  std::optional<platform::ui::IndexPath> selectIndex;
  std::shared_ptr<platform::ui::TableView> m_pCityTable;
  std::shared_ptr<platform::ui::SearchBar> m_pCitySearchBar;

 private:
  // The history of the kind now set: made again when the kind changes.
  history::Store& historyOfKind();
  const std::vector<std::string>& rowsOf(int section) const;
  void showSearchResults(const std::string& text);
  void endSearch();
  std::unique_ptr<history::Store> history_;
  int historyKind_ = 0;
};
