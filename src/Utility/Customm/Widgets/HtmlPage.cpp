/*
 * Turns HTML text into an HtmlPage made of a title and a list of blocks, and resolves link
 * addresses against a page address. parseHtml walks the text once. Text runs go to a Builder and
 * tags go through readTag; comments and "!" or "?" tags are dropped and hidden containers are
 * skipped. Links open and close a link block, and block tags cut the text into Text or Heading
 * blocks. The Builder buffers raw text until a block or link boundary, then decodes entities,
 * collapses white space and appends a block.
 */
#include "src/Utility/Customm/Widgets/HtmlPage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

// Used to compare tag names, attribute names and closing-tag searches without regard to case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A fixed set of ASCII blanks. U+00A0, which &nbsp; decodes to, is not among them.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void appendUtf8(std::string& out, unsigned long cp) {
  // Zero, values past U+10FFFF and surrogates become U+FFFD, so "&#0;" gives U+FFFD.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  // Standard UTF-8 in one to four bytes: 0xA9 gives C2 A9, and 0x2014 gives E2 80 94.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

struct NamedEntity {
  std::string_view name;
  unsigned long codePoint;
};
// Only these names decode, matched exactly and case-sensitively. Any other named entity stays as
// written.
constexpr std::array<NamedEntity, 16> kEntities{{{"amp", '&'},
                                                 {"lt", '<'},
                                                 {"gt", '>'},
                                                 {"quot", '"'},
                                                 {"apos", '\''},
                                                 {"nbsp", 0xA0},
                                                 {"copy", 0xA9},
                                                 {"reg", 0xAE},
                                                 {"middot", 0xB7},
                                                 {"times", 0xD7},
                                                 {"ndash", 0x2013},
                                                 {"mdash", 0x2014},
                                                 {"lsquo", 0x2018},
                                                 {"rsquo", 0x2019},
                                                 {"ldquo", 0x201C},
                                                 {"rdquo", 0x201D}}};

// Tags whose content is not shown.
bool isHiddenContainer(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "head" || tag == "noscript" || tag == "template" || tag == "svg" ||
         tag == "iframe" || tag == "select" || tag == "textarea";
}

bool isBlockTag(std::string_view tag) {
  static constexpr std::array<std::string_view, 31> blocks{
      "p",   "div", "br",    "h1",      "h2",      "h3",     "h4",     "h5",     "h6",     "li",   "ul",
      "ol",  "tr",  "table", "section", "article", "header", "footer", "nav",    "aside",  "main", "blockquote",
      "pre", "hr",  "form",  "dl",      "dt",      "dd",     "figure", "center", "address"};
  return std::find(blocks.begin(), blocks.end(), tag) != blocks.end();
}

bool isHeading(std::string_view tag) { return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'; }

struct Tag {
  std::string name;  // lower case, without "/"
  bool closing = false;
  std::string href;
};

// Reads one attribute value from the inside of a tag.
std::optional<std::string> attribute(std::string_view inside, std::string_view wanted) {
  // The tag name is skipped first so it is not read as an attribute. A value may be quoted, where
  // an unclosed quote runs to the end, or unquoted, where it runs to the next blank. An attribute
  // with no "=" gets an empty value.
  size_t i = 0;
  while (i < inside.size() && !isSpace(inside[i]) && inside[i] != '/') ++i;  // the tag name
  while (i < inside.size()) {
    while (i < inside.size() && (isSpace(inside[i]) || inside[i] == '/')) ++i;
    size_t nameStart = i;
    while (i < inside.size() && !isSpace(inside[i]) && inside[i] != '=' && inside[i] != '/') ++i;
    std::string name = lower(inside.substr(nameStart, i - nameStart));
    while (i < inside.size() && isSpace(inside[i])) ++i;
    std::string value;
    if (i < inside.size() && inside[i] == '=') {
      ++i;
      while (i < inside.size() && isSpace(inside[i])) ++i;
      if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
        char quote = inside[i++];
        size_t end = inside.find(quote, i);
        if (end == std::string_view::npos) end = inside.size();
        value = std::string(inside.substr(i, end - i));
        i = end + 1;
      } else {
        size_t start = i;
        while (i < inside.size() && !isSpace(inside[i])) ++i;
        value = std::string(inside.substr(start, i - start));
      }
    }
    // An empty name comes from a stray "=" or from trailing blanks. The forced step when nothing
    // was consumed keeps the loop moving and lets it end past the last byte.
    if (name.empty()) {
      if (i == nameStart) ++i;
      continue;
    }
    // The first matching attribute wins, and its value is entity-decoded: "a?x=1&amp;y=2" gives
    // "a?x=1&y=2".
    if (name == wanted) return decodeHtmlEntities(value);
  }
  return std::nullopt;
}

Tag readTag(std::string_view inside) {
  Tag tag;
  size_t i = 0;
  // A leading "/" marks a closing tag. The name ends at a blank, "/" or ">", so "br/" gives "br"
  // and "/A" gives a closing "a".
  if (i < inside.size() && inside[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t start = i;
  while (i < inside.size() && !isSpace(inside[i]) && inside[i] != '/' && inside[i] != '>') ++i;
  tag.name = lower(inside.substr(start, i - start));
  // The href is read only for opening "a" tags; a missing one gives "".
  if (!tag.closing && tag.name == "a") tag.href = attribute(inside, "href").value_or("");
  return tag;
}

// Collapses runs of white space to one blank and trims both ends.
std::string collapse(std::string_view text) {
  // A blank is written only between two non-blank characters, so leading and trailing white space
  // vanish: "  a \n b " gives "a b".
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (isSpace(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

class Builder {
 public:
  void text(std::string_view raw) { pending_ += raw; }
  void flush() {
    // Entities are decoded before collapsing, so "&#32;" or "&#9;" count as white space.
    std::string text = collapse(decodeHtmlEntities(pending_));
    pending_.clear();
    if (text.empty()) return;
    // Inside a link, text joins the link's text with one blank and makes no block; prefix_ waits
    // for the next text block.
    if (link_) {
      linkText_ += linkText_.empty() ? text : " " + text;
      return;
    }
    // The prefix goes only to the first text after its block tag. heading_ stays set until the
    // next block tag, so several runs inside one heading each become Heading blocks.
    page.blocks.push_back({heading_ ? HtmlBlock::Kind::Heading : HtmlBlock::Kind::Text, prefix_ + text, ""});
    prefix_.clear();
  }
  void beginLink(std::string href) {
    // Text before the link is flushed first, so it forms a block of its own.
    flush();
    link_ = true;
    linkHref_ = std::move(href);
    linkText_.clear();
  }
  void endLink() {
    // A closing "a" with no open link is ignored. A link without text makes no block, while an
    // empty href still makes one.
    if (!link_) return;
    flush();
    link_ = false;
    if (!linkText_.empty()) page.blocks.push_back({HtmlBlock::Kind::Link, linkText_, linkHref_});
  }
  void block(bool heading, std::string prefix = "") {
    flush();
    heading_ = heading;
    prefix_ = std::move(prefix);
  }

  HtmlPage page;

 private:
  std::string pending_;
  std::string prefix_;
  bool heading_ = false;
  bool link_ = false;
  std::string linkHref_, linkText_;
};

}  // namespace

std::string decodeHtmlEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    size_t semi = text.find(';', i);
    // With no ";" or one more than 10 bytes away, the "&" is copied and scanning resumes right
    // after it, so "AT&T" stays as written.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += text[i++];
      continue;
    }
    std::string_view name = text.substr(i + 1, semi - i - 1);
    std::optional<unsigned long> cp;
    // "#x41" is hex and "#65" decimal. The digits are checked before stoul, and the 10-byte window
    // keeps them too short to overflow.
    if (!name.empty() && name[0] == '#') {
      bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      std::string digits(name.substr(hex ? 2 : 1));
      if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
            return hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c));
          }))
        cp = std::stoul(digits, nullptr, hex ? 16 : 10);
    } else {
      for (const auto& e : kEntities)
        if (e.name == name) cp = e.codePoint;
    }
    // An unknown or malformed entity copies only the "&" and continues, so the rest comes through
    // unchanged.
    if (!cp) {
      out += text[i++];
      continue;
    }
    appendUtf8(out, *cp);
    i = semi + 1;
  }
  return out;
}

HtmlPage parseHtml(std::string_view html) {
  Builder builder;
  std::string hidden;  // the hidden container being skipped, or empty
  bool inTitle = false;
  std::string title;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      size_t next = html.find('<', i);
      if (next == std::string_view::npos) next = html.size();
      auto chunk = html.substr(i, next - i);
      // Title text is kept apart from the blocks. The title check comes before the hidden check,
      // so a title inside a skipped head is still recorded.
      if (inTitle)
        title += chunk;
      else if (hidden.empty())
        builder.text(chunk);
      i = next;
      continue;
    }
    // An unclosed comment hides everything after it.
    if (html.compare(i, 4, "<!--") == 0) {
      size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    size_t end = html.find('>', i + 1);
    // A "<" without a later ">" ends parsing, and the rest of the text is dropped.
    if (end == std::string_view::npos) break;
    auto inside = html.substr(i + 1, end - i - 1);
    i = end + 1;
    if (inside.empty() || inside[0] == '!' || inside[0] == '?') continue;
    Tag tag = readTag(inside);
    if (tag.name == "title") {
      inTitle = !tag.closing;
      continue;
    }
    // Only the container's own closing tag ends the skip; for nested containers of the same name,
    // the first close ends it.
    if (!hidden.empty()) {
      if (tag.closing && tag.name == hidden) hidden.clear();
      continue;
    }
    if (!tag.closing && isHiddenContainer(tag.name)) {
      // Script and style text may hold "<" of its own: skip to the closing tag.
      if (tag.name == "script" || tag.name == "style") {
        std::string closing = "</" + tag.name;
        // The lowered copy has the same length as the original, so the offset found in it also
        // applies to html.
        std::string rest = lower(html.substr(i));
        size_t at = rest.find(closing);
        if (at == std::string::npos) {
          i = html.size();
        } else {
          size_t close = html.find('>', i + at);
          i = close == std::string_view::npos ? html.size() : close + 1;
        }
      } else if (inside.back() != '/') {
        hidden = tag.name;
      }
      continue;
    }
    if (tag.name == "a") {
      if (tag.closing)
        builder.endLink();
      else
        builder.beginLink(tag.href);
      continue;
    }
    // Tags that are neither block, link, hidden nor title, such as span or b, are dropped and
    // their text joins the text around them. A closing block tag ends heading mode, and li adds a
    // bullet.
    if (isBlockTag(tag.name)) {
      if (tag.closing)
        builder.block(false);
      else
        builder.block(isHeading(tag.name), tag.name == "li" ? "• " : "");
    }
  }
  // An open link is closed and remaining text flushed at the end of the input.
  builder.endLink();
  builder.flush();
  builder.page.title = collapse(decodeHtmlEntities(title));
  return builder.page;
}

std::string resolveUrl(std::string_view base, std::string_view href) {
  // The href is trimmed and inner blank runs become one blank. An empty or fragment-only href
  // gives "".
  std::string h = collapse(href);
  if (h.empty() || h[0] == '#') return "";
  // A scheme of its own: as written.
  size_t colon = h.find(':');
  // A scheme must start with a letter and hold only letters, digits, "+", "-" or ".". So
  // "mailto:x" is returned as is, but "a/b:c" is treated as relative.
  if (colon != std::string::npos && colon > 0 &&
      std::all_of(
          h.begin(), h.begin() + long(colon),
          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }) &&
      std::isalpha(static_cast<unsigned char>(h[0])))
    return h;
  size_t schemeEnd = base.find("://");
  if (schemeEnd == std::string_view::npos) return "";
  std::string scheme(base.substr(0, schemeEnd));
  if (h.starts_with("//")) return scheme + ":" + h;
  size_t hostStart = schemeEnd + 3;
  size_t pathStart = base.find_first_of("/?#", hostStart);
  std::string origin(base.substr(0, pathStart == std::string_view::npos ? base.size() : pathStart));
  std::string path = pathStart == std::string_view::npos || base[pathStart] != '/'
                         ? "/"
                         : std::string(base.substr(pathStart, base.find_first_of("?#", pathStart) - pathStart));
  if (h[0] == '?') return origin + path + h;
  // A relative href is joined to the base path's directory: "img/x.png" gives "/dir/img/x.png".
  std::string joined = h[0] == '/' ? h : path.substr(0, path.rfind('/') + 1) + h;
  // Drop "." and ".." segments of the path (the query stays as written).
  size_t queryAt = joined.find_first_of("?#");
  std::string rest = queryAt == std::string::npos ? "" : joined.substr(queryAt);
  std::string_view segments = std::string_view(joined).substr(0, queryAt);
  std::vector<std::string> parts;
  // Starts at 1 to skip the leading "/", which joined always has.
  size_t at = 1;
  while (at <= segments.size()) {
    size_t slash = segments.find('/', at);
    std::string part(segments.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    bool last = slash == std::string_view::npos;
    // ".." cannot climb above the root. When "." or ".." ends the path, an empty part is added so
    // the result ends in "/": "/dir/sub/.." gives "/dir/".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      if (last) parts.emplace_back();
    } else if (part == ".") {
      if (last) parts.emplace_back();
    } else {
      parts.push_back(part);
    }
    if (last) break;
    at = slash + 1;
  }
  std::string out = origin;
  for (const auto& part : parts) out += "/" + part;
  if (parts.empty()) out += "/";
  // The query and fragment are appended exactly as written.
  return out + rest;
}
