#pragma once
// What the web page screen shows of a page: its title, and its text and
// links in document order, one block per paragraph, heading, list item or
// link. Scripts, styles and the head (but its title) are left out; nothing
// is executed. Entities are decoded and white space collapses as a browser
// collapses it. Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

struct HtmlBlock {
  enum class Kind { Text, Heading, Link };
  Kind kind = Kind::Text;
  std::string text;
  std::string href;  // links: the address as written in the page
  bool operator==(const HtmlBlock&) const = default;
};

struct HtmlPage {
  std::string title;
  std::vector<HtmlBlock> blocks;
};

HtmlPage parseHtml(std::string_view html);

// "&amp;" → "&", "&#x4E2D;" → "中" …; unknown entities stay as written.
std::string decodeHtmlEntities(std::string_view text);

// href resolved against the address of the page it is on; "" for a link
// within the same page ("#…") or one that cannot be resolved.
std::string resolveUrl(std::string_view base, std::string_view href);
