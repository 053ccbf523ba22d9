// The web view: pages fetched from a loopback server with their style sheets
// and pictures, drawn with their layout, links that follow, failures and refusals.
#include "src/Utility/Customm/Widgets/WebPageView.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/render/gif_fixture.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/pictures_hold.h"

using namespace platform::ui;
using hesha::test::FakeReply;
using platform::base::Color;
using platform::base::Rect;

namespace {

struct Events : WebPageViewDelegate {
  std::string log;
  std::vector<platform::net::Error> errors;
  // Each check: "<type> <address path> [<shown title>]"; refuse: addresses ending so are refused.
  std::vector<std::string> checks;
  std::string refuse = "#none";
  bool shouldStartLoadWithRequest(WebPageView&, const std::string& address, WebNavigationType type,
                                  const std::string& title) override {
    static const char* names[] = {"link", "form", "backforward", "reload", "other"};
    const auto path = address.find('/', 8);
    checks.push_back(std::string(names[static_cast<int>(type)]) + " " +
                     (path == std::string::npos ? address : address.substr(path)) + " [" + title + "]");
    return !address.ends_with(refuse);
  }
  void webViewDidStartLoad(WebPageView&) override { log += "S"; }
  void webViewDidFinishLoad(WebPageView&) override { log += "F"; }
  void webViewDidFailLoadWithError(WebPageView&, const platform::net::Error& e) override {
    log += "E";
    errors.push_back(e);
  }
};

// A PNG of one colour, as a server would send it.
std::string pngOf(int width, int height, const Color& color) {
  auto image = platform::render::Image::create(width, height, 1.0);
  {
    platform::render::Canvas canvas(image);
    canvas.fillRect(Rect{0, 0, double(width), double(height)}, color);
  }
  auto path = std::filesystem::temp_directory_path() / ("hesha-web-" + std::to_string(::getpid()) + ".png");
  image->writePng(path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(path);
  return bytes.str();
}

// Holds each picture's decode as it starts until let go, keeping what
// tells it to stop.
struct DecodeGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int started = 0;
  std::function<bool()> stop;

  WebPageView::DecodeStarting hook(const std::shared_ptr<DecodeGate>& self) {
    return [self](const std::function<bool()>& stop) {
      std::unique_lock lock(self->mutex);
      ++self->started;
      self->stop = stop;
      platform::base::postMain([] {});  // wakes a test waiting on the main loop
      self->changed.wait(lock, [&] { return self->open; });
    };
  }
  int startedCount() {
    std::lock_guard lock(mutex);
    return started;
  }
  bool toldToStop() {
    std::lock_guard lock(mutex);
    return stop && stop();
  }
  void letGo() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05;
}

class WebPageViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    web = makeView<WebPageView>({0, 64, 320, 504});
    web->setBackgroundColor(Color::white());
    window->addSubview(web);
    events = std::make_shared<Events>();
    web->setDelegate(events);
  }
  // Loads and runs the loop until the load has ended.
  void load(const std::string& address, double seconds = 10) {
    size_t before = events->log.size();
    web->loadRequest(address);
    ASSERT_TRUE(waitFor(
        [&] {
          auto tail = events->log.substr(before);
          return tail.find('F') != std::string::npos || tail.find('E') != std::string::npos;
        },
        seconds));
  }
  // A page that brings its whole budget (32 MiB through the network library,
  // and their decodes) takes seconds under a sanitizer, and some times that
  // on a busy machine: its loads are given as long as a hang may take.
  static constexpr double kBudgetsWorth = 120;
  void drain() { platform::base::RunLoop::main().runUntilIdle(); }
  // The colour the user sees at a point of the web view.
  Color seen(double x, double y) {
    auto picture = snapshot(*web, 1);
    return picture->pixel(int(x), int(y));
  }
  // Pixels darker than mid-grey within a rect of the web view.
  int darkPixels(const Rect& rect) {
    auto picture = snapshot(*web, 1);
    int dark = 0;
    for (int y = int(rect.minY()); y < int(rect.maxY()); ++y)
      for (int x = int(rect.minX()); x < int(rect.maxX()); ++x) {
        auto c = picture->pixel(x, y);
        if (c.a > 0.5 && c.r + c.g + c.b < 1.5) ++dark;
      }
    return dark;
  }
  hesha::test::FakeHttpServer server;
  std::shared_ptr<WebPageView> web;
  std::shared_ptr<Events> events;
};

// A page laid out by its style sheet: a red band, a blue picture that sizes
// its line, a bordered box beside text, a green link block and a list.
const char* kStyledPage = R"html(<!DOCTYPE html>
<html><head><title>禾沙公交</title><link rel="stylesheet" href="../css/site.css"></head>
<body>
<div class="band"></div>
<div class="pic"><img src="img/bus.png"></div>
<div class="box"></div>
<p class="note">新线路今日开通，欢迎乘坐。</p>
<a class="more" href="detail.html?id=7">查看详情</a>
<a class="top" href="#top">回到顶部</a>
<ul><li>一号线</li></ul>
</body></html>)html";

const char* kStyleSheet = R"css(
body { margin: 0; background: #ffffff; }
.band { height: 40px; background-color: #ff0000; }
.pic { height: auto; line-height: 0; }
.box { width: 100px; height: 20px; border: 4px solid #0000ff; margin-left: 200px; }
.note { margin: 0; height: 30px; color: #000000; font-size: 20px; }
a.more { display: block; height: 30px; background: #00aa00; color: #ffffff; }
a.top { display: block; height: 30px; }
)css";

TEST_F(WebPageViewTest, DrawsThePageWithItsStyleSheetAndPictureAndFollowsATappedLink) {
  server.on("/pages/news/index.html", FakeReply::of(200, "text/html; charset=utf-8", kStyledPage));
  server.on("/pages/css/site.css", FakeReply::of(200, "text/css", kStyleSheet));
  server.on("/pages/news/img/bus.png", FakeReply::of(200, "image/png", pngOf(60, 50, Color::rgba(0, 0, 255))));
  server.on("/pages/news/detail.html", FakeReply::of(200, "text/plain", "第一行\n第二行\n"));
  load(server.baseUrl() + "pages/news/index.html");
  ASSERT_EQ(events->log, "SF");
  EXPECT_EQ(web->title(), "禾沙公交");
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "禾沙公交");
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("alert(1)"), "") << "no script runs";

  // Layout from the style sheet: band 0-40, picture 40-90 (its own 50 points), box 90-118, text 118-148, link 148-178.
  EXPECT_TRUE(near(seen(160, 20), Color::rgba(255, 0, 0)));
  EXPECT_TRUE(near(seen(30, 65), Color::rgba(0, 0, 255)));
  EXPECT_TRUE(near(seen(100, 65), Color::white()));           // beside the 60-point picture
  EXPECT_TRUE(near(seen(202, 100), Color::rgba(0, 0, 255)));  // the box's left border
  EXPECT_TRUE(near(seen(250, 104), Color::white()));          // inside the box
  EXPECT_GT(darkPixels(Rect{0, 118, 320, 30}), 50);           // the note's text
  EXPECT_TRUE(near(seen(300, 163), Color::rgba(0, 170, 0)));
  EXPECT_GT(darkPixels(Rect{0, 208, 40, 50}), 4);  // the list's bullet
  EXPECT_EQ(server.requestCount(), 3u);

  // A link within the page, or a spot on no link, stays on the page.
  finger->tap(web->convert({160, 193}, nullptr));
  finger->tap(web->convert({160, 20}, nullptr));
  clock().advance(1);
  drain();
  EXPECT_EQ(events->log, "SF");

  finger->tap(web->convert({160, 163}, nullptr));
  ASSERT_TRUE(waitFor([&] { return events->log == "SFSF"; }));
  EXPECT_EQ(server.lastRequest().path, "/pages/news/detail.html");
  EXPECT_EQ(server.lastRequest().query, "id=7");
  EXPECT_EQ(web->address(), server.baseUrl() + "pages/news/detail.html?id=7");
  EXPECT_GT(darkPixels(Rect{0, 0, 320, 60}), 50);  // the plain text shows
}

TEST_F(WebPageViewTest, ALinkToAnythingButAWebPageIsRefusedWhenTapped) {
  server.on("/links.html",
            FakeReply::of(200, "text/html",
                          "<body style='margin:0'><a href='javascript:alert(1)' style='display:block;height:40px'>a</a>"
                          "<a href='file:///etc/passwd' style='display:block;height:40px'>b</a></body>"));
  load(server.baseUrl() + "links.html");
  for (double y : {20.0, 60.0}) {
    SCOPED_TRACE(y);
    events->errors.clear();
    finger->tap(web->convert({100, y}, nullptr));
    ASSERT_TRUE(waitFor([&] { return !events->errors.empty(); }));
    EXPECT_EQ(events->errors[0].code, WebPageView::kUnsupportedURL);
  }
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebPageViewTest, ALongPageScrollsUnderTheFinger) {
  std::string body = "<p style='background:#ff0000;height:40px;margin:0'>top</p>";
  for (int i = 0; i < 60; ++i) body += "<p>第" + std::to_string(i) + "段</p>";
  body += "<p style='background:#00ff00;height:40px;margin:0'>end</p>";
  server.on("/long.html", FakeReply::of(200, "text/html", body));
  load(server.baseUrl() + "long.html");
  auto scroller = web->contentView();
  EXPECT_GT(scroller->contentSize().height, 3 * web->bounds().size.height);
  finger->drag({160, 500}, {160, 100});
  clock().advance(5);
  EXPECT_GT(scroller->contentOffset().y, 300);
  EXPECT_LE(scroller->contentOffset().y, scroller->maxContentOffset().y);
  EXPECT_FALSE(near(seen(160, 20), Color::rgba(255, 0, 0)));  // the top has gone up
  scroller->setContentOffset(scroller->maxContentOffset());
  EXPECT_TRUE(near(seen(160, web->bounds().size.height - 20), Color::rgba(0, 255, 0)));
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

TEST_F(WebPageViewTest, DamagedPagesAndPicturesShowWhatTheyCanWithoutHarm) {
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<div><span><b>";
  const std::string pages[] = {
      "",
      "\x89PNG\r\n\x1a\n\xff\xfe\x00\x01 garbage \xc3\x28 bytes",
      "<html><body><p>unclosed <b><i>tags <table><td colspan=100000 rowspan=99999>cell</table></p></div></span>",
      nested + "deep",
      "<style>{{{{;;;}} body { width: -99999px; font-size: 1e9px } @media (((( { p { color: red }</style><p>x</p>",
      "<img src='broken.png'><img src='huge.png'><img src=''><img><div style='background:url(broken.png)'>bg</div>",
      "<script>while(true){}</script><p onclick='alert(1)'>no script runs</p><iframe src='x.html'></iframe>",
      "<ol start=-5 type=I><li>one<li>two</ol><ul style='list-style-image:url(broken.png)'><li>three</ul>",
      "<link rel=stylesheet href='broken.css'><link rel=stylesheet href='ftp://127.0.0.1/x.css'><p>sheets</p>",
  };
  server.on("/broken.png", FakeReply::of(200, "image/png", "\x89PNG\r\n\x1a\nnot really"));
  server.on("/huge.png", FakeReply::of(200, "image/png", pngOf(5000, 1, Color::black())));
  server.on("/broken.css", FakeReply::of(200, "text/css", "}}}{{{ @import url(broken.css); p { color: }"));
  for (size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(i);
    server.on("/page.html", FakeReply::of(200, "text/html", pages[i]));
    events->log.clear();
    load(server.baseUrl() + "page.html");
    EXPECT_EQ(events->log, "SF");
    EXPECT_TRUE(snapshot(*web, 1));
    finger->tap(web->convert({20, 20}, nullptr));
    drain();
  }
}

// One page's pictures share one budget. A hostile page asking for the most
// pictures a page may have, each as large as a picture may be, has only as
// many on their way at once as the budget holds; and pictures that come in
// keep their pixels in it, so that past it the rest are not fetched.
TEST_F(WebPageViewTest, APagesPicturesShareOneBudget) {
  std::string page = "<title>pictures</title><body style='margin:0'>";
  for (size_t i = 0; i < WebPageView::kMaxImages; ++i) page += "<img src='p/" + std::to_string(i) + ".png'>";
  server.on("/pictures.html", FakeReply::of(200, "text/html", page));
  const size_t mostOnTheirWay =
      WebPageView::kPageBudget / std::min(platform::net::kMaxDataReplyBytes, WebPageView::kResourceRoom);

  // Held back by the server: none comes in. Each promises as much as a
  // picture may bring, from a small body repeated: the server keeps no copy
  // of that size for each of them.
  FakeReply large = FakeReply::of(200, "image/png", std::string(1024, 'p'));
  large.endless = true;
  large.announcedLength = std::min(platform::net::kMaxDataReplyBytes, WebPageView::kResourceRoom);
  large.hold = true;
  for (size_t i = 0; i < WebPageView::kMaxImages; ++i) server.on("/p/" + std::to_string(i) + ".png", large);
  web->loadRequest(server.baseUrl() + "pictures.html");
  // The page is in, and has asked for the pictures it may.
  ASSERT_TRUE(waitFor([&] { return web->title() == "pictures"; }));
  EXPECT_EQ(platform::net::requestsInFlightEverywhere(), mostOnTheirWay);
  web->stopLoading();
  server.releaseAll();
  drain();

  // Pictures that come in, each 512 x 512 pixels (1 MiB of them).
  const auto picture = FakeReply::of(200, "image/png", pngOf(512, 512, Color::rgba(0, 0, 255)));
  for (size_t i = 0; i < WebPageView::kMaxImages; ++i) server.on("/p/" + std::to_string(i) + ".png", picture);
  const size_t asked = server.requestCount();
  events->log.clear();
  load(server.baseUrl() + "pictures.html", kBudgetsWorth);
  EXPECT_EQ(events->log, "SF");
  const size_t fetched = server.requestCount() - asked - 1;
  EXPECT_LE(fetched, WebPageView::kPageBudget / (512 * 512 * 4) + mostOnTheirWay) << "the page's own request aside";
  EXPECT_GE(fetched, WebPageView::kPageBudget / (512 * 512 * 4) / 2);
}

// Pictures that come slowly do not starve the rest of their page: with four
// of them on their way and not ending, the page's other pictures come in and
// show, the page still loading; at their total bound the slow ones fail, and
// the page ends without them.
TEST_F(WebPageViewTest, APagesOtherPicturesShowWhileSlowOnesStillCome) {
  constexpr int kSlow = 4, kOthers = 10;
  std::string page = "<title>slow</title><body style='margin:0;line-height:0'>";
  for (int i = 0; i < kSlow + kOthers; ++i) page += "<img src='p/" + std::to_string(i) + ".png' width=20 height=20>";
  server.on("/slow.html", FakeReply::of(200, "text/html", page));
  FakeReply slow = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(255, 0, 0)));
  slow.hold = true;
  for (int i = 0; i < kSlow; ++i) server.on("/p/" + std::to_string(i) + ".png", slow);
  const auto other = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(0, 0, 255)));
  for (int i = kSlow; i < kSlow + kOthers; ++i) server.on("/p/" + std::to_string(i) + ".png", other);
  auto clock = std::make_shared<platform::base::VirtualClock>();
  web->setNetworkClock(clock);
  web->loadRequest(server.baseUrl() + "slow.html");
  auto othersIn = [&] {
    int in = 0;
    for (int i = kSlow; i < kSlow + kOthers; ++i)
      in += web->picture(server.baseUrl() + "p/" + std::to_string(i) + ".png") != nullptr;
    return in;
  };
  const bool shown = waitFor([&] { return othersIn() == kOthers; });
  EXPECT_TRUE(shown) << othersIn() << " of the others in";
  EXPECT_TRUE(web->isLoading()) << "the slow ones still coming";
  EXPECT_TRUE(near(seen(20 * kSlow + 10, 10), Color::rgba(0, 0, 255))) << "the first of the others shows";
  clock->set(clock->now() + WebPageView::kResourceSeconds);
  const bool ended = waitFor([&] { return !web->isLoading(); });
  server.releaseAll();
  ASSERT_TRUE(ended) << "the slow ones end at their total bound";
  EXPECT_EQ(events->log, "SF");
  EXPECT_FALSE(web->picture(server.baseUrl() + "p/0.png"));
  EXPECT_EQ(othersIn(), kOthers);
}

// A picture the page gives no size takes its own once it is in: the page is
// laid out again as its pictures come, not once its slowest is in. Beside a
// picture whose server never finishes it, ten such pictures show within a
// second, where the reader has scrolled to; and a page whose many pictures
// come at once is laid out a few times, not once for each. Pictures that
// come below what the reader sees are laid out once the reader gets there.
TEST_F(WebPageViewTest, PicturesWithoutSizesShowAsTheyComeAtABoundedRate) {
  constexpr int kOthers = 10;
  std::string page =
      "<title>sizes</title><body style='margin:0;line-height:0'><div style='height:600px'></div>"
      "<img src='trickle.png'>";
  for (int i = 0; i < kOthers; ++i) page += "<img src='p/" + std::to_string(i) + ".png'>";
  page += "<div style='height:2000px'></div>";
  server.on("/sizes.html", FakeReply::of(200, "text/html", page));
  FakeReply trickle = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(255, 0, 0)));
  trickle.pieces = 50;
  trickle.holdPieces = true;  // its first bytes, then never the rest
  server.on("/trickle.png", trickle);
  const auto blue = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(0, 0, 255)));
  for (int i = 0; i < kOthers; ++i) server.on("/p/" + std::to_string(i) + ".png", blue);
  web->setNetworkClock(std::make_shared<platform::base::VirtualClock>());
  web->loadRequest(server.baseUrl() + "sizes.html");
  ASSERT_TRUE(waitFor([&] { return web->title() == "sizes"; }));
  web->contentView()->setContentOffset({0, 600});
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < kOthers; ++i)
      if (!web->picture(server.baseUrl() + "p/" + std::to_string(i) + ".png")) return false;
    return true;
  }));
  clock().advance(1);
  EXPECT_TRUE(web->isLoading()) << "the trickling picture still coming";
  EXPECT_EQ(web->contentView()->contentOffset().y, 600);
  for (int i = 0; i < kOthers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(near(seen(20 * i + 10, 10), Color::rgba(0, 0, 255)));
  }
  web->stopLoading();
  server.releaseAll();

  // Pictures whose boxes the page sizes show where it put them, with no
  // layout of the page again.
  std::string sized = "<title>sized</title><body style='margin:0;line-height:0'><img src='slow.png'>";
  for (int i = 0; i < kOthers; ++i) sized += "<img width=20 height=20 src='s/" + std::to_string(i) + ".png'>";
  server.on("/sized.html", FakeReply::of(200, "text/html", sized));
  server.on("/slow.png", trickle);
  for (int i = 0; i < kOthers; ++i) server.on("/s/" + std::to_string(i) + ".png", blue);
  web->loadRequest(server.baseUrl() + "sized.html");
  ASSERT_TRUE(waitFor([&] { return web->title() == "sized"; }));
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < kOthers; ++i)
      if (!web->picture(server.baseUrl() + "s/" + std::to_string(i) + ".png")) return false;
    return true;
  }));
  clock().advance(1);
  EXPECT_EQ(web->layoutCount(), 1u);
  EXPECT_TRUE(web->isLoading());
  EXPECT_TRUE(near(seen(20 * (kOthers - 1) + 10, 10), Color::rgba(0, 0, 255))) << "the last sized picture";
  web->stopLoading();
  server.releaseAll();

  std::string many = "<title>many</title><body style='margin:0;line-height:0'>";
  for (size_t i = 0; i < WebPageView::kMaxImages; ++i) many += "<img src='m/" + std::to_string(i) + ".png'>";
  server.on("/many.html", FakeReply::of(200, "text/html", many));
  const auto icon = FakeReply::of(200, "image/png", pngOf(8, 8, Color::rgba(0, 0, 255)));
  for (size_t i = 0; i < WebPageView::kMaxImages; ++i) server.on("/m/" + std::to_string(i) + ".png", icon);
  load(server.baseUrl() + "many.html");
  EXPECT_LE(web->layoutCount(), 3u);
  EXPECT_TRUE(near(seen(8 * 39 + 4, 4), Color::rgba(0, 0, 255))) << "the last picture of the first row";

  // Pictures that come far below the reader move nothing in sight: no
  // layout until the reader scrolls to them, then one, and they show.
  std::string below = "<title>below</title><body style='margin:0;line-height:0'><div style='height:2000px'></div>";
  for (int i = 0; i < kOthers; ++i) below += "<img src='b/" + std::to_string(i) + ".png'>";
  below += "<img src='trickle.png'><div style='height:2000px'></div>";
  server.on("/below.html", FakeReply::of(200, "text/html", below));
  for (int i = 0; i < kOthers; ++i) server.on("/b/" + std::to_string(i) + ".png", blue);
  web->loadRequest(server.baseUrl() + "below.html");
  ASSERT_TRUE(waitFor([&] {
    for (int i = 0; i < kOthers; ++i)
      if (!web->picture(server.baseUrl() + "b/" + std::to_string(i) + ".png")) return false;
    return true;
  }));
  clock().advance(1);
  EXPECT_EQ(web->layoutCount(), 1u);
  EXPECT_TRUE(web->isLoading()) << "the trickling picture still coming";
  web->contentView()->setContentOffset({0, 1800});
  clock().advance(1);
  EXPECT_EQ(web->layoutCount(), 2u);
  EXPECT_EQ(web->contentView()->contentOffset().y, 1800);
  for (int i = 0; i < kOthers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(near(seen(20 * i + 10, 210), Color::rgba(0, 0, 255)));
  }
  web->stopLoading();
  server.releaseAll();
}

// A picture whose drawing wanted more memory than its drawing process may
// have ends NoRoom without the page's budget having refused it: the page's
// budget is not spent, and its pictures still waiting for room are fetched
// and shown.
TEST_F(WebPageViewTest, APictureRefusedForItsDrawingsMemoryLeavesThePageItsBudget) {
  const size_t mostOnTheirWay =
      WebPageView::kPageBudget / std::min(platform::net::kMaxDataReplyBytes, WebPageView::kResourceRoom);
  const int others = int(mostOnTheirWay) + 4;
  // The SVG first: the page asks for its pictures in the order of their addresses.
  std::string page = "<title>memory</title><body style='margin:0;line-height:0'><img src='a.svg' width=20 height=20>";
  for (int i = 0; i < others; ++i) page += "<img src='p/" + std::to_string(i) + ".png' width=20 height=20>";
  server.on("/memory.html", FakeReply::of(200, "text/html", page));
  server.on("/a.svg",
            FakeReply::of(200, "image/svg+xml", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"/>)"));
  auto blue = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(0, 0, 255)));
  blue.hold = true;
  for (int i = 0; i < others; ++i) server.on("/p/" + std::to_string(i) + ".png", blue);
  auto refused = std::make_shared<std::atomic<int>>(0);
  web->setDecoder([refused](std::string_view bytes, double scale, const platform::render::Image::DecodeBounds& bounds) {
    if (!bytes.starts_with("<svg")) return platform::render::Image::decode(bytes, scale, bounds);
    ++*refused;
    return platform::render::Image::Decoded{nullptr, platform::render::Image::DecodeEnd::NoRoom, 0};
  });
  web->loadRequest(server.baseUrl() + "memory.html");
  // The SVG's room comes back as it ends, and the next picture takes it.
  EXPECT_TRUE(waitFor([&] { return server.heldCount() == int(mostOnTheirWay); }));
  EXPECT_EQ(refused->load(), 1);
  blue.hold = false;
  for (int i = 0; i < others; ++i) server.on("/p/" + std::to_string(i) + ".png", blue);
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
  EXPECT_EQ(events->log, "SF");
  int shown = 0;
  for (int i = 0; i < others; ++i)
    shown += web->picture(server.baseUrl() + "p/" + std::to_string(i) + ".png") != nullptr;
  EXPECT_EQ(shown, others);
  EXPECT_TRUE(near(seen(20 * others + 10, 10), Color::rgba(0, 0, 255))) << "the last picture";
}

// Style sheets come under the page's budget too: a page of style sheets
// that never end has only as many on their way at once as the budget holds;
// each is cut off at its room, which spends the budget, so the rest of the
// page's sheets and its picture are not fetched, and the page shows its text.
TEST_F(WebPageViewTest, EndlessStyleSheetsStayWithinThePagesBudget) {
  std::string page = "<title>sheets</title>";
  for (size_t i = 0; i < WebPageView::kMaxStyleSheets; ++i)
    page += "<link rel=stylesheet href='s/" + std::to_string(i) + ".css'>";
  page += "<body style='margin:0'><p style='margin:0;font-size:30px'>禾沙公交</p><img src='p.png'></body>";
  server.on("/sheets.html", FakeReply::of(200, "text/html", page));
  server.on("/p.png", FakeReply::of(200, "image/png", pngOf(10, 10, Color::black())));
  FakeReply endless = FakeReply::of(200, "text/css", "p { color: #ff0000 } ");
  endless.endless = true;
  endless.hold = true;
  for (size_t i = 0; i < WebPageView::kMaxStyleSheets; ++i) server.on("/s/" + std::to_string(i) + ".css", endless);
  const size_t mostOnTheirWay =
      WebPageView::kPageBudget / std::min(platform::net::kMaxDataReplyBytes, WebPageView::kResourceRoom);

  web->loadRequest(server.baseUrl() + "sheets.html");
  ASSERT_TRUE(waitFor([&] { return web->title() == "sheets"; }));
  EXPECT_EQ(platform::net::requestsInFlightEverywhere(), mostOnTheirWay);
  endless.hold = false;
  for (size_t i = 0; i < WebPageView::kMaxStyleSheets; ++i) server.on("/s/" + std::to_string(i) + ".css", endless);
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }, kBudgetsWorth));
  EXPECT_EQ(events->log, "SF");
  EXPECT_EQ(server.requestCount(), 1 + mostOnTheirWay);
  EXPECT_GT(darkPixels(Rect{0, 0, 320, 40}), 50);
}

// Pictures are decoded off the main loop, and only as far as their first
// frame. With the decoder busy, a page whose GIF has thousands of frames has
// its replies in and shows its text while the main loop goes on turning, the
// page still loading; let go, the page ends with the GIF's first frame shown,
// and a GIF cut off inside its first frame left out. A decode that outlives
// its page then leaves the next page alone.
TEST_F(WebPageViewTest, AManyFrameGifLeavesTheMainLoopFree) {
  server.on("/gif.html",
            FakeReply::of(200, "text/html",
                          "<title>gif</title><body style='margin:0'>"
                          "<p style='margin:0;height:40px;font-size:30px'>禾沙公交</p>"
                          "<img src='many.gif' width=60 height=60><img src='cut.gif' width=60 height=60>"));
  server.on("/many.gif", FakeReply::of(200, "image/gif", hesha::test::animatedGif(6000)));
  server.on("/cut.gif", FakeReply::of(200, "image/gif", hesha::test::animatedGif(2, 300, 300).substr(0, 20000)));
  server.on("/text.html", FakeReply::of(200, "text/html", "<title>text</title>"));
  auto repliesIn = [&](size_t requests) {
    return waitFor(
        [&] { return server.requestCount() == requests && platform::net::requestsInFlightEverywhere() == 0; });
  };
  {
    hesha::test::PicturesHold decoderBusy;
    web->loadRequest(server.baseUrl() + "gif.html");
    ASSERT_TRUE(repliesIn(3));
    drain();
    constexpr int kTurns = 1000;
    int turnsLoading = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
      platform::base::RunLoop::main().runUntilIdle();
      turnsLoading += web->isLoading() ? 1 : 0;
    }
    EXPECT_EQ(turnsLoading, kTurns);
    EXPECT_GT(darkPixels(Rect{0, 0, 320, 40}), 50);
  }
  ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
  EXPECT_EQ(events->log, "SF");
  EXPECT_TRUE(near(seen(30, 70), Color::rgba(0, 0, 255)));
  EXPECT_TRUE(near(seen(90, 70), Color::white()));

  {
    hesha::test::PicturesHold decoderBusy;
    web->loadRequest(server.baseUrl() + "gif.html");
    ASSERT_TRUE(repliesIn(6));
    drain();
    web->loadRequest(server.baseUrl() + "text.html");
    ASSERT_TRUE(waitFor([&] { return web->title() == "text" && !web->isLoading(); }));
  }
  platform::base::drainBackground();
  drain();
  EXPECT_EQ(events->log, "SFSESF");
  EXPECT_EQ(web->title(), "text");
}

// An SVG is drawn at the size the page shows it, in the screen's pixels (two
// a point): to cover the box its element is laid out in, however large the
// picture says it is; one the page gives no size at its own size; either no
// wider than the page, which shows a wider box narrowed to its width, its
// shape kept. So a poster or a hero picture in a box of its own pixels is
// shown whole, and twelve in large boxes stay within the page's budget.
TEST_F(WebPageViewTest, AnSvgIsDrawnAtTheSizeThePageShowsIt) {
  auto svg = [](int width, int height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + w + R"(" height=")" + h + R"("><rect width=")" + w +
           R"(" height=")" + h + R"(" fill="#0000ff"/></svg>)";
  };
  server.on("/svg.html", FakeReply::of(200, "text/html",
                                       "<title>svg</title><body style='margin:0;line-height:0'>"
                                       "<img src='big.svg' width=80 height=60><br><img src='wide.svg'><br>"
                                       "<img src='icon.svg'>"));
  server.on("/big.svg", FakeReply::of(200, "image/svg+xml", svg(8000, 8000)));
  server.on("/wide.svg", FakeReply::of(200, "image/svg+xml", svg(2700, 900)));
  server.on("/icon.svg", FakeReply::of(200, "image/svg+xml", svg(12, 12)));
  // The drawings' bound is counted on a clock that stands still here: what is
  // checked is the size each is drawn at, not how fast a loaded machine draws.
  platform::render::Image::setDecodeClock(std::make_shared<platform::base::VirtualClock>());
  struct Restore {
    ~Restore() { platform::render::Image::setDecodeClock(nullptr); }
  } restore;
  // Each picture shown, at these pixels.
  struct Drawn {
    const char* name;
    int width, height;
  };
  auto expectDrawn = [&](std::initializer_list<Drawn> drawn) {
    for (const auto& p : drawn) {
      SCOPED_TRACE(p.name);
      const auto picture = web->picture(server.baseUrl() + p.name);
      ASSERT_TRUE(picture) << "not shown";
      EXPECT_EQ(picture->pixelWidth(), p.width);
      EXPECT_EQ(picture->pixelHeight(), p.height);
    }
  };
  load(server.baseUrl() + "svg.html");
  EXPECT_EQ(events->log, "SF");
  expectDrawn({{"big.svg", 160, 160}, {"wide.svg", 640, 213}, {"icon.svg", 24, 24}});
  EXPECT_TRUE(near(seen(40, 30), Color::rgba(0, 0, 255)));

  server.on("/boxes.html", FakeReply::of(200, "text/html",
                                         "<title>boxes</title><style>img{display:block}</style>"
                                         "<body style='margin:0 0 0 8px'>"
                                         "<img src='poster.svg' width=1080 height=1920>"
                                         "<img src='hero.svg' width=1600 height=900>"
                                         "<img src='wide-hero.svg' width=1920 height=1080>"));
  server.on("/poster.svg", FakeReply::of(200, "image/svg+xml", svg(1080, 1920)));
  server.on("/hero.svg", FakeReply::of(200, "image/svg+xml", svg(1600, 900)));
  server.on("/wide-hero.svg", FakeReply::of(200, "image/svg+xml", svg(1920, 1080)));
  events->log.clear();
  load(server.baseUrl() + "boxes.html");
  EXPECT_EQ(events->log, "SF");
  expectDrawn({{"poster.svg", 624, 1110}, {"hero.svg", 626, 352}, {"wide-hero.svg", 626, 352}});
  // Each box 312 points wide, from the page's margin to its edge.
  EXPECT_NEAR(web->contentView()->contentSize().height, 555 + 176 + 176, 1) << "boxes wider than the page";
  EXPECT_TRUE(near(seen(4, 500), Color::white()));
  EXPECT_TRUE(near(seen(319, 500), Color::rgba(0, 0, 255)));

  std::string twelve = "<title>twelve</title><body style='margin:0;line-height:0'>";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "/box" + std::to_string(i) + ".svg";
    twelve += "<img src='" + name.substr(1) + "' width=800 height=800>";
    server.on(name, FakeReply::of(200, "image/svg+xml", svg(800, 800)));
  }
  server.on("/twelve.html", FakeReply::of(200, "text/html", twelve));
  events->log.clear();
  load(server.baseUrl() + "twelve.html");
  EXPECT_EQ(events->log, "SF");
  int shown = 0;
  for (int i = 0; i < 12; ++i)
    if (auto picture = web->picture(server.baseUrl() + "box" + std::to_string(i) + ".svg"))
      shown += picture->pixelWidth() == 640 && picture->pixelHeight() == 640;
  EXPECT_EQ(shown, 12) << "pictures shown at the page's width, of 12";
}

// A picture's decode under way holds up no map work; once its page is left,
// however it is left, the decode is told to stop and the page's pictures
// still queued never start.
TEST_F(WebPageViewTest, ALeftPagesDecodesStopAndHoldUpNoMapWork) {
  server.on("/three.html",
            FakeReply::of(200, "text/html", "<title>three</title><img src='1.png'><img src='2.png'><img src='3.png'>"));
  const auto png = FakeReply::of(200, "image/png", pngOf(20, 20, Color::rgba(0, 0, 255)));
  for (const char* path : {"/1.png", "/2.png", "/3.png"}) server.on(path, png);
  server.on("/text.html", FakeReply::of(200, "text/html", "<title>text</title>"));
  const std::string ways[] = {"stop", "new page", "view gone"};
  for (const auto& way : ways) {
    SCOPED_TRACE(way);
    auto gate = std::make_shared<DecodeGate>();
    web->setDecodeStarting(gate->hook(gate));
    const size_t asked = server.requestCount();
    web->loadRequest(server.baseUrl() + "three.html");
    ASSERT_TRUE(waitFor([&] {
      return server.requestCount() == asked + 4 && platform::net::requestsInFlightEverywhere() == 0 &&
             gate->startedCount() == 1;
    }));
    drain();  // every picture has come, and waits for its decode

    std::atomic<bool> mapWorkRan{false};
    platform::base::dispatchBackground([&] {
      mapWorkRan = true;
      platform::base::postMain([] {});
    });
    EXPECT_TRUE(waitFor([&] { return mapWorkRan.load(); }));
    EXPECT_FALSE(gate->toldToStop());
    EXPECT_TRUE(web->isLoading());

    if (way == "stop") {
      web->stopLoading();
    } else if (way == "new page") {
      web->loadRequest(server.baseUrl() + "text.html");
    } else {
      web->removeFromSuperview();
      web.reset();
    }
    EXPECT_TRUE(gate->toldToStop());
    gate->letGo();
    platform::base::drainBackground();
    drain();
    EXPECT_EQ(gate->startedCount(), 1);
    // The next case counts its requests from here.
    if (web) {
      ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
    }
  }
}

TEST_F(WebPageViewTest, ANewLoadCancelsTheOneUnderWay) {
  FakeReply slow = FakeReply::of(200, "text/html", "<title>slow</title>");
  slow.hold = true;
  server.on("/slow.html", slow);
  server.on("/fast.html", FakeReply::of(200, "text/html", "<title>fast</title>"));
  web->loadRequest(server.baseUrl() + "slow.html");
  EXPECT_EQ(events->log, "");  // the start is reported from the main loop
  ASSERT_TRUE(waitFor([&] { return events->log == "S"; }));
  ASSERT_TRUE(server.waitForHeld(1));
  load(server.baseUrl() + "fast.html");
  ASSERT_TRUE(waitFor([&] { return events->log == "SESF"; }));
  EXPECT_EQ(events->errors[0].code, platform::net::error_code::kCancelled);
  server.releaseAll();
  drain();
  EXPECT_EQ(web->title(), "fast");
}

TEST_F(WebPageViewTest, AnAppMadePageShowsTheAppsImagesByName) {
  auto icon = platform::render::imageNamed("icon");
  ASSERT_TRUE(icon);
  events->log.clear();
  web->loadHTMLString("<body style='margin:0'><img src='icon' width='50' height='50'></body>");
  ASSERT_TRUE(waitFor([&] { return events->log == "F"; }));
  EXPECT_FALSE(near(seen(25, 25), Color::white()));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebPageViewTest, EveryLoadIsCheckedWithItsNavigationTypeAndTheShownTitle) {
  server.on("/a.html", FakeReply::of(200, "text/html",
                                     "<title>A</title><body style='margin:0'>"
                                     "<a href='b.html' style='display:block;height:40px'>b</a>"
                                     "<a href='moved.html' style='display:block;height:40px'>moved</a>"
                                     "<a href='no.html' style='display:block;height:40px'>no</a></body>"));
  server.on("/b.html", FakeReply::of(200, "text/html", "<title>B</title>"));
  FakeReply moved = FakeReply::of(302, "text/html", "");
  moved.headers = {{"Location", "/b.html?via=moved"}};
  server.on("/moved.html", moved);
  load(server.baseUrl() + "a.html");
  finger->tap(web->convert({100, 20}, nullptr));
  ASSERT_TRUE(waitFor([&] { return web->title() == "B" && !web->isLoading(); }));
  web->goBack();
  ASSERT_TRUE(waitFor([&] { return web->title() == "A" && !web->isLoading(); }));
  EXPECT_TRUE(web->canGoForward());
  web->reload();
  ASSERT_TRUE(waitFor([&] { return !web->isLoading() && events->checks.size() == 4; }));
  finger->tap(web->convert({100, 60}, nullptr));  // a redirect: each hop is checked
  ASSERT_TRUE(waitFor([&] { return web->title() == "B" && !web->isLoading(); }));
  EXPECT_EQ(web->address(), server.baseUrl() + "b.html?via=moved");
  EXPECT_FALSE(web->canGoForward()) << "a new page drops the pages ahead";
  const std::vector<std::string> want = {
      "other /a.html []",   "link /b.html [A]",     "backforward /a.html [B]",
      "reload /a.html [A]", "link /moved.html [A]", "other /b.html?via=moved [A]",
  };
  EXPECT_EQ(events->checks, want);

  // A refused load does not happen: no request, no start, no failure.
  web->goBack();
  ASSERT_TRUE(waitFor([&] { return web->title() == "A" && !web->isLoading(); }));
  events->refuse = "no.html";
  events->log.clear();
  const auto requests = server.requestCount();
  finger->tap(web->convert({100, 100}, nullptr));
  drain();
  EXPECT_EQ(events->checks.back(), "link /no.html [A]");
  EXPECT_EQ(events->log, "");
  EXPECT_EQ(server.requestCount(), requests);
  EXPECT_EQ(web->title(), "A");

  // A refused hop ends the load as cancelled.
  events->refuse = "via=moved";
  web->loadRequest(server.baseUrl() + "moved.html");
  ASSERT_TRUE(waitFor([&] { return !events->errors.empty(); }));
  EXPECT_EQ(events->errors.back().code, platform::net::error_code::kCancelled);
  EXPECT_EQ(web->title(), "A");
}

}  // namespace
