#include "platform/render/shaped_text.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pango.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "platform/render/platform_fonts.h"

namespace platform::render::detail {

namespace {

std::atomic<bool> enabled{true};

// Pango's measures: 1/1024 point, rounded half up.
constexpr int kUnits = PANGO_SCALE;
int units(double points) { return static_cast<int>(std::floor(points * kUnits + 0.5)); }

// The largest size taken; larger type is rare and goes to pango.
constexpr double kMaxSize = 1000;

// Characters that pango lays out as one run of plain glyphs: printable, no
// marks or controls, nothing pango may show as emoji or break a line at on
// its own, nothing right-to-left.
bool plain(uint32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;
  if (c >= 0xA0 && c <= 0xFF) return c != 0xAD && c != 0xA9 && c != 0xAE;
  if (c >= 0x2010 && c <= 0x2027) return true;
  if (c >= 0x2030 && c <= 0x205E) return c != 0x203C && c != 0x2049;
  if (c >= 0x3000 && c <= 0x3029) return true;
  if (c >= 0x3030 && c <= 0x303F) return c != 0x3030 && c != 0x303D;
  if (c >= 0x3400 && c <= 0x4DBF) return true;
  if (c >= 0x4E00 && c <= 0x9FFF) return true;
  if (c >= 0xFF01 && c <= 0xFF60) return true;
  if (c >= 0xFFE0 && c <= 0xFFE6) return true;
  return c == 0x2103 || c == 0x2109;
}

// The system face at one weight: fontconfig's match and harfbuzz's face.
// Null when the face is missing at that weight.
struct Face {
  hb_face_t* hb = nullptr;
  hb_font_t* outlines = nullptr;  // at the face's own units
  FcPattern* match = nullptr;
  cairo_font_face_t* cairo = nullptr;  // made on first use
};

cairo_font_options_t* textOptions() {
  cairo_font_options_t* options = cairo_font_options_create();
  applyTextFontOptions(options);
  return options;
}

// Reads a big-endian 16-bit signed value.
int readShort(const char* data, unsigned at) {
  return static_cast<int16_t>((static_cast<unsigned char>(data[at]) << 8) | static_cast<unsigned char>(data[at + 1]));
}

}  // namespace

// The font at one weight and size, as pango would build it.
struct SizedFont {
  Face* face = nullptr;
  hb_font_t* hb = nullptr;  // in pango units, for shaping
  double pixels = 0;
  int ascent = 0;
  int height = 0;
  cairo_scaled_font_t* cairo = nullptr;  // made on first use: text drawn turned or skewed
};

namespace {

// A glyph's coverage at one scale, as cairo's FreeType back end renders it:
// the unhinted outline filled by FreeType's anti-aliasing rasterizer, placed
// at whole device pixels.
struct GlyphMask {
  int left = 0;  // from the glyph's origin, device pixels
  int top = 0;   // above the origin
  int width = 0;
  int height = 0;
  std::vector<unsigned char> coverage;  // rows of width bytes
};

// Collects harfbuzz's drawing of an outline as FreeType's outline points, in
// 26.6 device pixels (y up).
struct OutlineBuilder {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  bool open = false;
  size_t first = 0;  // the open contour's first point

  // FreeType's scale of font units to 26.6 pixels, in 16.16.
  long fixedX = 0;
  long fixedY = 0;

  // Font units to 26.6 pixels as FreeType scales an unhinted outline: by a
  // 16.16 factor, rounded half away from zero.
  static FT_Pos scaled(float v, long fixed) {
    double product = static_cast<double>(v) * static_cast<double>(fixed) / 65536.0;
    return std::lround(product);
  }
  void add(float x, float y, char tag) {
    points.push_back({scaled(x, fixedX), scaled(y, fixedY)});
    tags.push_back(tag);
  }
  void start(float x, float y) {
    close();
    first = points.size();
    add(x, y, FT_CURVE_TAG_ON);
    open = true;
  }
  void close() {
    if (!open) return;
    open = false;
    // A contour closes by itself: a last point back on the first is dropped.
    size_t last = points.size() - 1;
    if (last > first && points[last].x == points[first].x && points[last].y == points[first].y &&
        tags[last] == FT_CURVE_TAG_ON) {
      points.pop_back();
      tags.pop_back();
    }
    contours.push_back(static_cast<short>(points.size() - 1));
  }
};

hb_draw_funcs_t* outlineFuncs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          static_cast<OutlineBuilder*>(data)->start(x, y);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
          static_cast<OutlineBuilder*>(data)->add(x, y, FT_CURVE_TAG_ON);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
          auto* b = static_cast<OutlineBuilder*>(data);
          b->add(cx, cy, FT_CURVE_TAG_CONIC);
          b->add(x, y, FT_CURVE_TAG_ON);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(
        f,
        [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x, float y,
           void*) {
          auto* b = static_cast<OutlineBuilder*>(data);
          b->add(c1x, c1y, FT_CURVE_TAG_CUBIC);
          b->add(c2x, c2y, FT_CURVE_TAG_CUBIC);
          b->add(x, y, FT_CURVE_TAG_ON);
        },
        nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(
        f, [](hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { static_cast<OutlineBuilder*>(data)->close(); },
        nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

class Fonts {
 public:
  static Fonts& shared() {
    static Fonts* const fonts = new Fonts;  // lives to exit: labels draw until then
    return *fonts;
  }

  // Whether the platform has the family: one it lacks falls back to the system face.
  bool installed(const std::string& family) {
    std::lock_guard lock(mutex_);
    if (auto found = installed_.find(family); found != installed_.end()) return found->second;
    usePlatformFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* families = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, families);
    bool has = !found || found->nfont > 0;  // unsure: has it
    if (found) FcFontSetDestroy(found);
    FcObjectSetDestroy(families);
    FcPatternDestroy(pattern);
    if (installed_.size() < 64) installed_.emplace(family, has);
    return has;
  }

  // Null when the system face is missing at this weight.
  const SizedFont* find(bool bold, int sizeUnits) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(bold, sizeUnits);
    if (auto found = sized_.find(key); found != sized_.end()) return found->second.hb ? &found->second : nullptr;
    SizedFont& out = sized_[key];
    Face& face = faceFor(bold);
    if (!face.hb) return nullptr;
    // The line's measures as cairo gives them to pango: the face's ascender
    // and descender (hhea, as FreeType reads them), unhinted, at this size.
    hb_blob_t* hhea = hb_face_reference_table(face.hb, HB_TAG('h', 'h', 'e', 'a'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(hhea, &length);
    int ascender = length >= 8 ? readShort(data, 4) : 0;
    int descender = length >= 8 ? readShort(data, 6) : 0;
    hb_blob_destroy(hhea);
    unsigned upem = hb_face_get_upem(face.hb);
    if (ascender == 0 && descender == 0) return nullptr;  // FreeType would look elsewhere: pango's
    out.pixels = static_cast<double>(sizeUnits) / kUnits;
    double ascent = ascender / static_cast<double>(upem) * out.pixels;
    double descent = -descender / static_cast<double>(upem) * out.pixels;
    out.ascent = units(ascent);
    out.height = units(ascent + descent);
    out.face = &face;
    out.hb = hb_font_create(face.hb);
    hb_font_set_scale(out.hb, sizeUnits, sizeUnits);
    hb_font_make_immutable(out.hb);
    return &out;
  }

  // cairo's scaled font for the size, for text drawn turned or skewed.
  cairo_scaled_font_t* cairoFont(const SizedFont& sized) {
    std::lock_guard lock(mutex_);
    auto& font = const_cast<SizedFont&>(sized);
    if (font.cairo) return font.cairo;
    if (!font.face->cairo) font.face->cairo = cairo_ft_font_face_create_for_pattern(font.face->match);
    cairo_matrix_t matrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&matrix, font.pixels, font.pixels);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = textOptions();
    font.cairo = cairo_scaled_font_create(font.face->cairo, &matrix, &identity, options);
    cairo_font_options_destroy(options);
    return font.cairo;
  }

  // The glyph's coverage at device scale (sx, sy): pixels per point across and down.
  std::shared_ptr<const GlyphMask> mask(const SizedFont& sized, unsigned glyph, double sx, double sy) {
    // cairo asks FreeType for sizes in whole 64ths of a pixel.
    double width = std::floor(sized.pixels * sx * 64 + 0.5) / 64;
    double height = std::floor(sized.pixels * sy * 64 + 0.5) / 64;
    MaskKey key{sized.face, glyph, width, height};
    std::lock_guard lock(mutex_);
    if (auto found = masks_.find(key); found != masks_.end()) return found->second;
    if (masks_.size() >= kMaxMasks) masks_.clear();  // a zoom's every step: start again
    auto made = rasterize(*sized.face, glyph, width, height);
    masks_.emplace(key, made);
    return made;
  }

 private:
  struct MaskKey {
    const Face* face;
    unsigned glyph;
    double width;
    double height;
    bool operator<(const MaskKey& o) const {
      return std::tie(face, glyph, width, height) < std::tie(o.face, o.glyph, o.width, o.height);
    }
  };
  static constexpr size_t kMaxMasks = 4096;

  std::shared_ptr<const GlyphMask> rasterize(const Face& face, unsigned glyph, double width, double height) {
    auto out = std::make_shared<GlyphMask>();
    unsigned upem = hb_face_get_upem(face.hb);
    OutlineBuilder builder;
    // FT_DivFix of the size in 26.6 by the units per em.
    auto fixed = [&](double pixels) {
      long long size = std::llround(pixels * 64);
      return static_cast<long>(((size << 16) + upem / 2) / upem);
    };
    builder.fixedX = fixed(width);
    builder.fixedY = fixed(height);
    hb_font_get_glyph_shape(face.outlines, glyph, outlineFuncs(), &builder);
    builder.close();
    if (builder.points.empty() || builder.points.size() > 32767 || builder.contours.size() > 32767) return out;
    FT_Outline outline{};
    outline.n_contours = static_cast<short>(builder.contours.size());
    outline.n_points = static_cast<short>(builder.points.size());
    outline.points = builder.points.data();
    outline.tags = builder.tags.data();
    outline.contours = builder.contours.data();
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    box.xMin &= -64;
    box.yMin &= -64;
    box.xMax = (box.xMax + 63) & -64;
    box.yMax = (box.yMax + 63) & -64;
    out->width = static_cast<int>((box.xMax - box.xMin) >> 6);
    out->height = static_cast<int>((box.yMax - box.yMin) >> 6);
    out->left = static_cast<int>(box.xMin >> 6);
    out->top = static_cast<int>(box.yMax >> 6);
    if (out->width <= 0 || out->height <= 0 || out->width > 4096 || out->height > 4096) {
      out->width = out->height = 0;
      return out;
    }
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    FT_Outline_Translate(&outline, -box.xMin, -box.yMin);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(out->height);
    bitmap.width = static_cast<unsigned>(out->width);
    bitmap.pitch = out->width;
    bitmap.buffer = out->coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (!library_ && FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    if (!library_ || FT_Outline_Get_Bitmap(library_, &outline, &bitmap) != 0) out->width = out->height = 0;
    return out;
  }

  Face& faceFor(bool bold) {
    Face& face = faces_[bold ? 1 : 0];
    if (tried_[bold ? 1 : 0]) return face;
    tried_[bold ? 1 : 0] = true;
    usePlatformFonts();
    // The request pango makes for the system family, resolved the same way.
    FcPattern* request = FcPatternCreate();
    FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFontFamily));
    FcPatternAddInteger(request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(request, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(request, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    cairo_font_options_t* options = textOptions();
    cairo_ft_font_options_substitute(options, request);
    cairo_font_options_destroy(options);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, request, &result);
    FcPatternDestroy(request);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    int weight = 0;
    FcBool embolden = FcFalse;
    // Only the system face itself at the weight asked, drawn as it is:
    // anything else is pango's to choose (and to embolden).
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(family), kSystemFontFamily) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        weight == (bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) &&
        !(FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)) {
      hb_blob_t* blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file));
      if (blob) {
        face.hb = hb_face_create(blob, static_cast<unsigned>(index));
        hb_blob_destroy(blob);
        hb_face_make_immutable(face.hb);
        face.outlines = hb_font_create(face.hb);  // its scale is the face's units
        hb_font_make_immutable(face.outlines);
        face.match = match;
        match = nullptr;
      }
    }
    if (match) FcPatternDestroy(match);
    return face;
  }

  std::mutex mutex_;
  Face faces_[2];
  bool tried_[2] = {false, false};
  std::map<std::pair<bool, int>, SizedFont> sized_;
  std::map<std::string, bool> installed_;
  std::map<MaskKey, std::shared_ptr<const GlyphMask>> masks_;
  FT_Library library_ = nullptr;
};

}  // namespace

void applyTextFontOptions(cairo_font_options_t* options) {
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
}

void setShapedTextEnabled(bool on) { enabled = on; }

namespace {

// The language pango gives the text: Chinese is marked as such; other text
// has the process's.
const char* languageOf(bool chinese) {
  return chinese ? "zh-cn" : pango_language_to_string(pango_language_get_default());
}

// One paragraph shaped as pango shapes a run.
bool shapeParagraph(const SizedFont& sized, std::string_view utf8, size_t start, size_t length, hb_script_t script,
                    const char* language, ShapedText::Line& line) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, script);
  hb_buffer_set_language(buffer, hb_language_from_string(language, -1));
  hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
  hb_buffer_add_utf8(buffer, utf8.data() + start, static_cast<int>(length), 0, static_cast<int>(length));
  hb_shape(sized.hb, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  line.start = start;
  line.glyphs.reserve(count);
  long long pen = 0;
  bool missing = false;
  for (unsigned i = 0; i < count; ++i) {
    if (infos[i].codepoint == 0) missing = true;  // the face lacks it: pango falls back to another
    line.glyphs.push_back(
        {infos[i].codepoint, pen, positions[i].x_offset, -positions[i].y_offset, start + infos[i].cluster});
    pen += positions[i].x_advance;
  }
  line.width = pen;
  hb_buffer_destroy(buffer);
  return !missing;
}

}  // namespace

std::unique_ptr<ShapedText> shapeText(std::string_view utf8, const Font& font, bool chinese) {
  if (!enabled || utf8.empty()) return nullptr;
  if (!(font.size > 0 && font.size <= kMaxSize)) return nullptr;
  // A family the platform lacks resolves to the system face, as in pango.
  if (!font.family.empty() && font.family != kSystemFontFamily && Fonts::shared().installed(font.family))
    return nullptr;

  // One script besides the common characters, as pango would make one run.
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  hb_script_t script = HB_SCRIPT_COMMON;
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return nullptr;
  for (const char* p = utf8.data(); p < utf8.data() + utf8.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '\n') continue;
    if (!plain(c)) return nullptr;
    hb_script_t s = hb_unicode_script(unicode, c);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED) continue;
    if (script != HB_SCRIPT_COMMON && s != script) return nullptr;
    script = s;
  }

  // The size as pango rounds it: a description holds whole units.
  int sizeUnits = static_cast<int>(font.size * kUnits);
  const SizedFont* sized = Fonts::shared().find(font.bold, sizeUnits);
  if (!sized) return nullptr;

  auto out = std::make_unique<ShapedText>();
  const char* language = languageOf(chinese);
  for (size_t start = 0; start <= utf8.size();) {
    size_t end = std::min(utf8.find('\n', start), utf8.size());
    // An empty paragraph takes its height from pango's font metrics.
    if (end == start) return nullptr;
    out->lines.emplace_back();
    if (!shapeParagraph(*sized, utf8, start, end - start, script, language, out->lines.back())) return nullptr;
    start = end + 1;
  }
  out->ascent = sized->ascent;
  out->height = sized->height;
  out->font = sized;
  return out;
}

bool wrapLines(ShapedText& text, std::string_view utf8, long long width, bool chinese) {
  bool tooWide = false;
  for (const auto& line : text.lines) tooWide = tooWide || line.width > width;
  if (!tooWide) return true;
  // Where pango may break a line: before the character whose attribute says so.
  int chars = static_cast<int>(g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size())));
  std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
  pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_from_string(languageOf(chinese)),
                      attrs.data(), chars + 1);
  std::vector<int> charAt(utf8.size() + 1, -1);  // byte offset -> character index
  for (size_t i = 0, n = 0; i <= utf8.size(); ++n) {
    charAt[i] = static_cast<int>(n);
    if (i == utf8.size()) break;
    i = static_cast<size_t>(g_utf8_next_char(utf8.data() + i) - utf8.data());
  }

  std::vector<ShapedText::Line> lines;
  for (auto& paragraph : text.lines) {
    const auto& glyphs = paragraph.glyphs;
    size_t first = 0;
    while (first < glyphs.size()) {
      long long origin = glyphs[first].x;
      long long lineEnd = paragraph.width;
      // The last break at which the rest fits, or the paragraph's end.
      size_t breakAt = 0;
      if (lineEnd - origin <= width) {
        breakAt = glyphs.size();
      } else {
        for (size_t g = first + 1; g < glyphs.size() && glyphs[g].x - origin <= width; ++g) {
          if (glyphs[g].cluster == glyphs[g - 1].cluster) continue;
          int c = charAt[glyphs[g].cluster];
          if (c < 0 || !attrs[static_cast<size_t>(c)].is_line_break) continue;
          // pango gives a space ending a wrapped line no width: its own layout.
          if (attrs[static_cast<size_t>(c) - 1].is_white) return false;
          breakAt = g;
        }
        if (breakAt == 0) return false;  // not even one word fits: pango breaks inside it
      }
      ShapedText::Line line;
      line.start = glyphs[first].cluster;
      long long end = breakAt < glyphs.size() ? glyphs[breakAt].x : lineEnd;
      line.width = end - origin;
      for (size_t g = first; g < breakAt; ++g) {
        auto glyph = glyphs[g];
        glyph.x -= origin;
        line.glyphs.push_back(glyph);
      }
      line.endsParagraph = breakAt == glyphs.size();
      lines.push_back(std::move(line));
      first = breakAt;
    }
  }
  text.lines = std::move(lines);
  return true;
}

namespace {

// cairo's rounding of a glyph's position to a whole device pixel.
int wholePixel(double v) { return static_cast<int>(std::floor(v + .5)); }

// Where a line's glyphs stand, in user space, for a layout whose top-left is
// at (x, y) and a line whose top is `top` units below it: the same arithmetic
// as pango's cairo renderer, so glyphs land on the same pixels.
void placeGlyphs(const ShapedText& text, const ShapedText::Line& line, double x, double y, long long top,
                 std::vector<cairo_glyph_t>& out) {
  double baseX = x + static_cast<double>(line.x) / kUnits;
  double baseY = y + static_cast<double>(top + text.ascent) / kUnits;
  out.clear();
  for (const auto& g : line.glyphs) {
    double gx = baseX + static_cast<double>(g.x + g.xOffset) / kUnits;
    double gy = g.yOffset == 0 ? baseY : baseY + static_cast<double>(g.yOffset) / kUnits;
    out.push_back({g.index, gx, gy});
  }
}

// Through cairo's own glyph path: for text drawn turned or skewed.
void showGlyphs(cairo_t* cr, const ShapedText& text, double x, double y, int spacing) {
  std::vector<cairo_glyph_t> glyphs;
  cairo_set_scaled_font(cr, Fonts::shared().cairoFont(*text.font));
  long long top = 0;
  for (const auto& line : text.lines) {
    placeGlyphs(text, line, x, y, top, glyphs);
    if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    top += text.height + spacing;
  }
}

}  // namespace

bool paintsThroughMasks(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
}

void drawShapedText(cairo_t* cr, const ShapedText& text, double x, double y, int spacing) {
  if (!paintsThroughMasks(cr)) {
    showGlyphs(cr, text, x, y, spacing);
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Each line's glyph coverage gathered into one mask and painted through it
  // in the current source, as cairo paints a run of glyphs.
  struct Placed {
    std::shared_ptr<const GlyphMask> mask;
    int x;
    int y;
  };
  std::vector<Placed> placed;
  std::vector<cairo_glyph_t> glyphs;
  long long top = 0;
  for (const auto& line : text.lines) {
    placeGlyphs(text, line, x, y, top, glyphs);
    top += text.height + spacing;
    placed.clear();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& g : glyphs) {
      auto mask = Fonts::shared().mask(*text.font, static_cast<unsigned>(g.index), m.xx, m.yy);
      if (mask->width == 0) continue;
      int px = wholePixel(m.xx * g.x + m.x0) + mask->left;
      int py = wholePixel(m.yy * g.y + m.y0) - mask->top;
      x0 = std::min(x0, px);
      y0 = std::min(y0, py);
      x1 = std::max(x1, px + mask->width);
      y1 = std::max(y1, py + mask->height);
      placed.push_back({std::move(mask), px, py});
    }
    if (placed.empty()) continue;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      continue;
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (const auto& p : placed) {
      for (int row = 0; row < p.mask->height; ++row) {
        unsigned char* to = pixels + static_cast<ptrdiff_t>(p.y - y0 + row) * stride + (p.x - x0);
        const unsigned char* from = p.mask->coverage.data() + static_cast<size_t>(row) * p.mask->width;
        // Overlapping glyphs cover as if painted one over the other, as cairo paints them.
        for (int col = 0; col < p.mask->width; ++col) {
          unsigned both = static_cast<unsigned>(to[col]) * from[col] + 128;
          to[col] = static_cast<unsigned char>(to[col] + from[col] - ((both + (both >> 8)) >> 8));
        }
      }
    }
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, surface, x0, y0);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
  }
}

}  // namespace platform::render::detail
