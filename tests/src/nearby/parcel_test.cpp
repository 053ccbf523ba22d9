// The parcel page: which requests load, and how each one changes the bar and
// the page area, on a tall and a short screen; and the courier site end to end.
#include <gtest/gtest.h>

#include "platform/device/open_url.h"
#include "platform/ui/application.h"
#include "src/nearby/ExpressWebViewController.h"
#include "src/nearby/NearbyScreens.h"
#include "tests/src/app/user_center_lists_env.h"

namespace hesha::test {
namespace {

using platform::base::Rect;
using platform::ui::localized;

// Fixture for the parcel page on top of the user-center list environment, with the navigation
// controller and alerts that environment provides.
class ParcelTest : public UserCenterListTest {
 protected:
  // The nearby screens are registered so that open() can create the page by its class name.
  void SetUp() override {
    UserCenterListTest::SetUp();
    registerNearbyScreens();
  }
  // The request test switches between a 568- and a 480-point screen, so the 320×568 screen at
  // scale 2 is put back before the base teardown.
  void TearDown() override {
    platform::ui::Application::shared().setScreen({320, 568}, 2);
    UserCenterListTest::TearDown();
  }
  std::shared_ptr<ExpressWebViewController> openParcel() {
    return open<ExpressWebViewController>(ExpressWebViewController::kClassName);
  }
  // The courier site's full address comes from the "ExpressSiteAddr" configuration key.
  std::string site() const { return platform::base::textOf(config_, "ExpressSiteAddr"); }
  // http://127.0.0.1:PORT
  std::string origin() const { return site().substr(0, site().find('/', 8)); }
};

TEST_F(ParcelTest, TheIndexAddressKeepsThePortAndTheCheckReadsPastIt) {
  EXPECT_EQ(ExpressWebViewController::indexAddress("http://127.0.0.1:8787/express/index.html"),
            "//127.0.0.1:8787/index_all.html#/index_all.html");
  EXPECT_EQ(ExpressWebViewController::indexAddress("http://kd.example/index_all.html?"),
            "//kd.example/index_all.html#/index_all.html");
  EXPECT_EQ(ExpressWebViewController::afterScheme("http://127.0.0.1:8787/a?x=result"), "//127.0.0.1:8787/a?x=result");
}

// Runs on both a tall and a short screen. A hidden bar gives the page area the whole screen
// height, and a shown bar leaves the height minus 64 (504 on 568, 416 on 480). Only links clicked
// to tel: or to another site reach the phone's opener. A redirect to another site and a
// javascript: link open nothing.
TEST_F(ParcelTest, EachRequestSetsTheBarAndThePageArea) {
  struct Case {
    const char* why;
    std::string path;  // after the origin; "!" + address for a whole address
    WebNavigationType type;
    const char* title;
    bool allowed;
    bool barHidden;
    Rect container;
    std::string opened = "";  // what a tapped link out of the site hands to the phone
  };
  // Both screen sizes run the same table, and SCOPED_TRACE names which one failed.
  for (bool tall : {true, false}) {
    SCOPED_TRACE(tall ? "tall" : "short");
    platform::ui::Application::shared().setScreen({320, tall ? 568.0 : 480.0}, 2);
    // "below" equals full - 64, the same height a shown bar leaves, so the index case reached from
    // a result page expects the shown-bar area.
    const double full = tall ? 568 : 480, below = tall ? 504 : 416;
    const Case cases[] = {
        {"select by redirect",
         "/express/select.html",
         WebNavigationType::Other,
         "快递查询",
         true,
         true,
         {0, 0, 320, full}},
        {"index again, titled otherwise",
         "/index_all.html#/index_all.html",
         WebNavigationType::Other,
         "快递查询",
         true,
         true,
         {0, 0, 320, full}},
        {"index again from the result",
         "/index_all.html#/index_all.html",
         WebNavigationType::Other,
         "查询结果",
         true,
         false,
         {0, 0, 320, below}},
        {"result in a query", "/express/x.html?q=result", WebNavigationType::Other, "", true, true, {0, 0, 320, full}},
        {"a link on a result page",
         "/express/result.html?no=1",
         WebNavigationType::LinkClicked,
         "查询结果",
         true,
         false,
         {0, 0, 320, full - 64}},
        {"a plain page by code",
         "/express/help.html",
         WebNavigationType::Other,
         "",
         true,
         false,
         {0, 0, 320, full - 64}},
        {"a telephone link: the dialler",
         "!tel:0570-87000000",
         WebNavigationType::LinkClicked,
         "",
         false,
         false,
         {0, 0, 320, full - 64},
         "tel:0570-87000000"},
        {"a link to another site: the browser",
         "!https://www.hesha-post.cn/",
         WebNavigationType::LinkClicked,
         "",
         false,
         false,
         {0, 0, 320, full - 64},
         "https://www.hesha-post.cn/"},
        {"another site by a redirect: nowhere",
         "!https://www.hesha-post.cn/",
         WebNavigationType::Other,
         "",
         false,
         false,
         {0, 0, 320, full - 64}},
        {"a script link: nowhere",
         "!javascript:alert(1)",
         WebNavigationType::LinkClicked,
         "",
         false,
         false,
         {0, 0, 320, full - 64}},
    };
    // A single page is opened per screen size and takes the cases in the order listed.
    auto page = openParcel();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      // A leading "!" marks a whole address. Any other path is appended to the site's origin,
      // which keeps the fake server's port.
      const std::string address = c.path[0] == '!' ? c.path.substr(1) : origin() + c.path;
      // The opener's record is cleared so that opened() holds only what this one request handed to
      // the phone.
      platform::device::URLOpener::reset();
      EXPECT_EQ(page->shouldStartLoadWithRequest(*page->webView(), address, c.type, c.title), c.allowed);
      EXPECT_EQ(platform::device::URLOpener::opened(),
                c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
      EXPECT_EQ(nav_->isNavigationBarHidden(), c.barHidden);
      EXPECT_EQ(page->container()->frame(), c.container);
      // With the bar hidden the web view is expected to fill the same full-height area as its
      // container.
      if (c.barHidden) {
        EXPECT_EQ(page->webView()->frame(), c.container);
      }
    }
    // Popping the page must bring the bar back, whichever case left it hidden.
    nav_->popViewControllerAnimated(false);
    drain();
    EXPECT_FALSE(nav_->isNavigationBarHidden()) << "leaving shows the bar";
  }
}

// Loads real pages from the fake courier site: the index, a redirect, a second page, and then a
// path the site does not answer.
TEST_F(ParcelTest, TheCourierSiteEndToEndAndAFailedLoad) {
  auto page = openParcel();
  auto web = page->webView();
  // The index is ready only once its title reads and loading has stopped. The drain that follows
  // lets the page react to the finished load.
  ASSERT_TRUE(waitFor([&] { return web->title() == "快递查询" && !web->isLoading(); }));
  drain();
  EXPECT_FALSE(page->isWaiting());
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  // The company choice comes by a redirect hop, which hides the bar.
  web->loadRequest(origin() + "/express/choose");
  // The company choice is reached through a redirect hop, and that hop must leave the bar hidden.
  ASSERT_TRUE(waitFor([&] { return web->title() == "选择快递公司" && !web->isLoading(); }));
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  // Every link of the index answers: the outlets too.
  web->loadRequest(origin() + "/express/outlets.html");
  ASSERT_TRUE(waitFor([&] { return web->title() == "网点查询" && !web->isLoading(); }));
  drain();
  EXPECT_TRUE(alerts().empty());
  // A page the site does not answer: the user is told, and nothing is left behind.
  web->loadRequest(origin() + "/express/closed.html");
  // The failing load has no title to wait for, so only the end of loading is awaited.
  ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
  drain();
  // The failure alert has an empty title, the localized bad-response message and a single
  // localized OK button.
  EXPECT_EQ(alertTexts(), (std::vector<std::string>{"", localized("The server returned a bad response."),
                                                    localized("OK")}));
  EXPECT_FALSE(page->isWaiting()) << "a failed load leaves no overlay";
  EXPECT_FALSE(nav_->isNavigationBarHidden()) << "nor a hidden bar";
  // After the failure the previously shown page, the outlets, stays in the web view.
  EXPECT_EQ(web->title(), "网点查询") << "the page shown stays";
}

}  // namespace
}  // namespace hesha::test
