#pragma once
// Plain text in the system face, shaped and drawn without pango: what most
// labels are. Harfbuzz shapes it and gives the glyph outlines, FreeType's
// rasterizer fills them, and the lines are painted through one mask each. It
// gives the pango layout's measures, line breaks and pixels (the same font
// file, shaping, advances, break rules, outline scaling and glyph placement)
// without pango's start-up work: no font sorting, no per-font metrics laid
// out from a sample sentence, no FreeType face opened, no glyph loaded just
// to measure. Text it cannot take as pango would (other scripts mixed with
// Latin, marks, controls, symbols that may show as emoji, a glyph the face
// lacks, a line broken inside a word or truncated) is left to pango.
// Internal to the text layout.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/render/font.h"

// cairo's types, named as cairo.h names them; its header stays out of here.
typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace platform::render::detail {

struct SizedFont;

// Measures are in pango units (1/1024 point) so that they round as pango's do.
struct ShapedText {
  struct Glyph {
    unsigned long index = 0;
    long long x = 0;  // pen position from the line start
    int xOffset = 0;
    int yOffset = 0;     // downwards
    size_t cluster = 0;  // byte offset of its character in the text
  };
  struct Line {
    std::vector<Glyph> glyphs;
    size_t start = 0;  // byte offset in the text
    long long width = 0;
    long long x = 0;  // offset within the layout's width, by alignment
    bool endsParagraph = true;
  };
  const SizedFont* font = nullptr;  // lives to exit
  std::vector<Line> lines;
  int ascent = 0;  // a line's baseline below its top
  int height = 0;  // a line's height
};

// Each paragraph (the text split at newlines) as one line. Null when the
// text is empty or damaged, has an empty paragraph, or needs more than the
// system face.
std::unique_ptr<ShapedText> shapeText(std::string_view utf8, const Font& font, bool chinese);

// Breaks lines wider than width (pango units) where pango's line-break rules
// allow, filling each line as pango does. False when pango would do more than
// that: break inside a word, drop a space at a line's end.
bool wrapLines(ShapedText& text, std::string_view utf8, long long width, bool chinese);

// Draws with the layout's top-left at (x, y), lines spacing units apart, in
// the context's current source. Text turned, skewed or mirrored goes through
// cairo's own glyph drawing.
void drawShapedText(cairo_t* cr, const ShapedText& text, double x, double y, int spacing);
// Whether drawShapedText paints through its own glyph masks under the
// context's current transformation (upright, unmirrored): a clip for such
// text must then be made whole as cairo makes it for its glyphs.
bool paintsThroughMasks(cairo_t* cr);

// The font options every text of the platform draws with: unhinted, so that
// a line measured once draws the same at any scale.
void applyTextFontOptions(cairo_font_options_t* options);

// On by default; tests turn it off to compare with pango's own layout.
void setShapedTextEnabled(bool enabled);
// Layouts pango built on this thread, for tests of which path text takes.
int pangoLayoutsBuilt();

}  // namespace platform::render::detail
