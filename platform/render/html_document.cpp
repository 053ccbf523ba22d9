#include "platform/render/html_document.h"

#include <glib.h>
#include <gumbo.h>
// clang-format off
#include <litehtml/litehtml.h>
#include <litehtml/el_image.h>  // after litehtml.h, which it needs
// clang-format on

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/log.h"
#include "platform/net/web_address.h"
#include "platform/render/canvas.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/text/markup.h"

namespace platform::render {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {

// What every page starts from, as a browser's own style sheet: which elements
// are blocks, the spacing of paragraphs, headings and lists, bold and italic
// phrases, links, tables, and the parts of a page that never show.
constexpr const char* kMasterStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, aside, main, figure,
figcaption, details, summary { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed { display: none; }
body { margin: 8px; }
p, blockquote, dl, ol, ul, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address, dfn { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
hr { border: 1px inset #808080; margin: .5em 0; }
ol, ul, dir, menu, dd { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ul, ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
ul ul, ol ul { list-style-type: circle; }
li { display: list-item; }
a[href] { color: #0066cc; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
br { display: block; }
input, button, select, textarea { display: inline-block; }
)css";

// One context for every page: it holds the parsed master sheet, which
// documents only read.
litehtml::context& sharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context;
    c->load_master_stylesheet(kMasterStyleSheet);
    return c;
  }();
  return *context;
}

Color colorOf(const litehtml::web_color& c) { return Color::rgba(c.red, c.green, c.blue, c.alpha / 255.0); }

bool sameColor(const litehtml::web_color& a, const litehtml::web_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

Rect rectOf(const litehtml::position& p) { return Rect{double(p.x), double(p.y), double(p.width), double(p.height)}; }

// A picture's element, no wider than the page: a box the page sets (or the
// picture's own size) that would run past the page's right edge is narrowed
// to end there, its shape kept, as a page scaled to fit would show it. The
// view shows no more than the page's width, and a picture shown so is drawn
// no larger than it is shown. (Not to its container's width: a table's
// layout asks its cells' least width with a width of one.)
class FittedImage final : public litehtml::el_image {
 public:
  FittedImage(const std::shared_ptr<litehtml::document>& document, const double& pageWidth)
      : el_image(document), pageWidth_(pageWidth) {}

  int render(int x, int y, int maxWidth, bool secondPass) override {
    const int used = el_image::render(x, y, maxWidth, secondPass);
    const int room = int(std::floor(pageWidth_)) - std::max(0, get_placement().x);
    if (room < 1 || m_pos.width <= room) return used;
    m_pos.height = int(std::lround(double(m_pos.height) * room / m_pos.width));
    const int narrowed = used - (m_pos.width - room);
    m_pos.width = room;
    return narrowed;
  }

 private:
  const double& pageWidth_;
};

// ---- the nesting caps ----
// litehtml builds, lays out and frees its element tree by recursion, several
// frames per level, so a page of thousands of nested tables would run it off
// the stack; and the parser and the layout slow down by a factor with each
// table nested in another. A page nesting tables or elements deeper than
// these loses what lies deeper (browsers cap their trees the same way); every
// other page is parsed as it came.
constexpr int kMaxNesting = 256;
constexpr int kMaxTableNesting = 8;
// Larger type than any screen shows; pango measures in int 1/1024ths of a
// point, which a line of text at a million pixels a letter runs past.
constexpr int kMaxFontSize = 1000;

// Whether the text at `at` is the tag `name` ("<table" or "</table") as a whole word.
bool tagAt(std::string_view html, size_t at, std::string_view name) {
  if (html.size() - at <= name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(html[at + i])) != name[i]) return false;
  const char next = html[at + name.size()];
  return next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next));
}

// The page without the tables nested deeper than the cap, cut from the text
// before any parser sees it: from the start tag of such a table to its end tag.
std::string withoutDeepTables(std::string_view html) {
  std::string out;
  int depth = 0;
  size_t kept = 0;  // the text before this is settled
  size_t cutFrom = std::string_view::npos;  // where the table too deep starts
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (tagAt(html, at, "<table")) {
      if (++depth == kMaxTableNesting + 1) cutFrom = at;
    } else if (tagAt(html, at, "</table") && depth > 0) {
      if (depth-- == kMaxTableNesting + 1) {
        const size_t end = html.find('>', at);
        out.append(html.substr(kept, cutFrom - kept));
        kept = end == std::string_view::npos ? html.size() : end + 1;
        cutFrom = std::string_view::npos;
      }
    }
  }
  if (cutFrom != std::string_view::npos) return out.append(html.substr(kept, cutFrom - kept));
  return out.append(html.substr(kept));
}

const GumboVector* childrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

// Recursion bounded by the cap: it stops at the first node deeper than that.
bool nestsDeeperThanCap(const GumboNode* node, int depth) {
  if (depth > kMaxNesting) return true;
  if (const GumboVector* children = childrenOf(node))
    for (unsigned i = 0; i < children->length; ++i)
      if (nestsDeeperThanCap(static_cast<const GumboNode*>(children->data[i]), depth + 1)) return true;
  return false;
}

std::string tagNameOf(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? piece.data : "", piece.length);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool isVoidElement(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Elements whose text the parser takes as it stands, entities and all.
bool holdsRawText(GumboTag tag) {
  return tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME ||
         tag == GUMBO_TAG_NOEMBED || tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_PLAINTEXT;
}

// The parsed page written out again as HTML, without the nodes deeper than the cap.
void writeCapped(const GumboNode* node, int depth, bool rawText, std::string& out) {
  if (depth > kMaxNesting) return;
  switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
      if (node->v.document.has_doctype) out += "<!DOCTYPE html>";
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node->v.element;
      const std::string name = tagNameOf(element);
      out += '<';
      out += name;
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out += ' ';
        out += attribute->name;
        out += "=\"";
        out += platform::text::markupEscaped(attribute->value);
        out += '"';
      }
      out += '>';
      if (isVoidElement(element.tag)) return;
      rawText = holdsRawText(element.tag);
      break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      if (rawText)
        out += node->v.text.text;
      else
        out += platform::text::markupEscaped(node->v.text.text);
      return;
    case GUMBO_NODE_COMMENT:
      return;
  }
  if (const GumboVector* children = childrenOf(node))
    for (unsigned i = 0; i < children->length; ++i)
      writeCapped(static_cast<const GumboNode*>(children->data[i]), depth + 1, rawText, out);
  if (node->type != GUMBO_NODE_DOCUMENT) out += "</" + tagNameOf(node->v.element) + ">";
}

// The page itself, or, when it nests beyond the caps, the page without what lies deeper.
std::string withNestingCapped(std::string_view page) {
  std::string html = withoutDeepTables(page);
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!parsed) return html;
  if (nestsDeeperThanCap(parsed->document, 0)) {
    std::string capped;
    writeCapped(parsed->document, 0, false, capped);
    html = std::move(capped);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  return html;
}

// A font as litehtml asks for it, with what measuring it needs.
struct PageFont {
  Font font;
  bool italic = false;
  unsigned decoration = litehtml::font_decoration_none;
  FontMetrics metrics;
  std::unordered_map<std::string, int> widths;  // litehtml measures each word many times
};

}  // namespace

// ---- resources ----

const std::string* HtmlResources::styleSheet(const std::string& address) const {
  auto it = sheets_.find(address);
  return it == sheets_.end() ? nullptr : &it->second;
}

std::shared_ptr<Image> HtmlResources::image(const std::string& address) const {
  auto it = images_.find(address);
  return it == images_.end() ? nullptr : it->second;
}

void HtmlResources::clear() {
  sheets_.clear();
  images_.clear();
}

// ---- the container: litehtml's view of our render layer ----

class HtmlDocument::Container final : public litehtml::document_container {
 public:
  Container(std::string base, std::shared_ptr<HtmlResources> resources, Size viewport)
      : base_(std::move(base)), resources_(std::move(resources)), viewport_(viewport) {
    if (!resources_) resources_ = std::make_shared<HtmlResources>();
  }
  ~Container() {
    // The document gives its fonts back while it goes: it must go before the fonts.
    document_.reset();
  }

  void parse(std::string_view html) {
    std::string text(html);
    // litehtml reads UTF-8; damaged bytes become replacement marks, never a reason to stop.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      text = valid;
      g_free(valid);
    }
    text = withNestingCapped(text);
    // litehtml throws on some damaged style sheets (an unclosed @media rule
    // reads past its text): such a page shows as an empty one instead of
    // ending the app.
    try {
      document_ = litehtml::document::createFromUTF8(text.c_str(), this, &sharedContext());
    } catch (const std::exception& e) {
      document_.reset();
      base::logWarning("web page: unreadable markup ({})", e.what());
    }
  }

  // ---- fonts and text ----

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    auto pageFont = std::make_unique<PageFont>();
    pageFont->font = Font{families(faceName ? faceName : ""), double(std::clamp(size, 1, kMaxFontSize)), weight >= 600};
    pageFont->italic = italic == litehtml::fontStyleItalic;
    pageFont->decoration = decoration;
    pageFont->metrics = fontMetrics(pageFont->font);
    if (fm) {
      fm->ascent = int(std::lround(pageFont->metrics.ascent));
      fm->descent = int(std::lround(pageFont->metrics.descent));
      fm->height = fm->ascent + fm->descent;
      fm->x_height = std::max(1, int(std::lround(pageFont->metrics.xHeight)));
      // Underlined and struck-through runs draw their spaces, so that the line runs on under them.
      fm->draw_spaces = pageFont->italic || decoration != litehtml::font_decoration_none;
    }
    auto handle = reinterpret_cast<litehtml::uint_ptr>(pageFont.get());
    fonts_.push_back(std::move(pageFont));
    return handle;
  }

  void delete_font(litehtml::uint_ptr handle) override {
    auto* font = reinterpret_cast<PageFont*>(handle);
    std::erase_if(fonts_, [font](const auto& f) { return f.get() == font; });
  }

  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
    auto* font = reinterpret_cast<PageFont*>(handle);
    if (!font || !text || !*text) return 0;
    auto [it, added] = font->widths.try_emplace(text, 0);
    if (added) it->second = int(std::ceil(TextLayout(text, font->font, Color::black()).size().width));
    return it->second;
  }

  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                 litehtml::web_color color, const litehtml::position& pos) override {
    auto* font = reinterpret_cast<PageFont*>(handle);
    if (!font || !text || !*text) return;
    Canvas& canvas = canvasOf(hdc);
    clipped(canvas, [&] {
      const Color c = colorOf(color);
      canvas.drawText(TextLayout(text, font->font, c), {double(pos.x), double(pos.y)});
      // Decorations run the whole box, spaces included.
      const double baseline = pos.y + font->metrics.ascent;
      const double thickness = std::max(1.0, font->font.size / 16);
      auto line = [&](double y) { canvas.fillRect(Rect{double(pos.x), y, double(pos.width), thickness}, c); };
      if (font->decoration & litehtml::font_decoration_underline) line(baseline + thickness);
      if (font->decoration & litehtml::font_decoration_linethrough) line(baseline - font->metrics.xHeight / 2);
      if (font->decoration & litehtml::font_decoration_overline) line(double(pos.y));
    });
  }

  int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return kSystemFontFamily; }

  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase) changed = g_utf8_strup(text.data(), gssize(text.size()));
    if (tt == litehtml::text_transform_lowercase) changed = g_utf8_strdown(text.data(), gssize(text.size()));
    if (tt == litehtml::text_transform_capitalize) {
      // litehtml hands over one word at a time: its first letter goes up.
      gunichar first = g_utf8_get_char(text.data());
      char upper[6];
      int length = g_unichar_to_utf8(g_unichar_toupper(first), upper);
      text = std::string(upper, size_t(length)) + std::string(g_utf8_next_char(text.data()));
      return;
    }
    if (changed) {
      text = changed;
      g_free(changed);
    }
  }

  // ---- boxes ----

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    Canvas& canvas = canvasOf(hdc);
    const Rect box = rectOf(marker.pos);
    clipped(canvas, [&] {
      if (!marker.image.empty()) {
        if (auto image = resources_->image(resolve(marker.baseurl ? marker.baseurl : base_, marker.image))) {
          canvas.drawImage(*image, box);
          return;
        }
      }
      const Color c = colorOf(marker.color);
      switch (marker.marker_type) {
        case litehtml::list_style_type_none:
          break;
        case litehtml::list_style_type_circle:
          canvas.strokeRoundedRect(box, box.size.width / 2, c, 1);
          break;
        case litehtml::list_style_type_square:
          canvas.fillRect(box, c);
          break;
        default:
          canvas.fillEllipse(box, c);
          break;
      }
    });
  }

  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
    if (!src || !*src) return;
    std::string address = resolve(baseurl && *baseurl ? baseurl : base_, src);
    if (!resources_->hasImage(address)) missingImages_.insert(address);
  }

  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
    sz.width = sz.height = 0;
    if (!src || !*src) return;
    if (auto image = resources_->image(resolve(baseurl && *baseurl ? baseurl : base_, src))) {
      sz.width = int(std::lround(image->size().width));
      sz.height = int(std::lround(image->size().height));
    }
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    Canvas& canvas = canvasOf(hdc);
    clipped(canvas, [&] {
      canvas.save();
      const Rect clip = rectOf(bg.clip_box);
      const double radius = bg.border_radius.top_left_x;
      if (radius > 0)
        canvas.clipRoundedRect(clip, radius);
      else
        canvas.clipRect(clip);
      if (bg.color.alpha > 0) canvas.fillRect(clip, colorOf(bg.color));
      if (!bg.image.empty()) drawBackgroundImage(canvas, bg, clip);
      canvas.restore();
    });
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool) override {
    Canvas& canvas = canvasOf(hdc);
    const Rect box = rectOf(draw_pos);
    auto shows = [](const litehtml::border& b) {
      return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
    };
    clipped(canvas, [&] {
      const auto& t = borders.top;
      const bool same = t.width == borders.left.width && t.width == borders.right.width &&
                        t.width == borders.bottom.width && sameColor(t.color, borders.left.color) &&
                        sameColor(t.color, borders.right.color) && sameColor(t.color, borders.bottom.color) &&
                        t.style == borders.left.style && t.style == borders.right.style &&
                        t.style == borders.bottom.style;
      const double radius = borders.radius.top_left_x;
      if (same && radius > 0) {
        if (shows(t)) canvas.strokeRoundedRect(box, radius, colorOf(t.color), t.width);
        return;
      }
      if (shows(borders.top))
        canvas.fillRect(Rect{box.minX(), box.minY(), box.size.width, double(t.width)}, colorOf(t.color));
      const auto& b = borders.bottom;
      if (shows(b))
        canvas.fillRect(Rect{box.minX(), box.maxY() - b.width, box.size.width, double(b.width)}, colorOf(b.color));
      const auto& l = borders.left;
      if (shows(l)) canvas.fillRect(Rect{box.minX(), box.minY(), double(l.width), box.size.height}, colorOf(l.color));
      const auto& r = borders.right;
      if (shows(r))
        canvas.fillRect(Rect{box.maxX() - r.width, box.minY(), double(r.width), box.size.height}, colorOf(r.color));
    });
  }

  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool, bool) override {
    clips_.push_back({rectOf(pos), double(radius.top_left_x)});
  }
  void del_clip() override {
    if (!clips_.empty()) clips_.pop_back();
  }

  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, int(viewport_.width), int(viewport_.height));
  }

  // ---- the page around the boxes ----

  void set_caption(const litehtml::tchar_t* caption) override { title_ = caption ? caption : ""; }
  void set_base_url(const litehtml::tchar_t* base_url) override {
    if (base_url && *base_url) base_ = resolve(base_, base_url);
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
    clicked_ = url ? url : "";
  }
  void set_cursor(const litehtml::tchar_t*) override {}

  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
    std::string address = resolve(baseurl.empty() ? base_ : baseurl, url);
    if (const std::string* sheet = resources_->styleSheet(address)) {
      text = *sheet;
      baseurl = address;  // addresses inside a sheet are relative to the sheet
    } else if (net::isWebPageAddress(address)) {
      missingSheets_.insert(address);
    }
  }

  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* name, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>& document) override {
    if (name && std::string_view(name) == "img") return std::make_shared<FittedImage>(document, pageWidth_);
    return nullptr;  // litehtml's own elements; scripts stay inert text
  }

  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = int(viewport_.width);
    media.height = media.device_height = int(viewport_.height);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }

  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "zh";
    culture = "zh-CN";
  }

  static std::string resolve(const std::string& base, const std::string& href) {
    if (base.empty()) return href;
    // RFC 3986 resolution, dot segments and all; an address that cannot be resolved stays as written.
    GError* error = nullptr;
    gchar* resolved = g_uri_resolve_relative(base.c_str(), href.c_str(), G_URI_FLAGS_NONE, &error);
    if (error) g_clear_error(&error);
    if (!resolved) return href;
    std::string out = resolved;
    g_free(resolved);
    return out;
  }

  static Canvas& canvasOf(litehtml::uint_ptr hdc) { return *reinterpret_cast<Canvas*>(hdc); }

  // The img elements showing a picture, by its absolute address (null when
  // none). A page's elements do not change once it is parsed, so they are
  // found once, not by a walk of the whole page for each picture that comes:
  // a long page has tens of thousands of elements and up to a hundred
  // pictures coming.
  const litehtml::elements_vector* imagesAt(const std::string& address) {
    if (!imagesFound_) {
      imagesFound_ = true;
      if (document_ && document_->root())
        for (const auto& element : document_->root()->select_all(_t("img"))) {
          const litehtml::tchar_t* src = element->get_attr(_t("src"));
          if (src && *src) images_[resolve(base_, src)].push_back(element);
        }
    }
    auto it = images_.find(address);
    return it == images_.end() ? nullptr : &it->second;
  }

  std::shared_ptr<litehtml::document> document_;
  // The width the page is laid out to (its pictures are no wider).
  double pageWidth_ = 0;
  std::string base_;
  std::string title_;
  std::string clicked_;
  std::shared_ptr<HtmlResources> resources_;
  Size viewport_;
  std::set<std::string> missingSheets_;
  std::set<std::string> missingImages_;

 private:
  bool imagesFound_ = false;
  std::unordered_map<std::string, litehtml::elements_vector> images_;

  // A CSS family list ("Georgia, 'Times New Roman', serif") as fontconfig reads it.
  static std::string families(std::string list) {
    std::erase_if(list, [](char c) { return c == '"' || c == '\''; });
    return list;
  }

  // Draws with the clips of the boxes being drawn (overflow: hidden) in force.
  template <typename Draw>
  void clipped(Canvas& canvas, Draw draw) {
    if (clips_.empty()) {
      draw();
      return;
    }
    canvas.save();
    for (const auto& clip : clips_) {
      if (clip.radius > 0)
        canvas.clipRoundedRect(clip.rect, clip.radius);
      else
        canvas.clipRect(clip.rect);
    }
    draw();
    canvas.restore();
  }

  void drawBackgroundImage(Canvas& canvas, const litehtml::background_paint& bg, const Rect& clip) {
    auto image = resources_->image(resolve(bg.baseurl.empty() ? base_ : bg.baseurl, bg.image));
    const double w = bg.image_size.width, h = bg.image_size.height;
    if (!image || w < 1 || h < 1) return;
    const double x0 = bg.position_x, y0 = bg.position_y;
    const bool repeatX =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    const bool repeatY =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // Tiles start where the image is placed and step back to cover the clip's edge.
    const double startX = repeatX ? x0 - std::ceil((x0 - clip.minX()) / w) * w : x0;
    const double startY = repeatY ? y0 - std::ceil((y0 - clip.minY()) / h) * h : y0;
    const double endX = repeatX ? clip.maxX() : x0 + 1;
    const double endY = repeatY ? clip.maxY() : y0 + 1;
    for (double y = startY; y < endY; y += h)
      for (double x = startX; x < endX; x += w) canvas.drawImage(*image, Rect{x, y, w, h});
  }

  struct Clip {
    Rect rect;
    double radius = 0;
  };
  std::vector<Clip> clips_;
  std::vector<std::unique_ptr<PageFont>> fonts_;
};

// ---- the document ----

HtmlDocument::HtmlDocument(std::string_view html, std::string baseAddress, std::shared_ptr<HtmlResources> resources,
                           Size viewport)
    : container_(std::make_unique<Container>(std::move(baseAddress), std::move(resources), viewport)) {
  container_->parse(html);
}

HtmlDocument::~HtmlDocument() = default;

double HtmlDocument::layout(double width) {
  if (!container_->document_) return 0;
  container_->pageWidth_ = std::max(1.0, std::floor(width));
  container_->document_->render(std::max(1, int(std::floor(width))));
  return container_->document_->height();
}

Size HtmlDocument::contentSize() const {
  if (!container_->document_) return {};
  return {double(container_->document_->width()), double(container_->document_->height())};
}

void HtmlDocument::draw(Canvas& canvas, Point origin, const Rect& clip) {
  if (!container_->document_) return;
  litehtml::position area(int(std::floor(clip.minX())), int(std::floor(clip.minY())),
                          int(std::ceil(clip.size.width)) + 1, int(std::ceil(clip.size.height)) + 1);
  canvas.save();
  canvas.translate(origin.x, origin.y);
  container_->document_->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, 0, &area);
  canvas.restore();
}

std::optional<std::string> HtmlDocument::linkAt(Point point) {
  auto& document = container_->document_;
  if (!document) return std::nullopt;
  const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
  litehtml::position::vector redraw;
  container_->clicked_.clear();
  // A press and a release on the same spot: litehtml finds the anchor around
  // the element there and reports it as clicked.
  document->on_lbutton_down(x, y, x, y, redraw);
  document->on_lbutton_up(x, y, x, y, redraw);
  document->on_mouse_leave(redraw);
  std::string href = container_->clicked_;
  if (href.empty() || href.front() == '#') return std::nullopt;
  return resolve(container_->base_, href);
}

const std::string& HtmlDocument::title() const { return container_->title_; }
const std::string& HtmlDocument::baseAddress() const { return container_->base_; }
const std::set<std::string>& HtmlDocument::missingStyleSheets() const { return container_->missingSheets_; }
const std::set<std::string>& HtmlDocument::missingImages() const { return container_->missingImages_; }

Size HtmlDocument::pictureBox(const std::string& address) const {
  const auto* elements = container_->imagesAt(address);
  if (!elements) return {};
  double width = 0, height = 0;
  bool openWidth = false, openHeight = false, shown = false;
  for (const auto& element : *elements) {
    const litehtml::position box = element->get_placement();
    shown = true;
    openWidth = openWidth || box.width <= 0;
    openHeight = openHeight || box.height <= 0;
    width = std::max(width, double(box.width));
    height = std::max(height, double(box.height));
  }
  if (!shown) return {};
  return {openWidth ? 0 : width, openHeight ? 0 : height};
}

double HtmlDocument::pictureTop(const std::string& address) const {
  const auto* elements = container_->imagesAt(address);
  if (!elements || elements->empty()) return 0;
  double top = std::numeric_limits<double>::infinity();
  for (const auto& element : *elements) top = std::min(top, double(element->get_placement().y));
  return top;
}

std::string HtmlDocument::resolve(const std::string& base, const std::string& href) {
  return Container::resolve(base, href);
}

}  // namespace platform::render
