// The web page screen: its page, its overlay and what each failure shows.
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/fake_http_server.h"

using namespace platform::ui;
using hesha::test::FakeReply;
using platform::net::Error;

namespace {

// The window's root is a main navigation controller, and the toolkit screen services are installed
// so that each alert lands in AlertView.
class WebScreenTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setLanguage("zh-Hans");
    installToolkitScreenServices();  // the screen's alerts go through the app's one alert
    nav = makeMainNavigationController(std::make_shared<BasicViewController>());
    window->setRootViewController(nav);
  }
  void TearDown() override {
    // Alerts left open by a failed expectation are dismissed before the services are removed, so
    // the next test starts with none visible.
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    setScreenServices(nullptr);
    UiTest::TearDown();
  }
  // The screen is pushed without animation and then laid out, so its web view exists and loading
  // has begun before open returns.
  std::shared_ptr<DUIWebViewController> open(const std::string& address) {
    auto page = std::make_shared<DUIWebViewController>();
    page->setM_pUrlStr(address);
    nav->pushViewController(page, false);
    window->layoutIfNeeded();
    return page;
  }
  // All visible alerts are collected, so one comparison checks both how many alerts show and what
  // they say.
  std::vector<std::string> alertMessages() {
    std::vector<std::string> messages;
    for (auto& alert : AlertView::visibleAlerts()) messages.push_back(alert->messageLabel()->text());
    return messages;
  }
  std::shared_ptr<NavigationController> nav;
};

TEST_F(WebScreenTest, ShowsThePageUnderItsTitleWithTheOverlayWhileItLoads) {
  hesha::test::FakeHttpServer server;
  FakeReply page = FakeReply::of(200, "text/html", "<title>新线路今日开通</title><p>详情见站牌</p>");
  // A held reply stays with the server until releaseAll, which keeps the load open long enough for
  // the overlay to be seen.
  page.hold = true;
  server.on("/ad.html", page);
  auto screen = open(server.baseUrl() + "ad.html");
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "详情");
  auto web = screen->m_pEventsWeeb();
  ASSERT_TRUE(web);
  // The web view's size is 320 by 568 - 20 - 44 = 504.
  EXPECT_EQ(web->frame(), (platform::base::Rect{0, 0, 320, 568 - 20 - 44}));

  // The test waits until the request has reached the server before it looks for the overlay, so
  // the check cannot run ahead of the load.
  ASSERT_TRUE(server.waitForHeld(1));
  ASSERT_TRUE(waitFor([&] { return screen->m_pProgressHUD().isShowing(); }));
  const auto huds = platform::ui::ProgressHUD::visibleHUDs(*screen->view());
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->labelText(), localized("Please wait..."));
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !screen->m_pProgressHUD().isShowing(); }));
  EXPECT_EQ(web->title(), "新线路今日开通");
  EXPECT_TRUE(alertMessages().empty());
}

TEST_F(WebScreenTest, WithoutAnAddressOnlyTheAlertShows) {
  // Empty, "(null)" and "<null>" all count as no address: no web view is built and only the
  // kNoPage alert shows. Each is dismissed and popped so the next pass starts clean.
  for (const char* address : {"", "(null)", "<null>"}) {
    SCOPED_TRACE(address);
    auto screen = open(address);
    EXPECT_FALSE(screen->m_pEventsWeeb());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{DUIWebViewController::kNoPage});
    EXPECT_EQ(AlertView::visibleAlerts()[0]->titleLabel()->text(), localized("Alert"));
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    nav->popViewControllerAnimated(false);
  }
}

// Code -1009 shows kOffline in any domain. -999 and 102 show nothing, but only in the network
// domain; the same -999 in another domain falls through to the unknown-error text. The overlay
// must be hidden after every failure.
TEST_F(WebScreenTest, EachFailureShowsWhatItShould) {
  struct Case {
    Error error;
    std::string shown;  // "" for no alert
  };
  const std::string domain = platform::net::kNetworkErrorDomain;
  const Case cases[] = {
      {{-1009, domain, "offline", 0}, DUIWebViewController::kOffline},
      {{-1009, "OtherDomain", "offline", 0}, DUIWebViewController::kOffline},
      {{-999, domain, "cancelled", 0}, ""},
      {{102, domain, "interrupted", 0}, ""},
      {{-999, "OtherDomain", "cancelled", 0}, localized("An unknown error occurred.")},
      {{-1001, domain, "timed out", 0}, localized("The request timed out.")},
  };
  hesha::test::FakeHttpServer server;
  FakeReply never = FakeReply::of(200, "text/html", "");
  never.hold = true;  // the page itself never ends: only the failures below do
  server.on("/page.html", never);
  auto screen = open(server.baseUrl() + "page.html");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.code);
    // Each failure is fed straight to the delegate method, while the held page load is still
    // pending.
    screen->webViewDidFailLoadWithError(*screen->m_pEventsWeeb(), c.error);
    EXPECT_EQ(alertMessages(), c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    EXPECT_FALSE(screen->m_pProgressHUD().isShowing());
    for (auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    // The pages that show a failed load untitled say the same, untitled.
    DUIWebViewController::showFailureAlert(c.error);
    EXPECT_EQ(alertMessages(), c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
    for (auto& alert : AlertView::visibleAlerts()) {
      EXPECT_EQ(alert->titleLabel()->text(), "");
      alert->dismissWithClickedButtonIndex(0, false);
    }
  }
  // Gone before the server lets its held reply go.
  nav->popViewControllerAnimated(false);
  screen.reset();
}

TEST_F(WebScreenTest, ServerFailuresAndRefusedAddressesEndInAnAlert) {
  hesha::test::FakeHttpServer server;
  struct Case {
    std::string address;
    std::string shown;
  };
  // tel: and file: addresses are refused before any request is made, so only the missing page
  // reaches the server and requestCount ends at 1.
  const Case cases[] = {
      {server.baseUrl() + "gone.html", localized("The server returned a bad response.")},
      {"tel:10086", localized("The URL is not supported.")},
      {"file:///etc/hosts", localized("The URL is not supported.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    open(c.address);
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{c.shown});
    AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    nav->popViewControllerAnimated(false);
  }
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
