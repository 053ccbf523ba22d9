// The city list picker: names by list number, the mark that follows its
// record through the filter, and what leaving files for the opener.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/CustommCityViewController.h"
#include "src/map/MapScreens.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::base::Record;
using platform::ui::IndexPath;

// Four cities: CODE_NAME is the short name, TEXT_VAL the full name, and CODE_PY the text the
// search matches. For example, "sh" matches ShangHai and ShenYang.
Record cities() {
  return Record::parse(R"([
    {"CODE_NAME": "北京", "TEXT_VAL": "北京市", "CODE_PY": "BeiJing"},
    {"CODE_NAME": "上海", "TEXT_VAL": "上海市", "CODE_PY": "ShangHai"},
    {"CODE_NAME": "南京", "TEXT_VAL": "南京市", "CODE_PY": "NanJing"},
    {"CODE_NAME": "沈阳", "TEXT_VAL": "沈阳市", "CODE_PY": "ShenYang"}
  ])");
}

// The picker is pushed over a plain root so that leave() can push another screen above it, which
// makes the picker file its choice.
class CityPickerTest : public hesha::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    registerMapScreens();
    picker_ = std::dynamic_pointer_cast<CustommCityViewController>(
        ScreenRegistry::shared().create(CustommCityViewController::kClassName));
    ASSERT_TRUE(picker_);
    nav_ = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    window()->setRootViewController(nav_);
    nav_->pushViewController(picker_, false);
    layout();
  }
  void TearDown() override {
    window()->setRootViewController(nullptr);
    AppTest::TearDown();
  }

  // Hands the picker the data, the list number and the marked row; kNoRow marks none.
  void open(long mark, int row) {
    picker_->getCityData(cities(), mark, IndexPath::forRow(row, 0));
    layout();
  }
  // The names the rows show, and the row with the check mark (-1: none).
  std::vector<std::string> shownNames() {
    layout();
    std::vector<std::string> names;
    for (int row = 0; row < picker_->table()->numberOfRowsInSection(0); ++row)
      if (auto cell = picker_->table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)))
        names.push_back(cell->textLabel()->text());
    return names;
  }
  // Two checked rows fail the test, so the single result is the only mark.
  int checkedRow() {
    layout();
    int checked = -1;
    for (int row = 0; row < picker_->table()->numberOfRowsInSection(0); ++row) {
      auto cell = picker_->table()->cellForRowAtIndexPath(IndexPath::forRow(row, 0));
      if (cell && cell->accessoryType() == platform::ui::TableViewCellAccessoryType::Checkmark) {
        EXPECT_EQ(checked, -1) << "two rows marked";
        checked = row;
      }
    }
    return checked;
  }
  // The field is tapped only when it lacks focus, so later calls append: "s" then "HE" searches
  // "sHE".
  void typeSearch(const std::string& text) {
    auto field = picker_->searchBar()->textField();
    if (!field->isFirstResponder()) finger().tap(*field);
    finger().type(text);
  }
  // Pushing a screen takes the picker out of sight, and that is when getSelectCityData gets
  // filled.
  void leave() {
    nav_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    layout();
  }

  std::shared_ptr<CustommCityViewController> picker_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(CityPickerTest, ListsTwoHundredOneAndTwoShowTheFullName) {
  struct Case {
    long mark;
    std::vector<std::string> names;
  };
  // Lists 201 and 202 show TEXT_VAL; the others, such as 1 and 203, show CODE_NAME.
  for (const Case& c :
       {Case{201, {"北京市", "上海市", "南京市", "沈阳市"}}, Case{202, {"北京市", "上海市", "南京市", "沈阳市"}},
        Case{1, {"北京", "上海", "南京", "沈阳"}}, Case{203, {"北京", "上海", "南京", "沈阳"}}}) {
    SCOPED_TRACE(c.mark);
    open(c.mark, CustommCityViewController::kNoRow);
    EXPECT_EQ(shownNames(), c.names);
  }
  EXPECT_EQ(picker_->title(), platform::ui::localized("List of Cities"));
}

TEST_F(CityPickerTest, RowNineNineNineOrPastTheListMarksNothingAndLeavingFilesNothing) {
  // Row 4 is past the four cities, so, like kNoRow, it marks nothing and selectIndex stays empty.
  for (int row : {CustommCityViewController::kNoRow, 4}) {
    SCOPED_TRACE(row);
    open(5, row);
    EXPECT_EQ(checkedRow(), -1);
    EXPECT_FALSE(picker_->selectIndex());
  }
  leave();
  EXPECT_TRUE(picker_->getSelectCityData().empty());
}

TEST_F(CityPickerTest, ATappedRowIsFiledWithItsRowUnderTheListNumber) {
  open(7, 1);
  EXPECT_EQ(checkedRow(), 1);
  ASSERT_TRUE(tapText("沈阳"));
  EXPECT_EQ(checkedRow(), 3);
  leave();
  // The record is filed under the list number as a string key, with a "tag" field holding its row:
  // "3" here.
  Record expected = cities()[3];
  expected["tag"] = "3";
  EXPECT_EQ(picker_->getSelectCityData(), (Record{{"7", expected}}));
}

TEST_F(CityPickerTest, TypingNarrowsTheListAsItStandsAndClearingRestoresIt) {
  open(1, CustommCityViewController::kNoRow);
  // Matching ignores case: "sHE" still matches ShenYang.
  typeSearch("s");
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"上海", "沈阳"}));
  typeSearch("HE");
  EXPECT_EQ(shownNames(), std::vector<std::string>{"沈阳"});
  // A shorter text brings nothing back.
  finger().backspace();
  EXPECT_EQ(picker_->searchBar()->text(), "sH");
  EXPECT_EQ(shownNames(), std::vector<std::string>{"沈阳"});
  // Deleting down to an empty text restores the full list.
  finger().backspace();
  finger().backspace();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"北京", "上海", "南京", "沈阳"}));
}

TEST_F(CityPickerTest, TheMarkFollowsItsRecordThroughTheFilter) {
  // In the filtered list, 沈阳 sits at row 1, and the filed tag is "1", the row as shown rather than
  // its row in the data.
  open(3, 3);  // 沈阳
  typeSearch("sh");
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"上海", "沈阳"}));
  EXPECT_EQ(checkedRow(), 1);
  leave();
  Record expected = cities()[3];
  expected["tag"] = "1";
  EXPECT_EQ(picker_->getSelectCityData(), (Record{{"3", expected}}));
}

TEST_F(CityPickerTest, AFilterThatHidesTheMarkedRecordFilesNothing) {
  // 上海 is filtered out by "she", so no row stays checked and leaving files nothing.
  open(3, 1);  // 上海
  typeSearch("she");
  EXPECT_EQ(shownNames(), std::vector<std::string>{"沈阳"});
  EXPECT_EQ(checkedRow(), -1);
  leave();
  EXPECT_TRUE(picker_->getSelectCityData().empty());
}

TEST_F(CityPickerTest, CancelEmptiesTheTextButKeepsTheNarrowedList) {
  open(1, CustommCityViewController::kNoRow);
  typeSearch("jing");
  ASSERT_EQ(shownNames(), (std::vector<std::string>{"北京", "南京"}));
  auto cancel = picker_->searchBar()->cancelButton();
  ASSERT_TRUE(cancel);
  layout();
  // Cancel clears the text and drops focus, but the list stays narrowed.
  finger().tap(*cancel);
  EXPECT_EQ(picker_->searchBar()->text(), "");
  EXPECT_FALSE(picker_->searchBar()->textField()->isFirstResponder());
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"北京", "南京"}));
}

}  // namespace
