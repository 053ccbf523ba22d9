// The pop-up address list over a point map.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/alert_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/Widgets/PopListRow.h"
#include "src/Utility/Customm/Widgets/PopListViewController.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Record;
using platform::base::Rect;

namespace {

struct Map : PopListDelegate {
  std::vector<long> chosen;
  std::weak_ptr<PopListViewController> list;
  bool hudShowedDuringChoice = false;
  void returnBackSelectAdd(long row) override {
    chosen.push_back(row);
    if (auto l = list.lock()) hudShowedDuringChoice = l->m_pProgressHUD().isShowing();
  }
};

class PopListTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    list = std::make_shared<PopListViewController>();
    map = std::make_shared<Map>();
    map->list = list;
    list->setPopDelegate(map);
  }
  void showList(const std::vector<Record>& rows) {
    list->getPopListData(rows);
    list->view()->setFrame(Rect{0, 0, 320, 568});
    window->addSubview(list->view());
    window->layoutIfNeeded();
  }
  static std::vector<Record> points(int count) {
    std::vector<Record> rows;
    for (int i = 0; i < count; ++i)
      rows.push_back({{"_name", "停车场 " + std::to_string(i)}, {"_address", "禾沙大道 " + std::to_string(i) + " 号"}});
    return rows;
  }
  std::shared_ptr<PopListViewController> list;
  std::shared_ptr<Map> map;
};

TEST_F(PopListTest, RowsShowNameAndAddressAndGrowWithTheAddressLine) {
  std::vector<Record> rows = {
      {{"_name", "禾沙站"}, {"_address", "火车站广场"}},
      {{"_name", "东站"}, {"_address", "<null>"}},
      {{"_name", "西站"}},
  };
  showList(rows);
  auto table = list->m_pOptionalTable();
  EXPECT_EQ(table->frame(), (Rect{22, 69, 276, 474}));
  EXPECT_EQ(table->borderWidth(), 1);
  EXPECT_EQ(table->borderColor(), platform::base::Color::rgba(196, 196, 196));

  auto first = table->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->textLabel()->text(), "禾沙站");
  EXPECT_EQ(first->detailTextLabel()->text(), "火车站广场");
  const double line = first->detailTextLabel()->font().size;
  EXPECT_GT(table->rectForRowAtIndexPath({0, 0}).size.height, 59 + line * 0.9);
  EXPECT_LT(table->rectForRowAtIndexPath({0, 0}).size.height, 59 + line * 2);
  for (int row : {1, 2}) {
    EXPECT_EQ(table->rectForRowAtIndexPath({0, row}).size.height, 59) << row;
    auto cell = table->cellForRowAtIndexPath({0, row});
    EXPECT_EQ(cell->detailTextLabel() ? cell->detailTextLabel()->text() : "", "");
  }
}

TEST_F(PopListTest, ChoosingARowReportsItsNumberAndClosesTheList) {
  showList(points(12));
  auto table = list->m_pOptionalTable();
  ASSERT_TRUE(finger->tap(*table->cellForRowAtIndexPath({0, 2})));
  EXPECT_EQ(map->chosen, std::vector<long>{2});
  EXPECT_TRUE(map->hudShowedDuringChoice);
  EXPECT_EQ(list->selectIndex(), (IndexPath{0, 2}));
  EXPECT_FALSE(list->view()->superview());
  clock().advance(1);
  EXPECT_FALSE(list->m_pProgressHUD().isShowing());

  // Shown again after a scroll, the list starts at its top.
  showList(points(12));
  finger->drag({160, 500}, {160, 150});
  clock().advance(5);
  EXPECT_GT(table->contentOffset().y, 0);
  list->backToFatherView();
  showList(points(12));
  clock().advance(1);
  EXPECT_EQ(table->contentOffset().y, table->minContentOffset().y);
}

TEST_F(PopListTest, TouchBesideTheListClosesItWithoutAChoice) {
  showList(points(2));
  finger->tap({10, 300});
  EXPECT_FALSE(list->view()->superview());
  EXPECT_TRUE(map->chosen.empty());
  // An empty list still shows its table and closes the same way.
  showList({});
  EXPECT_EQ(list->m_pOptionalTable()->numberOfRowsInSection(0), 0);
  finger->tap({300, 30});
  EXPECT_FALSE(list->view()->superview());
}

TEST_F(PopListTest, AMapsListButtonAsksForRowsThenLaysOneListOverTheWindow) {
  installToolkitScreenServices();
  auto mapView = std::make_shared<View>();
  window->addSubview(mapView);
  const std::string emptyKey = "Please search and select a location.";
  std::shared_ptr<PopListViewController> opened;

  PopListViewController::open(opened, map, {}, emptyKey, *mapView);
  EXPECT_FALSE(opened) << "no rows, no list";
  ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(AlertView::visibleAlerts()[0]->messageLabel()->text(), localized(emptyKey));
  AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);

  PopListViewController::open(opened, map, points(3), emptyKey, *mapView);
  ASSERT_TRUE(opened);
  const auto first = opened;
  EXPECT_EQ(opened->view()->superview(), window);
  EXPECT_EQ(opened->view()->frame(), window->bounds());
  EXPECT_EQ(opened->m_pOptionalTable()->numberOfRowsInSection(0), 3);
  opened->backToFatherView();

  // The same list again, with the new rows; a choice goes to the map.
  PopListViewController::open(opened, map, points(5), emptyKey, *mapView);
  EXPECT_EQ(opened, first);
  EXPECT_EQ(opened->m_pOptionalTable()->numberOfRowsInSection(0), 5);
  window->layoutIfNeeded();
  ASSERT_TRUE(finger->tap(*opened->m_pOptionalTable()->cellForRowAtIndexPath({0, 4})));
  EXPECT_EQ(map->chosen, std::vector<long>{4});

  // A map out of the window shows no list.
  mapView->removeFromSuperview();
  PopListViewController::open(opened, map, points(2), emptyKey, *mapView);
  EXPECT_FALSE(opened->view()->superview());
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  clock().advance(1);
  setScreenServices(nullptr);
}

TEST(PopListRows, ACameraShowsItsNameAndAPlaceItsNameOverItsAddress) {
  struct Case {
    Record row;
    bool camera;
    std::string title;
    std::string detail;
  };
  const Case cases[] = {
      {{{"name", "延安路口"}, {"_name", "x"}, {"_address", "y"}}, true, "延安路口", ""},
      {{{"_name", "禾沙站"}, {"_address", "火车站广场"}, {"name", "x"}}, false, "禾沙站", "火车站广场"},
      {{{"_name", 12}, {"_address", "(null)"}}, false, "12", ""},
      {Record::array(), false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.dump());
    const auto row = PopListRow::fromRecord(c.row, c.camera);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.detail, c.detail);
  }
}

}  // namespace
