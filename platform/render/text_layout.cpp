#include "platform/render/text_layout.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/render/canvas.h"
#include "platform/render/platform_fonts.h"
#include "platform/render/shaped_text.h"

namespace platform::render {

using platform::base::Color;
using platform::base::Point;
using platform::base::Size;

namespace {

// Height limit for "as many lines as it takes" when pango would otherwise
// ellipsize every paragraph to one line.
constexpr int kUnlimitedHeight = 1 << 30;

// The platform's font set (platform_fonts.h) in fontconfig's terms: the
// upright styles only, "serif" served by the sans faces.
constexpr const char* kFontsConf = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <rejectfont>
      <glob>*Condensed*</glob><glob>*Oblique*</glob><glob>*ExtraLight*</glob><glob>*MathTeXGyre*</glob>
      <glob>*/NotoSerifCJK*</glob><glob>*/DejaVuSerif*</glob>
      <pattern><patelt name="family"><string>Noto Sans CJK JP</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans CJK KR</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans CJK TC</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans CJK HK</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans Mono CJK JP</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans Mono CJK KR</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans Mono CJK TC</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Sans Mono CJK HK</string></patelt></pattern>
    </rejectfont>
  </selectfont>
  <alias><family>sans-serif</family><prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer></alias>
  <alias><family>sans</family><prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Noto Sans Mono CJK SC</family><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

// The configuration once made current; null when the system face is not
// installed, and then the desktop's own configuration stays.
FcConfig* platformFonts() {
  static FcConfig* const config = []() -> FcConfig* {
    FcConfig* c = FcConfigCreate();
    if (!c) return nullptr;
    bool ok = FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue) &&
              FcConfigBuildFonts(c);
    if (ok) {
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFontFamily));
      FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
      FcFontSet* found = FcFontList(c, pattern, family);
      ok = found && found->nfont > 0;
      if (found) FcFontSetDestroy(found);
      FcObjectSetDestroy(family);
      FcPatternDestroy(pattern);
    }
    // Current before any font map asks: fontconfig then never loads the
    // desktop's configuration (pango's first font map would, on a thread of its own).
    if (!ok || !FcConfigSetCurrent(c)) {
      FcConfigDestroy(c);
      return nullptr;
    }
    FcConfigDestroy(c);  // fontconfig holds it as the current configuration
    return c;
  }();
  return config;
}

}  // namespace

void usePlatformFonts() { platformFonts(); }

namespace {

// One pango context per thread (pango's font maps are per thread). Hinting
// and glyph rounding are off so that metrics do not depend on the canvas
// scale: a layout measured here draws the same at any scale.
struct ThreadContext {
  PangoContext* context = nullptr;
  ThreadContext() {
    usePlatformFonts();
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    detail::applyTextFontOptions(options);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
  }
  ~ThreadContext() { g_object_unref(context); }
};

PangoContext* threadContext() {
  thread_local ThreadContext t;
  return t.context;
}

PangoFontDescription* describe(const Font& font) {
  // The system family follows a named one so that Chinese always finds glyphs.
  // Named twice it would make a second font request for the same font, which
  // pango matches, measures and caches glyphs for apart from the first.
  std::string families = font.family.empty() || font.family == kSystemFontFamily
                             ? kSystemFontFamily
                             : font.family + "," + kSystemFontFamily;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, families.c_str());
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(d, std::max(font.size, 0.0) * PANGO_SCALE);
  return d;
}

guint16 channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

// Moves a byte offset forward to the start of a UTF-8 character.
size_t toCharStart(std::string_view s, size_t i) {
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Whether the text holds CJK ideographs (U+3400 to U+9FFF): Chinese text.
bool hasHan(std::string_view s) {
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    auto d = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE3 && d >= 0x90) || (c >= 0xE4 && c <= 0xE9)) return true;
  }
  return false;
}

// Points to pango units, held inside pango's int range.
int pangoUnits(double points) {
  return static_cast<int>(std::clamp(std::round(points * PANGO_SCALE), double(INT_MIN), double(INT_MAX)));
}

double ceilPoints(long long pangoUnits) {
  // Tolerate rounding noise so that 17.0000001 stays 17.
  return std::max(0.0, std::ceil(static_cast<double>(pangoUnits) / PANGO_SCALE - 1e-4));
}

// A layout as pango built it, with its measures. Never changed once built,
// so every TextLayout of the same text and settings on a thread shares it.
struct BuiltLayout {
  // The thread whose cache holds it: another thread builds its own.
  std::thread::id thread = std::this_thread::get_id();
  // One of the two: plain text is shaped without pango.
  PangoLayout* layout = nullptr;
  std::unique_ptr<detail::ShapedText> shaped;
  bool chinese = false;
  int shownLines = 0;
  Size size;
  bool clipBottom = false;  // lines past maxLines exist and are clipped away
  bool clipRight = false;   // a clipped single line wider than maxWidth

  BuiltLayout() = default;
  BuiltLayout(const BuiltLayout&) = delete;
  BuiltLayout& operator=(const BuiltLayout&) = delete;
  ~BuiltLayout() {
    if (layout) g_object_unref(layout);
  }
};

// The layouts last built on this thread, most recent first: a label measured
// for its frame and then drawn, or drawn again in the next frame, shapes its
// text once.
class LayoutCache {
 public:
  static LayoutCache& forThread() {
    thread_local LayoutCache cache;
    return cache;
  }

  std::shared_ptr<const BuiltLayout> find(const std::string& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void add(const std::string& key, std::shared_ptr<const BuiltLayout> built) {
    if (index_.contains(key)) return;
    order_.emplace_front(key, std::move(built));
    index_.emplace(key, order_.begin());
    if (order_.size() > kCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kCapacity = 256;
  using Entry = std::pair<std::string, std::shared_ptr<const BuiltLayout>>;
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

template <typename T>
void appendBytes(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void appendFont(std::string& out, const Font& font) {
  appendBytes(out, font.family.size());
  out += font.family;
  appendBytes(out, font.size);
  appendBytes(out, font.bold);
}

}  // namespace

namespace {
thread_local int pangoLayoutsOnThread = 0;
}  // namespace

int detail::pangoLayoutsBuilt() { return pangoLayoutsOnThread; }

struct TextLayout::Impl {
  std::string text;
  Font font;
  Color color;
  double maxWidth = 0;
  int maxLines = 0;
  TextAlignment alignment = TextAlignment::Left;
  LineBreak lineBreak = LineBreak::WordWrap;
  std::vector<TextSpan> spans;
  double lineSpacing = 0;

  // Built on demand, or found among the layouts this thread built before.
  mutable std::shared_ptr<const BuiltLayout> built;

  void invalidate() { built.reset(); }

  // Everything that shapes the layout (the colour is applied when drawing).
  std::string cacheKey() const {
    std::string key;
    key.reserve(text.size() + font.family.size() + 64);
    appendBytes(key, text.size());
    key += text;
    appendFont(key, font);
    appendBytes(key, maxWidth);
    appendBytes(key, maxLines);
    appendBytes(key, alignment);
    appendBytes(key, lineBreak);
    appendBytes(key, lineSpacing);
    for (const auto& span : spans) {
      appendBytes(key, span.start);
      appendBytes(key, span.length);
      appendBytes(key, span.underline);
      appendBytes(key, span.color.has_value());
      if (span.color) appendBytes(key, *span.color);
      appendBytes(key, span.font.has_value());
      if (span.font) appendFont(key, *span.font);
    }
    return key;
  }

  const BuiltLayout& build() const {
    if (built && built->thread == std::this_thread::get_id()) return *built;
    auto& cache = LayoutCache::forThread();
    std::string key = cacheKey();
    built = cache.find(key);
    if (!built) {
      auto fresh = std::make_shared<BuiltLayout>();
      buildInto(*fresh);
      built = fresh;
      cache.add(key, built);
    }
    return *built;
  }

  bool truncates() const {
    return lineBreak == LineBreak::TruncateHead || lineBreak == LineBreak::TruncateTail ||
           lineBreak == LineBreak::TruncateMiddle;
  }

  PangoAttrList* attributes(bool chinese) const {
    PangoAttrList* list = pango_attr_list_new();
    // Chinese text as Chinese: its glyph forms and its punctuation.
    if (chinese) pango_attr_list_insert(list, pango_attr_language_new(pango_language_from_string("zh-cn")));
    for (const auto& span : spans) {
      size_t start = toCharStart(text, std::min(span.start, text.size()));
      size_t end = toCharStart(text, std::min(span.start + std::min(span.length, text.size()), text.size()));
      if (end <= start) continue;
      auto add = [&](PangoAttribute* a) {
        a->start_index = static_cast<guint>(start);
        a->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, a);
      };
      if (span.color) {
        add(pango_attr_foreground_new(channel(span.color->r), channel(span.color->g), channel(span.color->b)));
        add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(span.color->a))));
      }
      if (span.font) {
        PangoFontDescription* d = describe(*span.font);
        add(pango_attr_font_desc_new(d));
        pango_font_description_free(d);
      }
      if (span.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    return list;
  }

  // Bottom of line `index` (0-based) in pango units from the layout top.
  static int lineBottom(PangoLayout* layout, int index) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    PangoRectangle logical;
    for (int i = 0; i < index && pango_layout_iter_next_line(it); ++i) {
    }
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    pango_layout_iter_free(it);
    return static_cast<int>(std::min<long long>(static_cast<long long>(logical.y) + logical.height, INT_MAX));
  }

  void buildInto(BuiltLayout& out) const {
    out.chinese = hasHan(text);
    if (spans.empty() && buildShaped(out)) return;
    buildPango(out);
  }

  // Plain text in the system face, where breaking its lines takes no more
  // than pango's break rules: pango's measures from harfbuzz alone.
  bool buildShaped(BuiltLayout& out) const {
    auto shaped = detail::shapeText(text, font, out.chinese);
    if (!shaped) return false;
    bool singleClippedLine = lineBreak == LineBreak::Clip && maxLines == 1;
    bool bounded = maxWidth > 0;
    long long layoutWidth = bounded && !singleClippedLine ? pangoUnits(maxWidth) : -1;
    if (layoutWidth >= 0) {
      // Breaking anywhere in a word is pango's.
      bool byCharacter = lineBreak == LineBreak::CharWrap && !out.chinese;
      bool fits = std::all_of(shaped->lines.begin(), shaped->lines.end(),
                              [&](const auto& line) { return line.width <= layoutWidth; });
      if (!fits && byCharacter) return false;
      if (!detail::wrapLines(*shaped, text, layoutWidth, out.chinese)) return false;
    }
    int lines = static_cast<int>(shaped->lines.size());
    if (maxLines > 0 && lines > maxLines) {
      // Truncated, the last line shown takes the rest of its paragraph, with
      // an ellipsis (pango's) where that does not fit; the lines after it go.
      if (bounded && truncates()) {
        if (!shaped->lines[static_cast<size_t>(maxLines) - 1].endsParagraph) return false;
      } else {
        out.clipBottom = true;
      }
      lines = maxLines;
    }
    // Justified lines other than a paragraph's last are stretched by pango.
    if (alignment == TextAlignment::Justified && lines > 1) return false;
    long long widest = 0;
    for (const auto& line : shaped->lines) widest = std::max(widest, line.width);
    long long boxWidth = layoutWidth >= 0 ? layoutWidth : widest;
    long long left = LLONG_MAX, right = LLONG_MIN;
    for (int i = 0; i < lines; ++i) {
      auto& line = shaped->lines[static_cast<size_t>(i)];
      long long room = boxWidth - line.width;
      if (alignment == TextAlignment::Right) line.x = room;
      if (alignment == TextAlignment::Center) {
        line.x = room / 2;
        // pango keeps whole points whole.
        if (((boxWidth | line.width) & (PANGO_SCALE - 1)) == 0) line.x = PANGO_UNITS_ROUND(line.x);
      }
      left = std::min(left, line.x);
      right = std::max(right, line.x + line.width);
    }
    shaped->lines.resize(static_cast<size_t>(lines));
    out.shownLines = lines;
    double width = ceilPoints(right - left);
    out.clipRight = singleClippedLine && bounded && width > maxWidth;
    if (out.clipRight) width = std::ceil(maxWidth - 1e-4);
    long long spacing = pangoUnits(lineSpacing);
    out.size = {width, ceilPoints(static_cast<long long>(lines) * shaped->height + (lines - 1) * spacing)};
    out.shaped = std::move(shaped);
    return true;
  }

  void buildPango(BuiltLayout& out) const {
    ++pangoLayoutsOnThread;
    bool chinese = out.chinese;
    PangoLayout* layout = out.layout = pango_layout_new(threadContext());
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    } else {
      // Damaged text shows replacement marks rather than nothing; spans still index the original bytes.
      gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      pango_layout_set_text(layout, valid, -1);
      g_free(valid);
    }
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    PangoAttrList* attrs = attributes(chinese);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_spacing(layout, pangoUnits(lineSpacing));

    bool singleClippedLine = lineBreak == LineBreak::Clip && maxLines == 1;
    bool bounded = maxWidth > 0;
    if (bounded && !singleClippedLine) pango_layout_set_width(layout, pangoUnits(maxWidth));
    // Breaking at any character would put "，" or "。" at the start of a line;
    // pango's line-break rules with character fall-back break Chinese between
    // any two characters where its typography allows.
    bool anyCharacter = lineBreak == LineBreak::CharWrap && !chinese;
    pango_layout_set_wrap(layout, anyCharacter ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    if (bounded && truncates()) {
      pango_layout_set_ellipsize(layout, lineBreak == LineBreak::TruncateHead     ? PANGO_ELLIPSIZE_START
                                         : lineBreak == LineBreak::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                  : PANGO_ELLIPSIZE_END);
      pango_layout_set_height(layout, maxLines > 0 ? -maxLines : kUnlimitedHeight);
    }
    switch (alignment) {
      case TextAlignment::Left:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
      case TextAlignment::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
      case TextAlignment::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
      case TextAlignment::Justified:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, TRUE);
        break;
    }

    int lines = pango_layout_get_line_count(layout);
    if (maxLines > 0 && lines > maxLines) {
      // pango's line limit counts per paragraph; a height limit counts the whole text.
      int bottom = lineBottom(layout, maxLines - 1);
      if (bounded && truncates()) {
        pango_layout_set_height(layout, bottom);
        lines = pango_layout_get_line_count(layout);
      }
      out.clipBottom = lines > maxLines;
      lines = std::min(lines, maxLines);
    }
    int shownLines = out.shownLines = text.empty() ? 0 : lines;

    // The box covers the logical extents of the lines shown.
    // Sums in 64 bits: a page's huge font or run of text puts lines near the
    // ends of pango's int range, and their edges past it.
    long long left = LLONG_MAX, right = LLONG_MIN, bottom = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    for (int i = 0; i < shownLines; ++i) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      left = std::min(left, static_cast<long long>(logical.x));
      right = std::max(right, static_cast<long long>(logical.x) + logical.width);
      bottom = static_cast<long long>(logical.y) + logical.height;
      if (!pango_layout_iter_next_line(it)) break;
    }
    pango_layout_iter_free(it);
    double width = shownLines > 0 ? ceilPoints(right - std::min(left, right)) : 0;
    out.clipRight = singleClippedLine && bounded && width > maxWidth;
    if (out.clipRight) width = std::ceil(maxWidth - 1e-4);
    out.size = {width, shownLines > 0 ? ceilPoints(bottom) : 0};
  }
};

TextLayout::TextLayout(std::string utf8, Font font, Color color, double maxWidth, int maxLines, TextAlignment alignment,
                       LineBreak lineBreak)
    : impl_(std::make_unique<Impl>()) {
  impl_->text = std::move(utf8);
  impl_->font = std::move(font);
  impl_->color = color;
  impl_->maxWidth = maxWidth;
  impl_->maxLines = std::max(maxLines, 0);
  impl_->alignment = alignment;
  impl_->lineBreak = lineBreak;
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(const TextLayout& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
TextLayout& TextLayout::operator=(const TextLayout& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

void TextLayout::setSpans(std::vector<TextSpan> spans) {
  impl_->spans = std::move(spans);
  impl_->invalidate();
}

void TextLayout::setLineSpacing(double spacing) {
  impl_->lineSpacing = std::max(spacing, 0.0);
  impl_->invalidate();
}

Size TextLayout::size() const { return impl_->build().size; }

int TextLayout::lineCount() const { return impl_->build().shownLines; }

const std::string& TextLayout::text() const { return impl_->text; }

std::vector<size_t> TextLayout::lineStarts() const {
  const auto& built = impl_->build();
  if (built.shaped) {
    std::vector<size_t> starts;
    for (const auto& line : built.shaped->lines) starts.push_back(line.start);
    return starts;
  }
  std::vector<size_t> out;
  GSList* lines = pango_layout_get_lines_readonly(built.layout);
  for (GSList* it = lines; it && int(out.size()) < built.shownLines; it = it->next)
    out.push_back(static_cast<size_t>(static_cast<PangoLayoutLine*>(it->data)->start_index));
  return out;
}

platform::base::Rect TextLayout::caretRect(size_t byteIndex) const {
  // Carets are for text being edited: pango's layout, built for the purpose.
  BuiltLayout own;
  const BuiltLayout* found = &impl_->build();
  if (found->shaped) {
    own.chinese = found->chinese;
    impl_->buildPango(own);
    found = &own;
  }
  const auto& built = *found;
  const char* shown = pango_layout_get_text(built.layout);
  int index = static_cast<int>(toCharStart(shown, std::min(byteIndex, std::strlen(shown))));
  PangoRectangle strong;
  pango_layout_get_cursor_pos(built.layout, index, &strong, nullptr);
  auto points = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
  return {points(strong.x), points(strong.y), 0, points(strong.height)};
}

void TextLayout::draw(Canvas& canvas, Point origin) const {
  const auto& built = impl_->build();
  if (built.shownLines == 0) return;
  auto* cr = static_cast<cairo_t*>(canvas.cairoContext());
  double alpha = canvas.currentAlpha();
  // Span colours carry their own alpha, so a faded canvas fades them through a group.
  bool group = alpha < 1 && std::any_of(impl_->spans.begin(), impl_->spans.end(),
                                        [](const TextSpan& s) { return s.color.has_value(); });
  cairo_save(cr);
  if (built.clipBottom || built.clipRight) {
    double right = built.clipRight ? impl_->maxWidth : 1e6;
    double bottom = built.clipBottom ? built.size.height : 1e6;
    if (built.shaped && detail::paintsThroughMasks(cr)) {
      // cairo clips a run of glyphs to whole pixels, outwards; shaped text
      // is painted through a mask, so its clip is made whole the same way.
      double x0 = origin.x, y0 = origin.y, x1 = origin.x + right, y1 = origin.y + bottom;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_identity_matrix(cr);
      x0 = std::floor(x0), y0 = std::floor(y0);
      cairo_rectangle(cr, x0, y0, std::ceil(x1) - x0, std::ceil(y1) - y0);
      cairo_set_matrix(cr, &m);
    } else {
      cairo_rectangle(cr, origin.x, origin.y, right, bottom);
    }
    cairo_clip(cr);
  }
  if (group) cairo_push_group(cr);
  const Color& c = impl_->color;
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * (group ? 1.0 : alpha));
  if (built.shaped) {
    detail::drawShapedText(cr, *built.shaped, origin.x, origin.y, pangoUnits(impl_->lineSpacing));
  } else {
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, built.layout);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

Size measureText(const std::string& utf8, const Font& font, double maxWidth, int maxLines) {
  return TextLayout(utf8, font, Color::black(), maxWidth, maxLines, TextAlignment::Left, LineBreak::TruncateTail)
      .size();
}

FontMetrics fontMetrics(const Font& font) {
  // Asked per line of a text view and per field: measured once per font and thread.
  thread_local std::vector<std::pair<Font, FontMetrics>> known;
  for (const auto& [f, metrics] : known)
    if (f == font) return metrics;
  PangoFontDescription* d = describe(font);
  PangoFontMetrics* m = pango_context_get_metrics(threadContext(), d, nullptr);
  pango_font_description_free(d);
  FontMetrics out;
  out.ascent = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
  out.descent = static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
  out.height = out.ascent + out.descent;
  pango_font_metrics_unref(m);
  // pango has no x-height of its own: the ink height of an "x" is it.
  PangoLayout* layout = pango_layout_new(threadContext());
  PangoFontDescription* fd = describe(font);
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  pango_layout_set_text(layout, "x", 1);
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  out.xHeight = static_cast<double>(ink.height) / PANGO_SCALE;
  g_object_unref(layout);
  if (known.size() < 64) known.emplace_back(font, out);
  return out;
}

}  // namespace platform::render
