/*
 * Exercises navigation and tab screens through the shared UI fixture, which supplies a window, a
 * simulated finger and a test clock that drives animations. Navigation tests push titled screens
 * onto a controller set as the window's root. They call layoutIfNeeded so the bar reflects the top
 * screen, then check its back button, title and item views. Tab tests pair a TabBarController with
 * a delegate that can veto a selection, and check which screen appears and when the bar hides
 * under a pushed screen. The last test renders a lone tab button and counts strongly red pixels to
 * see which colour its selected title takes.
 */
#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/tab_bar_item.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

// Counts calls to the virtual pop, so a test can show that the bar's back button goes through an
// override rather than around it.
class CountingNavigation : public NavigationController {
 public:
  using NavigationController::NavigationController;
  int pops = 0;
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated) override {
    ++pops;
    return NavigationController::popViewControllerAnimated(animated);
  }
};

class NavigationTest : public hesha::test::UiTest {
 protected:
  // The default title attributes are set on NavigationBar itself rather than on one bar, so they
  // are cleared after each test to keep one test's setting out of bars made by the next.
  void TearDown() override {
    NavigationBar::setDefaultTitleTextAttributes({});
    UiTest::TearDown();
  }
  // Gives a plain screen whose title the bar shows and which the back button of the screen above
  // borrows.
  std::shared_ptr<ViewController> titled(const std::string& title) {
    auto vc = std::make_shared<ViewController>();
    vc->setTitle(title);
    return vc;
  }
};

}  // namespace

TEST_F(NavigationTest, BackButtonNamesTheScreenBelowAndPopsThroughTheOverride) {
  auto nav = std::make_shared<CountingNavigation>(titled("Home"));
  window->setRootViewController(nav);
  nav->pushViewController(titled("Detail"), false);
  window->layoutIfNeeded();
  auto bar = nav->navigationBar();
  ASSERT_NE(bar->backButton(), nullptr);
  // The back button carries the title of the screen below, while the title label shows the top
  // screen.
  EXPECT_EQ(bar->backButton()->currentTitle(), "‹ Home");
  EXPECT_EQ(bar->titleLabel()->text(), "Detail");
  finger->tap(*bar->backButton());
  // The tap reaches the override at once; the clock is then moved past the pop's animation before
  // the stack and bar are checked.
  EXPECT_EQ(nav->pops, 1);
  clock().advance(0.35);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  window->layoutIfNeeded();
  EXPECT_EQ(bar->backButton(), nullptr);
  EXPECT_EQ(bar->titleLabel()->text(), "Home");
}

TEST_F(NavigationTest, AScreenOnAStackIsNotPushedASecondTime) {
  auto first = std::make_shared<NavigationController>(titled("Home"));
  auto second = std::make_shared<NavigationController>(titled("Other home"));
  window->setRootViewController(first);
  auto detail = titled("Detail");
  first->pushViewController(detail, false);
  // Pushing the same screen twice onto its own stack leaves the count at two, and pushing it onto
  // another stack is ignored, so it keeps its first navigation controller.
  first->pushViewController(detail, false);
  EXPECT_EQ(first->viewControllers().size(), 2u);
  second->pushViewController(detail, false);
  EXPECT_EQ(second->viewControllers().size(), 1u) << "a screen lives on one stack at a time";
  EXPECT_EQ(detail->navigationController(), first);
}

TEST_F(NavigationTest, BarItemsAndTitleFollowTheTopScreen) {
  auto top = titled("Top");
  auto nav = std::make_shared<NavigationController>(top);
  window->setRootViewController(nav);
  auto left = makeView<Button>({0, 10, 30, 30});
  int taps = 0;
  left->addAction([&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
  top->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(left));
  int rightTaps = 0;
  auto owner = std::make_shared<int>(0);
  top->navigationItem().setRightBarButtonItem(
      BarButtonItem::withTitle("Edit", owner, [&](BarButtonItem&) { ++rightTaps; }));
  window->layoutIfNeeded();
  auto bar = nav->navigationBar();
  EXPECT_EQ(bar->leftView(), left);
  // The custom view was made at x 0 and sits at x 5 after layout, so the bar, not the caller,
  // decides where items go.
  EXPECT_EQ(left->frame().x(), 5) << "the bar places its items";
  finger->tap(*left);
  finger->tap(*bar->rightView());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(rightTaps, 1);
  owner.reset();  // the item's target is gone
  // With the shared owner released, the Edit item's action no longer runs, so the item does not
  // keep its owner alive.
  finger->tap(*bar->rightView());
  EXPECT_EQ(rightTaps, 1);
  // Renaming the top screen reaches the bar on the next layout pass.
  top->setTitle("Renamed");
  window->layoutIfNeeded();
  EXPECT_EQ(bar->titleLabel()->text(), "Renamed");
}

TEST_F(NavigationTest, DefaultTitleAttributesReachBarsMadeLater) {
  TitleTextAttributes white;
  white.color = platform::base::Color::white();
  white.font = platform::render::Font::named("Helvetica", 18);
  // Set before any controller exists, which shows that bars made later pick up the default.
  NavigationBar::setDefaultTitleTextAttributes(white);
  auto nav = std::make_shared<NavigationController>(titled("T"));
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  EXPECT_EQ(nav->navigationBar()->titleLabel()->textColor(), platform::base::Color::white());
  EXPECT_EQ(nav->navigationBar()->titleLabel()->font().size, 18);
}

TEST_F(NavigationTest, TabsAskTheDelegateAndSwapScreens) {
  struct Delegate : TabBarControllerDelegate {
    bool allow = true;
    std::vector<std::string> selected;
    // Returning false vetoes a tap on a tab; the test flips allow between its two taps.
    bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
    void didSelectViewController(TabBarController&, ViewController& vc) override { selected.push_back(vc.title()); }
  };
  auto tabs = std::make_shared<TabBarController>();
  auto d = std::make_shared<Delegate>();
  tabs->setDelegate(d);
  auto one = titled("One"), two = titled("Two");
  tabs->setViewControllers({one, two});
  window->setRootViewController(tabs);
  window->layoutIfNeeded();
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(one->appearanceState(), AppearanceState::Appeared);
  auto buttons = tabs->tabBar()->buttons();
  ASSERT_EQ(buttons.size(), 2u);
  d->allow = false;
  finger->tap(*buttons[1]);
  // The vetoed tap leaves the first tab selected and records nothing.
  EXPECT_EQ(tabs->selectedIndex(), 0);
  d->allow = true;
  finger->tap(*buttons[1]);
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(d->selected, std::vector<std::string>{"Two"});
  EXPECT_EQ(one->appearanceState(), AppearanceState::Disappeared);
  EXPECT_EQ(two->appearanceState(), AppearanceState::Appeared);
  // The window is 568 points high and the tab bar takes 49 of them, leaving 519 for the selected
  // screen.
  EXPECT_EQ(two->view()->frame(), (platform::base::Rect{0, 0, 320, 519}));
  // The screen left behind is taken out of the view tree, not just covered.
  EXPECT_EQ(one->view()->superview(), nullptr);
  tabs->setSelectedIndex(0);  // in code: nobody asked
  // A selection made in code does not reach didSelectViewController, yet the first tab's button
  // still shows as selected.
  EXPECT_EQ(d->selected.size(), 1u);
  EXPECT_TRUE(buttons[0]->isSelected());
}

// A screen pushed with hidesBottomBarWhenPushed takes the tab bar's room
// until it is popped; one pushed without it leaves the bar.
TEST_F(NavigationTest, APushedScreenCanHideTheTabBarUntilItIsPopped) {
  auto tabs = std::make_shared<TabBarController>();
  auto root = titled("Lines");
  auto nav = std::make_shared<NavigationController>(root);
  tabs->setViewControllers({nav, titled("Stops")});
  window->setRootViewController(tabs);
  window->layoutIfNeeded();
  ASSERT_FALSE(tabs->tabBar()->isHidden());
  // The navigation controller inside the first tab gets the 519 points above the tab bar.
  EXPECT_EQ(nav->view()->frame().height(), 519);

  auto plain = titled("Plain");
  nav->pushViewController(plain, false);
  window->layoutIfNeeded();
  EXPECT_FALSE(tabs->tabBar()->isHidden());

  auto line = titled("Line");
  line->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(line, false);
  window->layoutIfNeeded();
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  // With the bar hidden, the navigation controller grows to the full 568 points.
  EXPECT_EQ(nav->view()->frame().height(), 568);

  nav->popViewControllerAnimated(false);
  window->layoutIfNeeded();
  // Popping the screen that asked for the room brings the bar back, since Plain is on top again.
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  EXPECT_EQ(nav->view()->frame().height(), 519);
}

// A selected tab's title takes the item's own colour when it has one, else the bar's tint.
TEST_F(NavigationTest, SelectedTabTitleTakesTheItemsColour) {
  // Renders the button at scale 1 and counts pixels that are mostly opaque, high in red and low in
  // green and blue.
  auto countRed = [](TabBarButton& button) {
    auto image = snapshot(button, 1);
    int red = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x) {
        auto c = image->pixel(x, y);
        if (c.a > 0.5 && c.r > 0.8 && c.g < 0.3 && c.b < 0.3) ++red;
      }
    return red;
  };
  auto item = std::make_shared<TabBarItem>();
  item->setTitle("航班");
  TabBarButton button(item);
  button.setFrame({0, 0, 80, 49});
  button.setSelected(true);
  // Selected, with no colour of its own, the title draws no such pixel, so the bar's tint is not
  // this red.
  EXPECT_EQ(countRed(button), 0);
  item->setSelectedTitleColor(platform::base::Color::rgba(255, 0, 0));
  EXPECT_GT(countRed(button), 5);
  button.setSelected(false);
  // Deselecting drops the item's selected colour again.
  EXPECT_EQ(countRed(button), 0);
}
