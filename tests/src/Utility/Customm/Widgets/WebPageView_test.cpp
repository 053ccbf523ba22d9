// The web view: pages fetched from a loopback server, their text and links, failures and refusals.
#include "src/Utility/Customm/Widgets/WebPageView.h"

#include <gtest/gtest.h>

#include "platform/ui/scroll_view.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/fake_http_server.h"

using namespace platform::ui;
using hesha::test::FakeReply;

namespace {

struct Events : WebPageViewDelegate {
  std::string log;
  std::vector<platform::net::Error> errors;
  void webViewDidStartLoad(WebPageView&) override { log += "S"; }
  void webViewDidFinishLoad(WebPageView&) override { log += "F"; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& e) override {
    log += "E";
    errors.push_back(e);
  }
};

class WebPageViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    web = makeView<WebPageView>({0, 64, 320, 504});
    window->addSubview(web);
    events = std::make_shared<Events>();
    web->setDelegate(events);
  }
  // Loads and runs the loop until the load has ended.
  void load(const std::string& address) {
    size_t before = events->log.size();
    web->loadRequest(address);
    ASSERT_TRUE(waitFor([&] {
      auto tail = events->log.substr(before);
      return tail.find('F') != std::string::npos || tail.find('E') != std::string::npos;
    }));
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> texts;
    for (auto& v : web->contentView()->subviews())
      if (auto label = std::dynamic_pointer_cast<Label>(v)) texts.push_back(label->text());
    return texts;
  }
  std::shared_ptr<WebLinkLabel> link(const std::string& text) {
    for (auto& v : web->contentView()->subviews())
      if (auto l = std::dynamic_pointer_cast<WebLinkLabel>(v); l && l->text() == text) return l;
    return nullptr;
  }
  hesha::test::FakeHttpServer server;
  std::shared_ptr<WebPageView> web;
  std::shared_ptr<Events> events;
};

TEST_F(WebPageViewTest, ShowsThePagesTextAndFollowsATappedLink) {
  server.on("/pages/ad.html",
            FakeReply::of(200, "text/html; charset=utf-8",
                          "<html><head><title>广告</title></head><body><h1>禾沙公交</h1>"
                          "<p>新线路开通</p><p><a href=\"detail.html\">查看详情</a></p></body></html>"));
  server.on("/pages/detail.html", FakeReply::of(200, "text/plain", "第一行\r\n\r\n第二行\n"));
  load(server.baseUrl() + "pages/ad.html");
  EXPECT_EQ(events->log, "SF");
  EXPECT_EQ(web->page().title, "广告");
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"禾沙公交", "新线路开通", "查看详情"}));
  auto detail = link("查看详情");
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->address(), server.baseUrl() + "pages/detail.html");

  ASSERT_TRUE(finger->tap(*detail));
  ASSERT_TRUE(waitFor([&] { return events->log == "SFSF"; }));
  EXPECT_EQ(server.lastRequest().path, "/pages/detail.html");
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"第一行", "第二行"}));
}

TEST_F(WebPageViewTest, ALongPageScrollsUnderTheFinger) {
  std::string body;
  for (int i = 0; i < 60; ++i) body += "<p>第" + std::to_string(i) + "段</p>";
  server.on("/long.html", FakeReply::of(200, "text/html", body));
  load(server.baseUrl() + "long.html");
  auto scroller = web->contentView();
  EXPECT_GT(scroller->contentSize().height, web->bounds().size.height);
  finger->drag({160, 500}, {160, 200});
  clock().advance(5);
  EXPECT_GT(scroller->contentOffset().y, 200);
  EXPECT_LE(scroller->contentOffset().y, scroller->maxContentOffset().y);
}

TEST_F(WebPageViewTest, FailuresCarryTheNetworkErrorAndOnlyWebAddressesLoad) {
  struct Case {
    std::string address;
    std::string log;
    int code;
  };
  std::string closedBase;
  {
    hesha::test::FakeHttpServer closed;  // nothing listens on its port afterwards
    closedBase = closed.baseUrl();
  }
  const Case cases[] = {
      {server.baseUrl() + "missing.html", "SE", platform::net::error_code::kBadServerResponse},
      {closedBase + "page.html", "SE", platform::net::error_code::kCannotConnect},
      {"ftp://127.0.0.1/file.txt", "E", WebPageView::kUnsupportedURL},
      {"file:///etc/passwd", "E", WebPageView::kUnsupportedURL},
      {"javascript:alert(1)", "E", WebPageView::kUnsupportedURL},
      {"", "E", WebPageView::kUnsupportedURL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    events->log.clear();
    events->errors.clear();
    load(c.address);
    EXPECT_EQ(events->log, c.log);
    ASSERT_EQ(events->errors.size(), 1u);
    EXPECT_EQ(events->errors[0].code, c.code);
    EXPECT_EQ(events->errors[0].domain, platform::net::kNetworkErrorDomain);
  }
  EXPECT_EQ(server.requestCount(), 1u);  // refused addresses are never fetched
}

TEST_F(WebPageViewTest, ANewLoadCancelsTheOneUnderWay) {
  FakeReply slow = FakeReply::of(200, "text/html", "<p>slow</p>");
  slow.hold = true;
  server.on("/slow.html", slow);
  server.on("/fast.html", FakeReply::of(200, "text/html", "<p>fast</p>"));
  web->loadRequest(server.baseUrl() + "slow.html");
  EXPECT_EQ(events->log, "");  // the start is reported from the main loop
  ASSERT_TRUE(waitFor([&] { return events->log == "S"; }));
  ASSERT_TRUE(server.waitForHeld(1));
  load(server.baseUrl() + "fast.html");
  ASSERT_TRUE(waitFor([&] { return events->log == "SESF"; }));
  EXPECT_EQ(events->errors[0].code, platform::net::error_code::kCancelled);
  server.releaseAll();
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"fast"});
}

}  // namespace
