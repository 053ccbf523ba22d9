// The city picker on the shipped city database: search by pinyin or name,
// the A-Z index, the history files, and reading each table once per run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_section_index.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/intercity/CityEntries.h"
#include "src/intercity/CityListViewController.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::base::Record;
using platform::ui::IndexPath;

class CityListTest : public hesha::test::AppTest {
 protected:
  void TearDown() override {
    // Clears the injected reader, whose lambda captures test locals by reference, so no later test
    // calls it after those locals are gone.
    CityListViewController::setCityRowsReader(nullptr);
    AppTest::TearDown();
  }
  // A caller's screen with the picker pushed over it.
  std::shared_ptr<CityListViewController> open(int kind, std::shared_ptr<CityListViewController> picker = nullptr) {
    // Created once per test: a blank root controller stands for the caller, and each picker is
    // pushed over it.
    if (!nav_) {
      nav_ = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
      window()->setRootViewController(nav_);
    }
    if (!picker) {
      picker = std::make_shared<CityListViewController>();
      // A fresh picker is tagged with its kind. Passing an existing picker re-pushes it, which
      // runs its appearance again.
      picker->getCityTag(kind);
    }
    nav_->pushViewController(picker, false);
    layout();
    return picker;
  }
  // The names the list section shows (the search section when searching).
  std::vector<std::string> listed(CityListViewController& picker) {
    std::vector<std::string> names;
    // Entries are "name#code#pinyin" strings, such as "禾沙#HSQ#hs"; only the name part is kept.
    for (const auto& entry : picker.m_pTrainDataAry) names.emplace_back(cityEntryName(entry));
    return names;
  }
  void search(CityListViewController& picker, const std::string& text) {
    auto field = picker.m_pCitySearchBar->textField();
    finger().tap(*field);
    // Clears up to 20 characters one backspace at a time, as a user would.
    for (int i = 0; i < 20 && !field->text().empty(); ++i) finger().backspace();
    if (text.empty()) {
      // Emptying by editing: type one letter and take it back.
      finger().type("a");
      finger().backspace();
    } else {
      finger().type(text);
    }
  }
  std::vector<std::string> history(int kind) {
    // Reads the kind's history plist; a missing or unreadable file gives an empty list.
    auto saved = platform::store::readPlist(UICustommFile::dataFilePath(CityListViewController::historyFileName(kind)));
    std::vector<std::string> out;
    if (saved)
      for (const auto& e : *saved) out.push_back(e.get<std::string>());
    return out;
  }
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(CityListTest, FirstOpeningShowsAnEmptyHistoryThePopularListAndAllCitiesByPinyin) {
  auto picker = open(kTrainCities);
  auto table = picker->m_pCityTable;
  ASSERT_TRUE(table);
  // Three sections: history (0), popular cities (1) and all cities (2).
  EXPECT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(0), 0);
  EXPECT_EQ(table->numberOfRowsInSection(1), 12);
  EXPECT_EQ(picker->m_pHotCity.front(), "禾沙#HSQ#hs");
  EXPECT_GE(table->numberOfRowsInSection(2), 40);
  // The full list is ordered by the third field, the pinyin.
  EXPECT_TRUE(std::is_sorted(
      picker->m_pFliterDataAry.begin(), picker->m_pFliterDataAry.end(),
      [](const std::string& a, const std::string& b) { return splitCityEntry(a)[2] < splitCityEntry(b)[2]; }));
  EXPECT_TRUE(sees("历史记录"));
  EXPECT_TRUE(sees("热门城市"));
  // The air kind's popular list has 16 rows against the train kind's 12.
  EXPECT_EQ(open(kAirCities)->m_pCityTable->numberOfRowsInSection(1), 16);
}

TEST_F(CityListTest, SearchFindsPinyinStartsThenNameStarts) {
  auto picker = open(kAirCities);
  const std::vector<std::string> all = listed(*picker);
  struct Case {
    const char* typed;
    std::vector<std::string> names;
  };
  // Each typed text may match by pinyin start or by name start; "xyz" matches nothing.
  const Case cases[] = {
      {"Bei", {"北京"}},        {"x?an", {"西安"}}, {"北", {"北京"}},
      {"青", {"青岛", "青禾"}}, {"xyz", {}},        {"sh", {"上海", "沈阳", "沙洲", "深圳"}},
  };
  for (const auto& c : cases) {
    search(*picker, c.typed);
    // Any non-empty text switches to search mode, which shows a single section.
    EXPECT_EQ(picker->m_iMarkList, CityListViewController::kSearch);
    EXPECT_EQ(picker->m_pCityTable->numberOfSections(), 1);
    auto names = listed(*picker);
    // Both sides are sorted, so only which names match is checked, not their order.
    std::sort(names.begin(), names.end());
    auto want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.typed;
  }
  // Full-width brackets and question marks are turned into their ASCII forms before matching.
  EXPECT_EQ(CityListViewController::changeTextMehtod("（北）？"), "(北)?");
  search(*picker, "");
  EXPECT_EQ(listed(*picker), all) << "emptied by editing: the whole list";

  // The index searches by the letter, lower-cased.
  auto index = picker->m_pCityTable->sectionIndexView();
  ASSERT_TRUE(index);
  EXPECT_EQ(index->titles().size(), 26u);
  // Choosing index title "Z" at position 25 puts lower-case "z" in the search bar and keeps only
  // the cities whose pinyin starts with z.
  picker->sectionForSectionIndexTitle(*picker->m_pCityTable, "Z", 25);
  EXPECT_EQ(picker->m_pCitySearchBar->text(), "z");
  for (const auto& entry : picker->m_pTrainDataAry) EXPECT_EQ(splitCityEntry(entry)[2].front(), 'z') << entry;
  EXPECT_FALSE(picker->m_pTrainDataAry.empty());

  // Cancel: browsing again, over the whole list.
  finger().tap(*picker->m_pCitySearchBar->cancelButton());
  // Cancel goes back to browse mode, empties the text and restores the whole list.
  EXPECT_EQ(picker->m_iMarkList, CityListViewController::kBrowse);
  EXPECT_EQ(picker->m_pCitySearchBar->text(), "");
  EXPECT_EQ(listed(*picker), all);
}

TEST_F(CityListTest, PicksGoBackToTheCallerAndIntoTheHistoryOfTheirKind) {
  auto picker = open(kAirCities);
  EXPECT_EQ(picker->returnSelectCity(), std::vector<std::string>{});
  auto pick = [&](const IndexPath& ip) {
    picker->didSelectRowAtIndexPath(*picker->m_pCityTable, ip);
    // Advancing the clock lets the pop finish before the navigation stack is counted.
    clock().advance(1);  // the pop's slide
    EXPECT_EQ(nav_->viewControllers().size(), 1u) << "the picker pops itself";
    auto got = picker->returnSelectCity();
    // The same picker is pushed again, so its next appearance can be checked.
    open(kAirCities, picker);
    return got;
  };
  // Section 1, row 9 is a popular-list entry; the pick comes back as name, code and pinyin.
  EXPECT_EQ(pick({1, 9}), (std::vector<std::string>{"西安", "SIA", "xa"}));
  EXPECT_TRUE(picker->returnSelectCity().empty()) << "emptied on the next appearance";
  for (int row = 1; row <= 5; ++row) pick({1, row});  // 北京 上海 广州 成都 杭州
  // Newest first: the five picks come out in reverse order, starting with the last one picked.
  EXPECT_EQ(history(kAirCities),
            (std::vector<std::string>{"杭州#HGH#hz", "成都#CTU#cd", "广州#CAN#gz", "上海#SHA#sh", "北京#BJS#bj"}));
  // A known name moves to the front, from any section, and nothing is added.
  search(*picker, "shang");
  // Row 0 of the search section is a city already in the history. Picking it moves it to the front
  // and does not add a sixth entry.
  pick({0, 0});
  EXPECT_EQ(history(kAirCities).front(), "上海#SHA#sh");
  EXPECT_EQ(history(kAirCities).size(), 5u);
  // The in-memory history matches what was written to the file.
  EXPECT_EQ(picker->m_PHistoryAry, history(kAirCities));
  EXPECT_TRUE(history(kTrainCities).empty()) << "one file per kind";

  // Back without a pick leaves an empty pick.
  nav_->popViewControllerAnimated(false);
  // Popping without a pick leaves the pick empty.
  EXPECT_TRUE(picker->returnSelectCity().empty());
}

TEST_F(CityListTest, EachTableIsReadOncePerRunUnlessTheReadFailed) {
  int reads = 0;
  bool fail = true;
  CityListViewController::setCityRowsReader([&](const std::string& table) -> std::optional<Record> {
    ++reads;
    // Returning nullopt makes the read fail; the first opening sees this.
    if (fail) return std::nullopt;
    return ReadSqliteData(appConfig().storeTables()).readSqliteFile(table, 0);
  });
  auto first = open(kTrainCities);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(first->m_pFliterDataAry.empty());
  // A failed read fills neither the picker's list nor the app-wide train city cache.
  EXPECT_TRUE(appConfig().getTrainCityData().empty());

  fail = false;
  nav_->popViewControllerAnimated(false);
  // The same picker reappearing after a failed read reads the table again.
  open(kTrainCities, first);
  EXPECT_EQ(reads, 2) << "a failed read is tried again";
  EXPECT_FALSE(first->m_pFliterDataAry.empty());
  nav_->popViewControllerAnimated(false);
  open(kTrainCities, first);
  // A brand-new picker of the same kind uses the cached rows, so no read happens.
  open(kTrainCities);
  EXPECT_EQ(reads, 2) << "then the cached rows, for every picker";
  open(kAirCities);
  // The air kind has its own table, so it costs one more read.
  EXPECT_EQ(reads, 3);
}

}  // namespace
