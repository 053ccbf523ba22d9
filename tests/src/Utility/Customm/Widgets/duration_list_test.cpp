// The duration list: a row or its option button sends the minutes and closes
// the list; a touch on the dark layer closes it without a word.
#include "src/Utility/Customm/Widgets/SettingTimeViewController.h"

#include "platform/render/image.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "tests/platform/ui/ui_test.h"

namespace {

class Durations : public timedelegate {
 public:
  void getSettingTime(int64_t minutes) override { sent.push_back(minutes); }
  std::vector<int64_t> sent;
};

class DurationListTest : public hesha::test::UiTest {
 protected:
  // Lays a fresh list over the window and lets go of it: the list keeps itself.
  std::weak_ptr<SettingTimeViewController> open(const std::shared_ptr<timedelegate>& delegate) {
    auto list = std::make_shared<SettingTimeViewController>();
    list->setTimedelegate(delegate);
    window->addSubview(list->view());
    window->layoutIfNeeded();
    return list;
  }
  // Rows start under the 50-pt header of the list at (30, 100).
  static platform::base::Point row(int r) { return {90, 100 + 50 + 49.0 * r + 24}; }
  static platform::base::Point option(int r) { return {30 + 210 + 20, 100 + 50 + 49.0 * r + 22}; }
};

TEST_F(DurationListTest, ChoosingARowOrItsButtonSendsItsMinutesAndCloses) {
  struct Case {
    int row;
    bool byButton;
    int64_t minutes;
  };
  for (auto c : {Case{0, false, 30}, Case{5, false, 300}, Case{1, true, 60}, Case{3, true, 180}}) {
    SCOPED_TRACE(c.row);
    auto delegate = std::make_shared<Durations>();
    auto list = open(delegate);
    ASSERT_FALSE(list.expired()) << "on screen, the list lives";
    finger->tap(c.byButton ? option(c.row) : row(c.row));
    EXPECT_EQ(delegate->sent, std::vector<int64_t>{c.minutes});
    EXPECT_TRUE(list.expired()) << "closed and gone";
  }
}

TEST_F(DurationListTest, ChosenButtonShowsSelectedAndTheListShowsItsRows) {
  auto delegate = std::make_shared<Durations>();
  auto list = std::make_shared<SettingTimeViewController>();
  list->setTimedelegate(delegate);
  window->addSubview(list->view());
  window->layoutIfNeeded();
  auto table = list->timeTable();
  ASSERT_EQ(table->visibleCells().size(), 6u);
  auto cell = table->cellForRowAtIndexPath(platform::ui::IndexPath::forRow(2, 0));
  auto* button = dynamic_cast<CustommButton*>(cell->viewWithTag(402).get());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->currentBackgroundImage(), platform::render::imageNamed("report_normal"));
  finger->tap(row(2));
  EXPECT_EQ(button->currentBackgroundImage(), platform::render::imageNamed("report_select"));
  EXPECT_EQ(list->roadState(), 402);
  EXPECT_FALSE(list->view()->superview());
}

TEST_F(DurationListTest, TouchOnTheDarkLayerClosesWithoutSendingAndAGoneDelegateHearsNothing) {
  auto delegate = std::make_shared<Durations>();
  auto list = open(delegate);
  finger->tap({10, 50});  // above and left of the list
  EXPECT_TRUE(delegate->sent.empty());
  EXPECT_TRUE(list.expired());

  auto gone = std::make_shared<Durations>();
  list = open(gone);
  gone.reset();
  finger->tap(row(0));  // chosen with nobody listening: it still closes
  EXPECT_TRUE(list.expired());
}

}  // namespace
