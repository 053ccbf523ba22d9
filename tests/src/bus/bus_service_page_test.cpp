// The service page's address: each value escaped on its own, the user id
// only when logged in; and the page's links kept on the user server.
#include <gtest/gtest.h>

#include "src/bus/BusServiceViewController.h"
#include "tests/src/bus/bus_screen_env.h"

namespace hesha::test {
namespace {

class BusServicePageTest : public BusScreenTest {};

// The expected address is the user server's address, a slash, the submit method's path, and then
// the query of each case.
TEST_F(BusServicePageTest, AddressEscapesEachValue) {
  const std::string base = platform::base::textOf(config_, "HttpServerUserAddr") + "/" +
                           platform::base::textOf(config_, "Hesha_BusServerce_Submit");
  struct Case {
    const char* why;
    const char* user;  // nullptr: logged out
    platform::base::Record line;
    const char* query;
  };
  // Each value is escaped on its own. In 12路&K1 the & becomes %26 and 路 its three UTF-8 bytes, the
  // = of L=1 becomes %3D, and the comma between latitude and longitude becomes %2C. Coordinates
  // show six decimals, so 30.2741 reads 30.274100. When logged out, userId is empty, and a line
  // with no lineID gives an empty busLineId.
  const Case cases[] = {
      {"Chinese and &",
       "1001",
       {{"lineName", "12路&K1"}, {"lineID", "L=1"}},
       "?userId=1001&busLineName=12%E8%B7%AF%26K1&busLineId=L%3D1&location=30.274100%2C120.155100"},
      {"logged out, no id",
       nullptr,
       {{"lineName", "B2路"}},
       "?userId=&busLineName=B2%E8%B7%AF&busLineId=&location=30.274100%2C120.155100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.user)
      logIn(c.user);
    else
      logOut();
    // A new page is made for each case, after the log-in state has been set.
    BusServiceViewController page;
    page.setM_pLineMsgDic(c.line);
    EXPECT_EQ(page.pageAddress(30.2741, 120.1551), base + c.query);
  }
}

TEST_F(BusServicePageTest, TheUserServerServesTheLinesPage) {
  logIn();
  authoriseLocation();
  auto page = std::make_shared<BusServiceViewController>();
  page->setM_pLineMsgDic({{"lineName", "12路"}, {"lineID", "L12"}});
  nav_->pushViewController(page, false);
  drain();
  // The wait ends only once the loaded page has a title. On a timeout the failure shows the
  // address and any alert text.
  ASSERT_TRUE(waitFor([&] {
    return page->webView() && !page->webView()->isLoading() && !page->webView()->title().empty();
  })) << page->webView()->address()
      << " " << alertMessage();
  EXPECT_TRUE(alerts().empty()) << alertMessage();
  EXPECT_EQ(page->webView()->title(), "服务评价");
  EXPECT_NE(page->webView()->address().find("12%E8%B7%AF"), std::string::npos);
}

TEST_F(BusServicePageTest, LinksStayOnTheUserServer) {
  auto page = std::make_shared<BusServiceViewController>();
  WebPageView web;
  const std::string home = platform::base::textOf(config_, "HttpServerUserAddr");
  // Only an address under the user server's own address may load inside the page; another site and
  // a tel address are refused.
  EXPECT_TRUE(
      page->shouldStartLoadWithRequest(web, home + "/bus/rate.do?rating=5", WebNavigationType::LinkClicked, ""));
  EXPECT_FALSE(page->shouldStartLoadWithRequest(web, "https://example.com/x", WebNavigationType::LinkClicked, ""));
  EXPECT_FALSE(page->shouldStartLoadWithRequest(web, "tel://123", WebNavigationType::LinkClicked, ""));
}

}  // namespace
}  // namespace hesha::test
