// The reminder settings: what the three rows show for what is stored, a
// value chosen from the list laid over the window, and the way there from
// the real-time arrivals.
#include <gtest/gtest.h>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/bus/BusFrame.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

using platform::ui::localized;

// The app frame's part: pop-ups go over the test's window.
class WindowFrame : public BusFrame {
 public:
  explicit WindowFrame(std::shared_ptr<platform::ui::Window> window) : window_(std::move(window)) {}
  void addHomePage(const std::shared_ptr<platform::ui::View>& view, const platform::base::Rect& frame) override {
    view->setFrame(frame);
    window_->addSubview(view);
  }

 private:
  std::shared_ptr<platform::ui::Window> window_;
};

constexpr const char* kKeys[] = {BusRemindInstallViewController::kIntervalKey, BusRemindInstallViewController::kTypeKey,
                                 BusRemindInstallViewController::kStationsKey};

class RemindSettingsTest : public BusScreenTest {
 protected:
  void SetUp() override {
    BusScreenTest::SetUp();
    previous_ = setBusFrame(std::make_shared<WindowFrame>(window()));
    for (const char* key : kKeys) removeKeyValue(key);
  }
  void TearDown() override {
    setBusFrame(previous_);
    BusScreenTest::TearDown();
  }

  std::shared_ptr<BusRemindInstallViewController> openSettings() {
    auto page = std::make_shared<BusRemindInstallViewController>();
    nav_->pushViewController(page, false);
    drain();
    layout();
    return page;
  }
  // The value texts of the three rows, as shown.
  std::vector<std::string> shownValues(BusRemindInstallViewController& page) {
    std::vector<std::string> values;
    for (int row = 0; row < 3; ++row) {
      auto cell = rowCell(*page.table(), row);
      auto label = cell ? std::dynamic_pointer_cast<platform::ui::Label>(
                              cell->contentView()->viewWithTag(BusRemindInstallViewController::kValueTag))
                        : nullptr;
      values.push_back(label ? label->text() : "?");
    }
    return values;
  }
  bool listShows() {
    auto list = openPage_ ? openPage_->valueList() : nullptr;
    return list && list->isViewLoaded() && list->view()->window();
  }

  std::shared_ptr<BusRemindInstallViewController> openPage_;
  std::shared_ptr<BusFrame> previous_;
};

TEST_F(RemindSettingsTest, RowsShowTheStoredValueOrTheFirst) {
  struct Case {
    const char* interval;  // nullptr: nothing stored
    const char* type;
    const char* stations;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // The interval the real-time poll waits: 10 s until one is chosen.
      {nullptr, nullptr, nullptr, {"10秒", "铃声提醒", "一站"}},
      {"10", "noremind", "3", {"10秒", "不提醒", "三站"}},
      {"5", "zhen", "1", {"5秒", "震动提醒", "一站"}},
      {"30", "lingandzhen", "2", {"30秒", "铃声+震动提醒", "二站"}},
      // Values this page never writes.
      {"", "bell", "7", {"10秒", "铃声提醒", "一站"}},
      {"(null)", "zhen", "0", {"10秒", "震动提醒", "一站"}},
      {"7", "ling", "1", {"10秒", "铃声提醒", "一站"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown[0] + c.shown[1] + c.shown[2]);
    const char* values[] = {c.interval, c.type, c.stations};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setKeyValue(kKeys[i], values[i]);
      else
        removeKeyValue(kKeys[i]);
    }
    auto page = openSettings();
    std::vector<std::string> expected;
    for (const auto& text : c.shown) expected.push_back(localized(text));
    EXPECT_EQ(shownValues(*page), expected);
    // Showing writes nothing.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(keyValue(kKeys[i]), values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(RemindSettingsTest, AChosenValueIsStoredShownAndKept) {
  struct Case {
    int row;
    const char* value;  // the text tapped in the list
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {0, "30秒", BusRemindInstallViewController::kIntervalKey, "30"},
      {1, "不提醒", BusRemindInstallViewController::kTypeKey, "noremind"},
      {1, "铃声+震动提醒", BusRemindInstallViewController::kTypeKey, "lingandzhen"},
      {2, "三站", BusRemindInstallViewController::kStationsKey, "3"},
      {2, "二站", BusRemindInstallViewController::kStationsKey, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    openPage_ = openSettings();
    ASSERT_TRUE(finger().tap(*rowCell(*openPage_->table(), c.row)));
    drain();
    layout();
    ASSERT_TRUE(listShows());
    auto list = openPage_->valueList();
    const char* titles[] = {"刷新时间", "提醒方式", "到站提醒"};
    EXPECT_EQ(list->listTitle(), titles[c.row]);
    EXPECT_TRUE(sees(localized(titles[c.row])));
    EXPECT_EQ(list->table()->numberOfRowsInSection(0), c.row == 1 ? 4 : 3);
    ASSERT_TRUE(tapText(localized(c.value)));
    drain();
    EXPECT_FALSE(listShows());
    EXPECT_EQ(keyValue(c.key), c.stored);
    EXPECT_EQ(shownValues(*openPage_)[size_t(c.row)], localized(c.value));
    nav_->popViewControllerAnimated(false);
    drain();
    // A page opened again reads what was stored.
    auto again = openSettings();
    EXPECT_EQ(shownValues(*again)[size_t(c.row)], localized(c.value));
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

// The list of a setting's values ticks the one the page shows now, and only it.
TEST_F(RemindSettingsTest, TheListTicksTheValueShownNow) {
  struct Case {
    int row;
    const char* stored;  // nullptr: nothing stored
    int ticked;
  };
  const Case cases[] = {
      {0, nullptr, 1}, {0, "30", 2}, {1, nullptr, 0}, {1, "noremind", 3}, {1, "bell", 0}, {2, "2", 1}, {2, "3", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + (c.stored ? c.stored : "-"));
    if (c.stored)
      setKeyValue(kKeys[c.row], c.stored);
    else
      removeKeyValue(kKeys[c.row]);
    openPage_ = openSettings();
    ASSERT_TRUE(finger().tap(*rowCell(*openPage_->table(), c.row)));
    drain();
    layout();
    ASSERT_TRUE(listShows());
    auto& list = *openPage_->valueList()->table();
    for (int value = 0; value < list.numberOfRowsInSection(0); ++value) {
      auto cell = rowCell(list, value);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->accessoryType() == platform::ui::TableViewCellAccessoryType::Checkmark, value == c.ticked)
          << cell->textLabel()->text();
    }
    finger().tap({10, 40});  // beside the list: it closes
    drain();
    nav_->popViewControllerAnimated(false);
    drain();
  }
}

TEST_F(RemindSettingsTest, ATouchBesideTheListClosesItWithoutAChoice) {
  openPage_ = openSettings();
  ASSERT_TRUE(finger().tap(*rowCell(*openPage_->table(), 1)));
  drain();
  layout();
  ASSERT_TRUE(listShows());
  finger().tap({10, 40});  // the dimmed area above the list
  drain();
  EXPECT_FALSE(listShows());
  EXPECT_FALSE(keyValue(BusRemindInstallViewController::kTypeKey));
  // The page made the list once: the next row reuses it with its own values.
  auto list = openPage_->valueList();
  ASSERT_TRUE(finger().tap(*rowCell(*openPage_->table(), 2)));
  drain();
  EXPECT_EQ(openPage_->valueList(), list);
  EXPECT_EQ(list->items(), (std::vector<std::string>{"一站", "二站", "三站"}));
  // A list titled for no setting tells nobody.
  list->initWithListArray({"x"}, "other");
  list->selectOption(0);
  EXPECT_FALSE(listShows());
  EXPECT_FALSE(keyValue(BusRemindInstallViewController::kStationsKey));
}

TEST_F(RemindSettingsTest, TheRealTimeScreenOpensItAndTheChosenStopsAheadCount) {
  authoriseLocation();
  useFake();
  auto line = openLine();
  ASSERT_TRUE(waitForStops(*line));
  // The first poll finds no vehicles and says so in a note that holds the
  // touches under it for a second: a finger waits for the note to come and go.
  ASSERT_TRUE(waitFor([&] {
    for (const auto& note : platform::ui::ProgressHUD::visibleHUDs(*nav_->view()))
      if (note->labelText() == localized("No real-time information for this route.")) return true;
    return false;
  }));
  dismissAlerts();  // the one-time hint
  clock().advance(1.5);
  drain();
  layout();
  ASSERT_TRUE(tapText(localized("Reminder Settings")));
  ASSERT_TRUE(
      waitFor([&] { return nav_->topViewController()->className() == BusRemindInstallViewController::kClassName; }));
  openPage_ = std::dynamic_pointer_cast<BusRemindInstallViewController>(nav_->topViewController());
  layout();
  ASSERT_TRUE(finger().tap(*rowCell(*openPage_->table(), 2)));
  drain();
  layout();
  ASSERT_TRUE(tapText(localized("二站")));
  nav_->popViewControllerAnimated(false);
  drain();
  layout();
  // The stop two before row 3 is watched.
  line->getOffBus(*std::dynamic_pointer_cast<BusRealCell>(rowCell(*line->table(), 3))->figureBtn);
  EXPECT_EQ(keyValue("BUSREMIND_OFF_Lat"), "30.110000");
  EXPECT_EQ(keyValue("BUSREMIND_OFF_Strank"), "3");
}

}  // namespace
}  // namespace hesha::test
