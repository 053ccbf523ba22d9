/*
 * View controller loading, appearance order and navigation stacks are checked here. Each Screen
 * appends "name:event " to one log string owned by the fixture, so a single string shows the order
 * of calls across all screens. shown installs a navigation controller as the window's root and
 * then clears the log, so each expectation starts with the operation under test. Animated
 * transitions run on the virtual clock; advancing it 0.35 seconds ends a slide, and tests check
 * the log both during and after it.
 */
#include <gtest/gtest.h>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

// Screens that write what happens to them into one shared log.
class Screen : public ViewController {
 public:
  // log_ is a raw pointer to the fixture's string, so the fixture must outlive every Screen it
  // makes.
  Screen(std::string name, std::string* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { note("load"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }

 private:
  void note(const char* what) { *log_ += name_ + ":" + what + " "; }
  std::string name_;
  std::string* log_;
};

class ViewControllerTest : public hesha::test::UiTest {
 public:
  std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, &log); }
  // A navigation controller on screen with the given stack; the log starts empty.
  std::shared_ptr<NavigationController> shown(std::vector<std::shared_ptr<ViewController>> stack) {
    auto nav = std::make_shared<NavigationController>();
    nav->setViewControllers(std::move(stack), false);
    window->setRootViewController(nav);
    // Cleared after installing the root, so the setup's own load and appearance entries are
    // dropped.
    log.clear();
    return nav;
  }
  std::string log;
};

}  // namespace

TEST_F(ViewControllerTest, ViewLoadsLazilyOnce) {
  auto s = screen("A");
  EXPECT_FALSE(s->isViewLoaded());
  // view() loads on first call; the second call returns the same view and logs no second load.
  auto v = s->view();
  EXPECT_EQ(s->view(), v);
  EXPECT_EQ(log, "A:load ");
  EXPECT_EQ(v->viewController(), s);
  EXPECT_EQ(v->frame(), Application::shared().screenBounds());
}

TEST_F(ViewControllerTest, ContainersCallAppearanceInThePlatformOrder) {
  struct Case {
    const char* name;
    std::function<void(ViewControllerTest&, bool animated)> run;
    std::string expected;
    std::string whileSliding;  // the log before the slide ends (animated only)
  };
  // While a slide runs, only the will calls have happened. A presentation reports P:didAppear
  // before A:didDisappear, and a dismissal reports A:didAppear before P:didDisappear, unlike push
  // and pop.
  const Case cases[] = {
      {"push",
       [](ViewControllerTest& t, bool a) { t.shown({t.screen("A")})->pushViewController(t.screen("B"), a); },
       "B:load A:willDisappear B:willAppear A:didDisappear B:didAppear ", "B:load A:willDisappear B:willAppear "},
      {"pop",
       [](ViewControllerTest& t, bool a) { t.shown({t.screen("A"), t.screen("B")})->popViewControllerAnimated(a); },
       "A:load B:willDisappear A:willAppear B:didDisappear A:didAppear ", "A:load B:willDisappear A:willAppear "},
      {"pop to root",
       [](ViewControllerTest& t, bool a) {
         // Only the top screen C and the root A hear calls; B is dropped silently. A logs "load"
         // because a screen below the top of a stack has no view yet.
         t.shown({t.screen("A"), t.screen("B"), t.screen("C")})->popToRootViewControllerAnimated(a);
       },
       "A:load C:willDisappear A:willAppear C:didDisappear A:didAppear ", "A:load C:willDisappear A:willAppear "},
      {"set stack",
       [](ViewControllerTest& t, bool a) {
         auto nav = t.shown({t.screen("A"), t.screen("B")});
         // The root is kept and B is replaced by D, which plays out like a push of D.
         nav->setViewControllers({nav->viewControllers().front(), t.screen("D")}, a);
       },
       "D:load B:willDisappear D:willAppear B:didDisappear D:didAppear ", "D:load B:willDisappear D:willAppear "},
      {"present",
       [](ViewControllerTest& t, bool a) {
         auto nav = t.shown({t.screen("A")});
         nav->topViewController()->presentViewController(t.screen("P"), a);
       },
       "P:load A:willDisappear P:willAppear P:didAppear A:didDisappear ", "P:load A:willDisappear P:willAppear "},
      {"dismiss",
       [](ViewControllerTest& t, bool a) {
         auto nav = t.shown({t.screen("A")});
         auto p = t.screen("P");
         nav->presentViewController(p, false);
         // Cleared after the unanimated presentation, so the log holds only the dismissal.
         t.log.clear();
         p->dismissViewController(a);
       },
       "P:willDisappear A:willAppear A:didAppear P:didDisappear ", "P:willDisappear A:willAppear "},
  };
  for (bool animated : {false, true}) {
    for (auto& c : cases) {
      log.clear();
      c.run(*this, animated);
      if (animated) {
        EXPECT_EQ(log, c.whileSliding) << c.name << " while sliding";
        clock().advance(0.35);
      }
      EXPECT_EQ(log, c.expected) << c.name << (animated ? " animated" : "");
      // Clearing the root between cases lets the next case start from an empty window.
      window->setRootViewController(nullptr);
    }
  }
}

TEST_F(ViewControllerTest, PushedAndPoppedScreensJoinAndLeaveTheStackAndTheWindow) {
  auto a = screen("A");
  auto nav = shown({a});
  std::weak_ptr<ViewController> weakB;
  {
    auto b = screen("B");
    weakB = b;
    // Afterwards, b is held only by the stack and by the slide.
    nav->pushViewController(b, true);
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    clock().advance(0.35);
    EXPECT_EQ(b->view()->window(), window);
    // Once covered, A's view is taken out of the hierarchy.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(true), b);
  }
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // b's local pointer is out of scope, but the running pop keeps b alive until the slide ends.
  EXPECT_FALSE(weakB.expired()) << "kept until the slide ends";
  clock().advance(0.35);
  EXPECT_TRUE(weakB.expired());
  EXPECT_EQ(a->view()->window(), window);
  // A stack of one never pops its root, so the pop returns nullptr.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr) << "the root stays";
}

TEST_F(ViewControllerTest, AnotherOperationFinishesTheRunningSlideFirst) {
  auto nav = shown({screen("A")});
  nav->pushViewController(screen("B"), true);
  clock().advance(0.1);
  // This push arrives 0.1 seconds into B's slide. B's transition completes at once, with its did
  // calls logged, before C begins.
  nav->pushViewController(screen("C"), true);
  EXPECT_EQ(log,
            "B:load A:willDisappear B:willAppear A:didDisappear B:didAppear "
            "C:load B:willDisappear C:willAppear ");
  clock().advance(0.35);
  EXPECT_EQ(nav->topViewController()->view()->frame().x(), 0);
}

TEST_F(ViewControllerTest, InteractivePopCanBeCancelledOrFinished) {
  auto a = screen("A"), b = screen("B");
  auto nav = shown({a, b});
  ASSERT_TRUE(nav->beginInteractivePop());
  nav->updateInteractivePop(0.5);
  // Half of the 320-point width: B has slid 160 points to the right.
  EXPECT_EQ(b->view()->frame().x(), 160);
  nav->cancelInteractivePop(false);
  // Cancelling reverses the will calls, then ends with B staying on top; the stack keeps both
  // screens.
  EXPECT_EQ(log, "A:load B:willDisappear A:willAppear A:willDisappear B:willAppear A:didDisappear B:didAppear ");
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  log.clear();
  ASSERT_TRUE(nav->beginInteractivePop());
  nav->finishInteractivePop(true);
  clock().advance(0.35);
  EXPECT_EQ(log, "B:willDisappear A:willAppear B:didDisappear A:didAppear ");
  EXPECT_EQ(nav->topViewController(), a);
  EXPECT_EQ(a->view()->frame().x(), 0);
}

TEST_F(ViewControllerTest, PresentingTwiceIsRefusedAndDismissingFromInsideWorks) {
  auto nav = shown({screen("A")});
  auto p = screen("P"), q = screen("Q");
  bool presented = false;
  // Unanimated, the completion runs before presentViewController returns.
  nav->topViewController()->presentViewController(p, false, [&] { presented = true; });
  EXPECT_TRUE(presented);
  EXPECT_EQ(nav->presentedViewController(), p);
  EXPECT_EQ(p->presentingViewController(), nav);
  EXPECT_EQ(p->view()->window(), window);
  // One presentation is already up, so this is refused and q's view never loads.
  nav->presentViewController(q, false);
  EXPECT_EQ(nav->presentedViewController(), p);
  EXPECT_FALSE(q->isViewLoaded());
  bool dismissed = false;
  p->dismissViewController(true, [&] { dismissed = true; });
  clock().advance(0.35);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(p->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, ScreenViewSitsBelowTheBarUnlessItExtendsUnderIt) {
  auto a = screen("A");
  a->setEdgesForExtendedLayout(RectEdge::None);
  auto nav = shown({a});
  window->layoutIfNeeded();
  // Without extended layout, the view starts below a 64-point bar: 568 − 64 = 504 high.
  EXPECT_EQ(a->view()->frame(), (platform::base::Rect{0, 64, 320, 504}));
  auto b = screen("B");
  nav->pushViewController(b, false);
  window->layoutIfNeeded();
  // B keeps the default edges, so it fills the whole screen under the bar.
  EXPECT_EQ(b->view()->frame(), (platform::base::Rect{0, 0, 320, 568}));
  nav->setNavigationBarHidden(true);
  a->view();
  nav->popViewControllerAnimated(false);
  window->layoutIfNeeded();
  EXPECT_EQ(a->view()->frame(), (platform::base::Rect{0, 0, 320, 568}));
}
