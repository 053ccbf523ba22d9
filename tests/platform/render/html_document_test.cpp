// Web pages through the render layer: what a page asks for, how it draws once
// given it, and which link a point lies on.
#include "platform/render/html_document.h"

#include <gtest/gtest.h>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "tests/platform/render/pixels.h"

namespace platform::render {
namespace {

using base::Color;
using base::Rect;
using test::sameColor;

std::shared_ptr<Image> drawn(HtmlDocument& page, double width, double height) {
  page.layout(width);
  auto image = Image::create(int(width), int(height), 1.0);
  Canvas canvas(image);
  canvas.fillRect(Rect{0, 0, width, height}, Color::white());
  page.draw(canvas, {0, 0}, Rect{0, 0, width, height});
  return image;
}

TEST(HtmlDocument, AsksForStyleSheetsAndPicturesByAddressAndUsesThemOnceGiven) {
  const std::string html =
      "<html><head><base href='https://city.example/news/'><title>公告</title>"
      "<link rel='stylesheet' href='/css/a.css'></head>"
      "<body><div class='band'></div><img src='img/p.png'><div class='after'></div></body></html>";
  auto resources = std::make_shared<HtmlResources>();
  {
    HtmlDocument page(html, "http://elsewhere.example/x/page.html", resources, {320, 480});
    EXPECT_EQ(page.title(), "公告");
    EXPECT_EQ(page.baseAddress(), "https://city.example/news/");
    EXPECT_EQ(page.missingStyleSheets(), (std::set<std::string>{"https://city.example/css/a.css"}));
    EXPECT_TRUE(sameColor(drawn(page, 320, 100)->pixel(100, 5), Color::white()));
  }
  resources->setStyleSheet("https://city.example/css/a.css",
                           "body{margin:0} .band{height:20px;background:#ff0000} .after{height:10px;background:#00ff00}"
                           "img{display:block}");
  HtmlDocument page(html, "http://elsewhere.example/x/page.html", resources, {320, 480});
  EXPECT_TRUE(page.missingStyleSheets().empty());
  EXPECT_EQ(page.missingImages(), (std::set<std::string>{"https://city.example/news/img/p.png"}));
  auto before = drawn(page, 320, 100);
  EXPECT_TRUE(sameColor(before->pixel(100, 10), Color::red()));
  EXPECT_TRUE(sameColor(before->pixel(100, 25), Color::green()));  // no picture yet: nothing between

  auto picture = Image::create(30, 40, 1.0);
  Canvas(picture).fillRect(Rect{0, 0, 30, 40}, Color::blue());
  resources->setImage("https://city.example/news/img/p.png", picture);
  auto after = drawn(page, 320, 100);
  EXPECT_TRUE(sameColor(after->pixel(15, 40), Color::blue()));
  EXPECT_TRUE(sameColor(after->pixel(100, 65), Color::green()));  // pushed down by the picture's 40 points
  EXPECT_EQ(page.contentSize().height, 70);
}

// A page nesting tables or elements deeper than the caps loses what lies
// deeper instead of running the parser and the layout off the stack (or for
// hours); a page within them keeps everything.
TEST(HtmlDocument, NestingBeyondTheCapsIsDropped) {
  auto nested = [](int levels, const std::string& level) {
    std::string html = "<body><img src='shallow.png'>";
    for (int i = 0; i < levels; ++i) html += level;
    return html + "<img src='deep.png'>";
  };
  const std::set<std::string> shallow{"http://city.example/shallow.png"};
  const std::set<std::string> both{"http://city.example/shallow.png", "http://city.example/deep.png"};
  const struct Case {
    int levels;
    std::string level;
    std::set<std::string> pictures;
  } cases[] = {
      {8, "<table><tr><td>", both}, {9, "<table><tr><td>", shallow}, {10'000, "<table><tr><td>", shallow},
      {200, "<div>", both},         {300, "<div>", shallow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level + " x " + std::to_string(c.levels));
    HtmlDocument page(nested(c.levels, c.level), "http://city.example/", nullptr, {320, 480});
    EXPECT_GT(page.layout(320), 0);
    EXPECT_EQ(page.missingImages(), c.pictures);
  }
}

// Style sheets that the layout library cannot read (it throws on an unclosed
// @media rule): the page is empty, and drawing and taps do nothing, whether
// the sheet is in the page or one it links to.
TEST(HtmlDocument, AStyleSheetThatCannotBeReadLeavesAnEmptyPage) {
  const std::string broken = "@media ({color:max-r";
  auto resources = std::make_shared<HtmlResources>();
  resources->setStyleSheet("http://city.example/broken.css", broken);
  const std::string pages[] = {"<style>" + broken + "</style><p><a href='x.html'>正文</a></p>",
                               "<link rel='stylesheet' href='broken.css'><p><a href='x.html'>正文</a></p>"};
  for (const std::string& html : pages) {
    SCOPED_TRACE(html);
    HtmlDocument page(html, "http://city.example/", resources, {320, 480});
    EXPECT_EQ(page.layout(320), 0);
    EXPECT_TRUE(sameColor(drawn(page, 320, 40)->pixel(10, 10), Color::white()));
    EXPECT_EQ(page.linkAt({10, 10}), std::nullopt);
  }
}

TEST(HtmlDocument, APointOnALinkGivesItsAddress) {
  HtmlDocument page(
      "<body style='margin:0'>"
      "<a href='../detail.html?id=3' style='display:block;height:30px'><span>详情</span> <b>更多</b></a>"
      "<a href='#top' style='display:block;height:30px'>顶部</a>"
      "<p style='height:30px;margin:0'>plain</p>"
      "<a href='https://other.example/' style='display:block;height:30px'>外部</a></body>",
      "http://city.example/news/list.html", nullptr, {320, 480});
  page.layout(320);
  struct Case {
    double y;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {10, "http://city.example/detail.html?id=3"},
      {40, std::nullopt},
      {70, std::nullopt},
      {100, "https://other.example/"},
      {500, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(page.linkAt({10, c.y}), c.link);
  }
}

}  // namespace
}  // namespace platform::render
