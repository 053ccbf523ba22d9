// The toolkit's side of the core's screen services, driven through the core.
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/device/open_url.h"
#include "platform/render/image.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Rect;

namespace {

// Registered under the login screen's name, it reports the class name the tests look for.
struct LoginScreen : BasicViewController {
  using BasicViewController::BasicViewController;
  std::string className() const override { return "LoginViewController"; }
};

class ScreenServicesTest : public hesha::test::UiTest {
 protected:
  // Each test has a home screen with a second screen pushed on top, inside the main navigation
  // controller.
  void SetUp() override {
    UiTest::SetUp();
    setLanguage("en");
    platform::render::setImageSearchPath(hesha::test::resourcesDir());
    installToolkitScreenServices();
    ScreenRegistry::shared().add<LoginScreen>(ScreenServicesImpl::kLoginScreen);
    home = std::make_shared<BasicViewController>();
    nav = makeMainNavigationController(home);
    window->setRootViewController(nav);
    screen = std::make_shared<BasicViewController>();
    nav->pushViewController(screen, false);
  }
  void TearDown() override {
    // Alerts still showing are dismissed without animation, so none carries over into the next
    // test.
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    ScreenRegistry::shared().remove(ScreenServicesImpl::kLoginScreen);
    platform::device::URLOpener::reset();
    setScreenServices(nullptr);
    UiTest::TearDown();
  }
  // Gives the alert shown last, or null when none is visible.
  std::shared_ptr<AlertView> alert() {
    auto alerts = AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
  // Taps the alert button with the given title, then advances the clock a second so the alert can
  // go. The test fails if no button has that title.
  void press(const std::string& title) {
    auto shown = alert();
    ASSERT_TRUE(shown);
    for (int i = 0; i < shown->numberOfButtons(); ++i) {
      if (shown->buttonTitleAtIndex(i) == title) {
        ASSERT_TRUE(finger->tap(*shown->buttonAtIndex(i)));
        clock().advance(1);
        return;
      }
    }
    FAIL() << "no button " << title;
  }
  std::shared_ptr<BasicViewController> home, screen;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(ScreenServicesTest, LoggedOutPromptButtonsOpenTheLoginPageOrLeave) {
  struct Case {
    bool leaveOnCancel;
    std::string button;
    std::string topAfter;  // class of the screen on top afterwards
  };
  // OK always opens the login page. Cancel goes back to home only in the leaving variant, and
  // otherwise stays on the screen. The alert's tag tells the two variants apart.
  const Case cases[] = {
      {true, "OK", "LoginViewController"},
      {false, "OK", "LoginViewController"},
      {true, "Cancel", "home"},
      {false, "Cancel", "screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button + (c.leaveOnCancel ? " leave" : " stay"));
    // The stack is reset for each case, because the case before may have pushed the login page or
    // popped the screen.
    nav->setViewControllers({home, screen}, false);
    if (c.leaveOnCancel)
      ExamplesOfobjects::userLoginOutState(screen);
    else
      ExamplesOfobjects::userLoginOutPromtState(screen);
    auto shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->titleLabel()->text(), "Alert");
    EXPECT_EQ(shown->messageLabel()->text(), std::string(ExamplesOfobjects::kLoginOutMessage));
    EXPECT_EQ(shown->tag(),
              c.leaveOnCancel ? ExamplesOfobjects::kLoginOutLeaveTag : ExamplesOfobjects::kLoginOutStayTag);
    press(c.button);
    EXPECT_FALSE(alert());
    auto top = nav->topViewController();
    // "home" and "screen" mean the fixture's own controllers, compared by pointer; any other value
    // is a class name.
    if (c.topAfter == "home")
      EXPECT_EQ(top, home);
    else if (c.topAfter == "screen")
      EXPECT_EQ(top, screen);
    else
      EXPECT_EQ(top->className(), c.topAfter);
  }
}

TEST_F(ScreenServicesTest, LoginPagePresentedInAWrapperAndNothingWithoutARegisteredPage) {
  ExamplesOfobjects::pushToLoginPage(screen);
  clock().advance(1);
  auto wrapper = std::dynamic_pointer_cast<NavigationController>(screen->presentedViewController());
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->topViewController()->className(), "LoginViewController");
  EXPECT_TRUE(wrapper->navigationBar()->backgroundImage());
  wrapper->dismissViewController(false);

  // With the login page no longer registered, neither call pushes or presents anything.
  ScreenRegistry::shared().remove(ScreenServicesImpl::kLoginScreen);
  ExamplesOfobjects::LoginPageMehtod(screen);
  ExamplesOfobjects::pushToLoginPage(screen);
  clock().advance(1);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(ScreenServicesTest, MessageAlertShowsLocalisedTextsAndNothingForAnEmptyMessage) {
  setLanguage("zh-Hans");
  // An empty message shows no alert at all.
  ExamplesOfobjects::showMessageAlert(AlertText::key(""));
  EXPECT_FALSE(alert());
  ExamplesOfobjects::showMessageAlert(AlertText::key("加载页面不存在"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->titleLabel()->text(), localized("Alert"));
  EXPECT_EQ(alert()->buttonTitleAtIndex(0), "确定");
  alert()->dismissWithClickedButtonIndex(0, false);
  // A key is looked up; the same text from a server is shown as it comes.
  ExamplesOfobjects::showMessageAlert(AlertText::key("Logout"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message(), localized("Logout"));
  EXPECT_NE(alert()->message(), "Logout");
  alert()->dismissWithClickedButtonIndex(0, false);
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer("Logout"));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message(), "Logout");
}

TEST_F(ScreenServicesTest, ZoomButtonsSitLowerOnTheTallScreenAndCallTheirAction) {
  struct Case {
    platform::base::Size points;
    double scale;
    double zoomY, lineY, minusY;
  };
  // The 568-point screen puts the zoom button at 389; the others put it at 301. The 1-point line
  // lies 50 below it, and the minus button starts 52 below it, where the 52-point zoom button ends
  // (301 + 52 = 353).
  const Case cases[] = {{{320, 568}, 2, 389, 439, 441}, {{375, 667}, 2, 301, 351, 353}, {{320, 480}, 2, 301, 351, 353}};
  for (const auto& c : cases) {
    Application::shared().setScreen(c.points, c.scale);
    auto map = std::make_shared<BasicViewController>();
    int zooms = 0;
    ExamplesOfobjects::zoomMapBtn(map, [&] { ++zooms; });
    ExamplesOfobjects::minusMapBtn(map, [] {});
    const auto& views = map->view()->subviews();
    // The subviews are, in order, the zoom button, the line and the minus button.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0]->frame(), (Rect{265, c.zoomY, 52, 52}));
    EXPECT_EQ(std::dynamic_pointer_cast<Button>(views[0])->backgroundImage(ControlState::Normal),
              platform::render::imageNamed("map_big"));
    EXPECT_EQ(views[1]->frame(), (Rect{270, c.lineY, 42, 1}));
    EXPECT_EQ(views[2]->frame(), (Rect{265, c.minusY, 52, 52}));
    // The screen is pushed and laid out, so the tap lands on the zoom button.
    nav->pushViewController(map, false);
    nav->view()->layoutIfNeeded();
    finger->tap(*views[0]);
    EXPECT_EQ(zooms, 1);
  }
}

TEST_F(ScreenServicesTest, UnreadBadgeSitsInTheMiddleOfAWholePointContainer) {
  // The rect is widened to whole points. The origin 45.4 drops to 45, the right edge 75.4 rises to
  // 76 (width 31), and the bottom 29.5 rises to 30 (height 20).
  auto views = screenServices()->makeBadge({45.4, 10, 30, 19.5});
  ASSERT_TRUE(views.container);
  EXPECT_EQ(views.container->frame(), (Rect{45, 10, 31, 20}));
  auto badge = std::dynamic_pointer_cast<BadgeView>(views.badge);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->superview(), views.container);
  EXPECT_EQ(badge->badgeAlignment(), BadgeAlignment::Center);
  badge->setBadgeText("3");
  EXPECT_FALSE(badge->isHidden());
  // An empty text hides the badge.
  badge->setBadgeText("");
  EXPECT_TRUE(badge->isHidden());
}

TEST_F(ScreenServicesTest, BordersAndAddresses) {
  auto view = makeView<View>({0, 0, 100, 100});
  // The arguments are corner radius 5, then red, green and blue, then border width 2. The layer is
  // made to clip to its corners.
  LocalCfg::changeCtrl(view, 5, 0.5f, 0.25f, 1, 2);
  EXPECT_EQ(view->cornerRadius(), 5);
  EXPECT_EQ(view->borderWidth(), 2);
  EXPECT_EQ(view->borderColor(), (platform::base::Color{0.5, 0.25, 1, 1}));
  EXPECT_TRUE(view->masksToBounds());

  EXPECT_TRUE(LocalCfg::goDownLoadPage("https://hesha-city.cn/app"));
  // The spaces are dropped from the number in the tel address, and both addresses are opened in
  // call order.
  EXPECT_TRUE(LocalCfg::getPhoneNum("0571-8888 8888"));
  EXPECT_EQ(platform::device::URLOpener::opened(),
            (std::vector<std::string>{"https://hesha-city.cn/app", "tel:0571-88888888"}));
}

}  // namespace
