// The web page screen's reading of pages: text, links, title, entities, addresses.
#include "src/Utility/Customm/Widgets/HtmlPage.h"

#include <gtest/gtest.h>

namespace {

using Kind = HtmlBlock::Kind;
using Blocks = std::vector<HtmlBlock>;

TEST(HtmlPage, TextAndLinksInDocumentOrderWithoutScriptsOrHead) {
  const char* page = R"(<!DOCTYPE html>
<html><head><title> 快递 &amp; 查询 </title><style>p { color: red }</style>
<script>if (a < b) document.write("<p>injected</p>");</script></head>
<body>
  <h1>禾沙   快递</h1>
  <!-- <p>a comment</p> -->
  <p>See <a href="/track?id=1&amp;x=2">the <b>tracking</b> page</a> for more.</p>
  <ul><li>一</li><li>二<br>三</li></ul>
  <SCRIPT type="text/javascript">var x = "</p>";</SCRIPT>
  <p>&lt;ok&gt; &#x4E2D;&#25991; &nbsp;&bogus; end</p>
  <a href='https://hesha-city.cn/'></a>
</body></html>)";
  auto parsed = parseHtml(page);
  EXPECT_EQ(parsed.title, "快递 & 查询");
  const Blocks expected = {
      {Kind::Heading, "禾沙 快递", ""},
      {Kind::Text, "See", ""},
      {Kind::Link, "the tracking page", "/track?id=1&x=2"},
      {Kind::Text, "for more.", ""},
      {Kind::Text, "• 一", ""},
      {Kind::Text, "• 二", ""},
      {Kind::Text, "三", ""},
      {Kind::Text, "<ok> 中文 \u00a0&bogus; end", ""},
  };
  EXPECT_EQ(parsed.blocks, expected);
}

TEST(HtmlPage, LinksResolveAgainstThePageAddress) {
  const char* base = "http://127.0.0.1:8080/pages/track/index.html?q=1";
  struct Case {
    const char* href;
    const char* resolved;
  };
  const Case cases[] = {
      {"https://hesha-city.cn/a", "https://hesha-city.cn/a"},
      {"//cdn.hesha-city.cn/x.html", "http://cdn.hesha-city.cn/x.html"},
      {"/root.html", "http://127.0.0.1:8080/root.html"},
      {"detail.html?id=7", "http://127.0.0.1:8080/pages/track/detail.html?id=7"},
      {"../list/./all.html", "http://127.0.0.1:8080/pages/list/all.html"},
      {"../../../../up.html", "http://127.0.0.1:8080/up.html"},
      {"?page=2", "http://127.0.0.1:8080/pages/track/index.html?page=2"},
      {"#top", ""},
      {"javascript:void(0)", "javascript:void(0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveUrl(base, c.href), c.resolved) << c.href;
  EXPECT_EQ(resolveUrl("http://127.0.0.1:8080", "a.html"), "http://127.0.0.1:8080/a.html");
}

}  // namespace
