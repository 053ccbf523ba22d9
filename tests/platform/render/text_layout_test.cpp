/*
 * Exercises TextLayout only through its public results: size(), lineCount() and lineStarts(), plus
 * the pixels it leaves when a Canvas draws it onto an Image at a chosen scale, read back through
 * the test pixel helpers. Many tests build the same layout two ways and expect equal measures and
 * often identical pixels: the shaped fast path against pango's layout, a copy against its
 * original, or another thread against the first. Threads keep each compared path from seeing
 * layouts the other built. Every thread that turns shaped text off through
 * detail::setShapedTextEnabled turns it back on before it ends, so later tests start with it
 * enabled.
 */
#include "platform/render/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/render/shaped_text.h"
#include "tests/platform/render/pixels.h"

namespace platform::render {
namespace {

using base::Color;
using base::Point;
using test::boundsOf;
using test::countPixels;
using test::isInk;
using test::PixelBox;
using test::wholeImage;

// At 15 points these characters overflow an 80-point width, so tests use the string to force three
// wrapped lines, a clipped line or a truncated line.
const char* kLongChinese = "禾沙公交欢迎您乘坐快速公交线路";  // 15 characters

// Makes an image of widthPoints by heightPoints points at scale pixels per point and draws the
// layout at origin under the given alpha. The defaults 260 by 120 at scale 2 give a 520 by 240
// pixel image. The canvas is gone when this returns, so the caller holds the only handle to the
// result.
std::shared_ptr<Image> drawn(const TextLayout& layout, Point origin, double scale = 2.0, int widthPoints = 260,
                             int heightPoints = 120, double alpha = 1.0) {
  auto image = Image::create(static_cast<int>(widthPoints * scale), static_cast<int>(heightPoints * scale), scale);
  Canvas canvas(image);
  canvas.setAlpha(alpha);
  canvas.drawText(layout, origin);
  return image;
}

// Turns a box in points into pixels by multiplying by scale and truncating toward zero, so (3, 5,
// 40.4, 22) at scale 2 becomes (6, 10, 80, 44).
PixelBox pixelBox(double x0, double y0, double x1, double y1, double scale) {
  return {static_cast<int>(x0 * scale), static_cast<int>(y0 * scale), static_cast<int>(x1 * scale),
          static_cast<int>(y1 * scale)};
}

// Counts any pixel with non-zero alpha, which is weaker than isInk, so checks for ink outside a
// box also catch faint antialiased edges.
bool anyInk(const Color& c) { return c.a > 0; }

// One row of DrawsInsideTheMeasuredBox. It holds the layout inputs, the pixel scale to draw at,
// the line count expected and a margin in points that ink may pass the measured box by.
struct BoxCase {
  const char* name;
  std::string text;
  Font font;
  double maxWidth;
  int maxLines;
  LineBreak lineBreak;
  double scale;
  int lines;
  double slack = 0;  // Latin glyphs such as "j" may reach past the line's edge
};

// What draw covers is what size() says: ink inside the box, none outside it.
TEST(TextLayout, DrawsInsideTheMeasuredBox) {
  // A maxWidth or maxLines of 0 sets no limit in these rows. The 80- and 90-point widths are
  // narrow enough to give the three or four lines listed, and the two rows over "一\n二\n三" show
  // that the line limit counts lines across paragraph breaks.
  const BoxCase cases[] = {
      {"chinese", "禾沙公交", Font::system(17), 0, 0, LineBreak::TruncateTail, 2, 1},
      {"bold at scale 3", "禾沙公交 K12", Font::boldSystem(12), 0, 0, LineBreak::TruncateTail, 3, 1},
      {"named family at scale 1", "Route 5 to 禾沙", Font::named("DejaVu Sans", 15), 0, 0, LineBreak::WordWrap, 1, 1,
       1},
      {"wraps chinese", kLongChinese, Font::system(15), 80, 0, LineBreak::WordWrap, 2, 3},
      {"wraps words", "the quick brown fox jumps over the lazy dog", Font::named("DejaVu Sans", 14), 90, 0,
       LineBreak::WordWrap, 2, 4, 1},
      {"wraps characters", "abcdefghijklmnopqrstuvwxyz", Font::named("DejaVu Sans", 14), 60, 0, LineBreak::CharWrap, 2,
       4, 1},
      {"truncates the last line", kLongChinese, Font::system(15), 80, 2, LineBreak::TruncateTail, 2, 2},
      {"clips lines past the limit", kLongChinese, Font::system(15), 80, 2, LineBreak::WordWrap, 2, 2},
      {"line limit over paragraphs", "一\n二\n三", Font::system(15), 80, 2, LineBreak::TruncateTail, 2, 2},
      {"clipped line limit over paragraphs", "一\n二\n三", Font::system(15), 0, 2, LineBreak::WordWrap, 2, 2},
      {"clips a single line", kLongChinese, Font::system(15), 40, 1, LineBreak::Clip, 2, 1},
      {"damaged text", "\xff禾沙\xc3", Font::system(15), 0, 0, LineBreak::TruncateTail, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayout layout(c.text, c.font, Color::black(), c.maxWidth, c.maxLines, TextAlignment::Left, c.lineBreak);
    auto size = layout.size();
    EXPECT_EQ(layout.lineCount(), c.lines);
    if (c.maxWidth > 0) {
      EXPECT_LE(size.width, c.maxWidth);
    }
    // A measured width must be a whole number of points, so a layout rounds its width up rather
    // than reporting a fraction.
    EXPECT_EQ(size.width, std::ceil(size.width));
    Point origin{3, 5};
    auto image = drawn(layout, origin, c.scale);
    PixelBox box = pixelBox(origin.x, origin.y, origin.x + size.width, origin.y + size.height, c.scale);
    int inside = countPixels(*image, box, isInk);
    // Requires a minimum amount of ink in the box, growing with lines and scale: three lines at
    // scale 2 need more than 120 ink pixels.
    EXPECT_GT(inside, 20 * c.lines * c.scale);
    PixelBox outer = pixelBox(origin.x - c.slack, origin.y - c.slack, origin.x + size.width + c.slack,
                              origin.y + size.height + c.slack, c.scale);
    // Every faint pixel in the image must also lie in the box widened by slack. Equal counts mean
    // none fell outside it.
    EXPECT_EQ(countPixels(*image, wholeImage(*image), anyInk), countPixels(*image, outer, anyInk));
    // The ink reaches down into the last line shown.
    double lineHeight = size.height / c.lines;
    // The lowest ink must pass into the last line of the box, so a layout that counts a line it
    // does not draw fails here.
    EXPECT_GT(boundsOf(*image, isInk).y1, (origin.y + size.height - lineHeight) * c.scale + lineHeight / 2);
    if (c.lineBreak == LineBreak::TruncateTail) {
      // Only tail truncation is checked against measureText, which must give the same size for the
      // same width and line limit.
      EXPECT_EQ(measureText(c.text, c.font, c.maxWidth, c.maxLines), size);
    }
  }
}

TEST(TextLayout, HeightFollowsLinesShownAndSpacing) {
  // Measures the 15-character string in 80 points with the given line limit, break mode and
  // spacing between lines.
  auto height = [](int maxLines, LineBreak mode, double spacing) {
    TextLayout layout(kLongChinese, Font::system(15), Color::black(), 80, maxLines, TextAlignment::Left, mode);
    layout.setLineSpacing(spacing);
    return layout.size().height;
  };
  double one = height(1, LineBreak::TruncateTail, 0);
  // One line of a 15-point font is at least 15 points tall.
  EXPECT_GE(one, 15);
  for (LineBreak mode : {LineBreak::WordWrap, LineBreak::CharWrap, LineBreak::TruncateTail, LineBreak::TruncateHead,
                         LineBreak::TruncateMiddle}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Two lines are twice the one-line height within a point. With no limit the text takes three
    // lines, and spacing 4 adds 2 × 4, since spacing goes only between lines: 3 × one + 8.
    EXPECT_NEAR(height(2, mode, 0), 2 * one, 1);
    EXPECT_NEAR(height(0, mode, 0), 3 * one, 1);
    EXPECT_NEAR(height(0, mode, 4), 3 * one + 2 * 4, 1);
  }
}

TEST(TextLayout, EmptyTextHasNoSizeAndDrawsNothing) {
  TextLayout layout("", Font::system(17), Color::black(), 100, 0, TextAlignment::Center, LineBreak::WordWrap);
  EXPECT_EQ(layout.size(), (base::Size{0, 0}));
  EXPECT_EQ(layout.lineCount(), 0);
  // Two separate images are drawn here, and the whole of the second is searched for any ink at
  // all.
  EXPECT_EQ(countPixels(*drawn(layout, {0, 0}), wholeImage(*drawn(layout, {0, 0})), anyInk), 0);
}

// Truncation keeps the head of the text for tail and middle modes and drops
// it for head mode; clipping draws exactly what the full line has there.
TEST(TextLayout, TruncationModesKeepTheRightPart) {
  const double maxWidth = 100;
  // The full line with no width limit, drawn at the same origin and scale, is the reference that
  // each truncated or clipped layout is compared with pixel by pixel.
  TextLayout full(kLongChinese, Font::system(15), Color::black());
  auto reference = drawn(full, {0, 0});
  // Returns false at the first pixel in the box whose colour differs from the reference at the
  // same place.
  auto samePixels = [&](const Image& image, PixelBox box) {
    for (int y = box.y0; y < box.y1; ++y)
      for (int x = box.x0; x < box.x1; ++x)
        if (!test::sameColor(image.pixel(x, y), reference->pixel(x, y))) return false;
    return true;
  };
  // headKept asks that the first 30 points match the full line. allKept asks that all 100 points
  // match, and only Clip expects that, since the other modes change what is drawn before the
  // limit.
  struct Case {
    LineBreak mode;
    bool headKept;
    bool allKept;
  };
  for (auto c : {Case{LineBreak::TruncateTail, true, false}, Case{LineBreak::TruncateMiddle, true, false},
                 Case{LineBreak::TruncateHead, false, false}, Case{LineBreak::Clip, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TextLayout layout(kLongChinese, Font::system(15), Color::black(), maxWidth, 1, TextAlignment::Left, c.mode);
    EXPECT_EQ(layout.lineCount(), 1);
    EXPECT_LE(layout.size().width, maxWidth);
    auto image = drawn(layout, {0, 0});
    // 30 by 30 points at scale 2 is the 60 by 60 pixel corner where the first characters sit.
    EXPECT_EQ(samePixels(*image, pixelBox(0, 0, 30, 30, 2)), c.headKept);
    EXPECT_EQ(samePixels(*image, pixelBox(0, 0, maxWidth, 30, 2)), c.allKept);
  }
}

// Only strong red with some coverage passes, so black glyphs and their grey antialiased edges do
// not count as span colour.
bool isRed(const Color& c) { return c.a > 0.2 && c.r > 0.7 && c.g < 0.3 && c.b < 0.3; }

TEST(TextLayout, SpansColourAndStyleTheirRangeOnly) {
  const std::string text = "请乘坐K12路公交";
  const Font font = Font::system(16);
  // Span offsets and lengths count UTF-8 bytes: start is the byte length of the three leading
  // characters, and length 3 covers the three ASCII bytes "K12".
  const size_t start = std::string("请乘坐").size();
  // The span's expected left and right edges in points, taken as the widths of the text before it
  // and up to its end.
  double spanX0 = measureText("请乘坐", font).width, spanX1 = measureText("请乘坐K12", font).width;
  for (double alpha : {1.0, 0.5}) {
    SCOPED_TRACE(alpha);
    TextLayout layout(text, font, Color::black(), 0, 1, TextAlignment::Left, LineBreak::TruncateTail);
    // Span fields as these tests fill them: byte start, byte length, optional colour, optional
    // font and underline.
    layout.setSpans({{start, 3, Color::red(), std::nullopt, false}});
    auto image = drawn(layout, {0, 0}, 2.0, 200, 40, alpha);
    PixelBox red = boundsOf(*image, isRed);
    ASSERT_FALSE(red.empty());
    // Red ink must stay within the span's edges give or take one point, doubled for scale 2.
    EXPECT_GE(red.x0, (spanX0 - 1) * 2);
    EXPECT_LE(red.x1, (spanX1 + 1) * 2);
    EXPECT_GT(countPixels(*image, pixelBox(0, 0, spanX0, 40, 2), isInk), 50) << "text around the span stays black";
    double strongest = 0;
    for (int y = red.y0; y < red.y1; ++y)
      for (int x = red.x0; x < red.x1; ++x) strongest = std::max(strongest, image->pixel(x, y).a);
    // The span colour's strongest alpha follows the canvas alpha, 1 or 0.5, within 0.02, so the
    // span colour is scaled by the canvas alpha rather than drawn at full strength.
    EXPECT_NEAR(strongest, alpha, 0.02);
  }

  TextLayout plain(text, font, Color::black());
  TextLayout styled(text, font, Color::black());
  styled.setSpans({{start, 3, std::nullopt, Font::boldSystem(30), true}});
  // A 30-point bold span over "K12" makes the whole line taller and wider by more than 10 points
  // each, so a span font changes the measures and not only the drawing.
  EXPECT_GT(styled.size().height, plain.size().height + 10);
  EXPECT_GT(styled.size().width, plain.size().width + 10);

  // An underline adds ink below the span and nowhere else.
  TextLayout underlined(text, font, Color::black());
  underlined.setSpans({{start, 3, std::nullopt, std::nullopt, true}});
  auto a = drawn(plain, {0, 0}, 2, 200, 40), b = drawn(underlined, {0, 0}, 2, 200, 40);
  PixelBox span = pixelBox(spanX0, 0, spanX1, 40, 2), before = pixelBox(0, 0, spanX0, 40, 2);
  // The underline adds more than 20 ink pixels inside the span's columns, while the columns before
  // the span keep the same ink count.
  EXPECT_GT(countPixels(*b, span, isInk), countPixels(*a, span, isInk) + 20);
  EXPECT_EQ(countPixels(*b, before, isInk), countPixels(*a, before, isInk));
}

// Each character here takes three bytes. A start of 1 falls inside the first character and leaves
// it uncoloured, yet some red still appears. A range starting past the end colours nothing, an
// overlong length colours through the end, and a zero length colours nothing.
TEST(TextLayout, SpanRangesAreClampedToWholeCharacters) {
  const std::string text = "请乘坐";
  const double glyph = measureText("请", Font::system(16)).width;
  struct Case {
    const char* name;
    size_t start, length;
    bool redOnFirstGlyph, anyRed;
  };
  const Case cases[] = {
      {"inside the first character", 1, 3, false, true},
      {"past the end", 100, 5, false, false},
      {"overlong", 0, 1000, true, true},
      {"empty", 3, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayout layout(text, Font::system(16), Color::black());
    layout.setSpans({{c.start, c.length, Color::red(), std::nullopt, false}});
    EXPECT_EQ(layout.lineCount(), 1);
    auto image = drawn(layout, {0, 0}, 2, 80, 30);
    // Looks for red only within the first glyph's width, at scale 2.
    EXPECT_EQ(countPixels(*image, pixelBox(0, 0, glyph, 30, 2), isRed) > 0, c.redOnFirstGlyph);
    EXPECT_EQ(countPixels(*image, wholeImage(*image), isRed) > 0, c.anyRed);
  }
}

TEST(TextLayout, AlignsLinesWithinMaxWidth) {
  const double width = 100;
  struct Case {
    TextAlignment alignment;
    double expectedMid;  // centre of the ink, in points
  };
  // "禾沙" at 15 points is about 30 points wide, so its centre is at 15 when left-aligned, 50 when
  // centred in 100 points and 100 − 15 = 85 when right-aligned.
  for (auto c : {Case{TextAlignment::Left, 15}, Case{TextAlignment::Center, 50}, Case{TextAlignment::Right, 85}}) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    TextLayout layout("禾沙", Font::system(15), Color::black(), width, 0, c.alignment, LineBreak::WordWrap);
    PixelBox ink = boundsOf(*drawn(layout, {0, 0}), isInk);
    // Ink bounds are in pixels at scale 2, so dividing the sum of the two edges by 4 gives the
    // centre in points: edges at 60 and 140 pixels give 50.
    EXPECT_NEAR((ink.x0 + ink.x1) / 4.0, c.expectedMid, 2);
  }
  // Justified lines but the last reach the full width.
  TextLayout justified("aa bb cc dd ee ff gg hh ii", Font::named("DejaVu Sans", 14), Color::black(), 90, 0,
                       TextAlignment::Justified, LineBreak::WordWrap);
  ASSERT_GE(justified.lineCount(), 2);
  auto image = drawn(justified, {0, 0});
  // The bounds cover every line, so x1 comes from the widest ink, which must be a stretched line
  // reaching the 90-point width.
  PixelBox firstLine = boundsOf(*image, [](const Color& c) { return isInk(c); });
  EXPECT_NEAR(firstLine.x1 / 2.0, 90, 2);
}

// Layouts of the same text share their shaping; each setting that changes
// the shape still gives its own measures, whichever was measured first.
TEST(TextLayout, EachSettingMeasuresOnItsOwn) {
  struct Variant {
    const char* name;
    std::function<TextLayout()> make;
  };
  // The reference layout every variant is compared with: the 15-character text in 80 points with
  // no line limit.
  auto base = [] { return TextLayout(kLongChinese, Font::system(15), Color::black(), 80, 0); };
  const Variant variants[] = {
      {"wider", [] { return TextLayout(kLongChinese, Font::system(15), Color::black(), 160, 0); }},
      {"larger", [] { return TextLayout(kLongChinese, Font::system(20), Color::black(), 80, 0); }},
      {"two lines", [] { return TextLayout(kLongChinese, Font::system(15), Color::black(), 80, 2); }},
      {"spaced",
       [&base] {
         TextLayout l = base();
         l.setLineSpacing(6);
         return l;
       }},
      {"span font",
       [&base] {
         TextLayout l = base();
         l.setSpans({{0, 6, std::nullopt, Font::system(30), false}});
         return l;
       }},
  };
  const auto expected = base().size();
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    // Each variant measures differently from the base, and the base measured again right after
    // still gives its first size. A shared shaping cache must not hand one layout's measures to
    // another.
    EXPECT_NE(v.make().size(), expected);
    EXPECT_EQ(base().size(), expected);
  }
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    // Building and measuring the same variant twice must give the same size.
    auto first = v.make().size();
    EXPECT_EQ(v.make().size(), first);
  }
}

// A layout still draws after the one it shares its shaping with is gone.
TEST(TextLayout, SharedShapingOutlivesItsFirstOwner) {
  auto second = std::make_unique<TextLayout>("禾沙公交", Font::system(15), Color::black());
  {
    TextLayout first("禾沙公交", Font::system(15), Color::black());
    // Both layouts have the same text and font, so they measure alike. After this block only
    // second is left to draw.
    EXPECT_EQ(first.size(), second->size());
  }
  auto image = drawn(*second, {10, 10});
  EXPECT_GT(countPixels(*image, wholeImage(*image), anyInk), 20);
  // Handed to another thread, it shapes there again rather than sharing this thread's.
  std::shared_ptr<Image> elsewhere;
  // The image is drawn on a new thread that is joined before its ink is counted, and it must have
  // the same ink count as the drawing on this thread.
  std::thread([&] { elsewhere = drawn(*second, {10, 10}); }).join();
  EXPECT_EQ(countPixels(*elsewhere, wholeImage(*elsewhere), anyInk), countPixels(*image, wholeImage(*image), anyInk));
}

// Plain text in the system face is shaped without pango's layout; its
// measures, line breaks and pixels must be pango's own. Each path runs on a thread of its own, so that
// neither finds layouts the other built.
TEST(TextLayout, PlainLinesMeasureAndDrawAsPangoDoes) {
  // One layout to draw both ways. The defaults are no width limit, left alignment, tail
  // truncation, no line limit and scale 2.
  struct Case {
    const char* text;
    Font font;
    double maxWidth = 0;
    TextAlignment alignment = TextAlignment::Left;
    LineBreak lineBreak = LineBreak::TruncateTail;
    int maxLines = 0;
    double scale = 2;
  };
  const Case cases[] = {
      {"禾沙公交", Font::system(17)},
      {"快速公交 12路(往火车站)，约3分钟", Font::system(13.5), 0, TextAlignment::Left, LineBreak::WordWrap, 0, 3},
      {"Hesha Transit 2026", Font::boldSystem(15), 200, TextAlignment::Center},
      {"AVAWATo fi ffl Tj", Font::system(22), 300, TextAlignment::Right, LineBreak::WordWrap, 1, 1},
      {"100%  ￥3.50元 “满员”——…", Font::system(12), 0, TextAlignment::Justified},
      {"禾沙", Font::boldSystem(10.5), 101, TextAlignment::Center, LineBreak::WordWrap, 0, 2},
      {"a clipped line of text", Font::system(17), 60, TextAlignment::Left, LineBreak::Clip, 1, 2},
      {"12:05", Font{"", 9, false}, 0, TextAlignment::Left, LineBreak::TruncateTail, 0, 1},
      {"悦程禾沙", Font::named("Helvetica", 18), 72, TextAlignment::Center},  // a family the platform lacks
      {"今天多云，气温适宜，出行请关注实时公交。\n多云天气，公交出行更舒适。", Font::system(12), 153.75,
       TextAlignment::Left, LineBreak::WordWrap},
      {"今天多云，气温适宜，出行请关注实时公交。\n多云天气，公交出行更舒适。", Font::system(12), 153.75,
       TextAlignment::Left, LineBreak::TruncateTail, 2},
      {"今天多云，气温适宜，出行请关注实时公交。\n多云天气，公交出行更舒适。", Font::system(12), 153.75,
       TextAlignment::Left, LineBreak::WordWrap, 2},
      {kLongChinese, Font::boldSystem(15), 80, TextAlignment::Center, LineBreak::CharWrap, 2, 3},
      {"第一段\n第二段，较长的一段文字", Font::system(14), 90, TextAlignment::Right, LineBreak::WordWrap, 0, 1},
      {"到站提醒：车辆即将到达，请做好准备。", Font::system(13), 100, TextAlignment::Left, LineBreak::TruncateTail, 0,
       2},
  };
  // What one run yields: whether it built no pango layout, its measures and line starts, and the
  // raw pixel words for an exact compare.
  struct Result {
    bool shaped = false;
    base::Size size;
    int lines = 0;
    std::vector<size_t> starts;
    std::vector<std::uint32_t> pixels;
  };
  // Runs one case on a fresh thread with shaped text switched on or off. The colour has fractional
  // channels and alpha and the origin is fractional, so the compare also covers blending and
  // placement between pixels. The switch is turned back on before the thread ends.
  auto render = [](const Case& c, bool shapedLines, double spacing) {
    Result r;
    std::thread([&] {
      detail::setShapedTextEnabled(shapedLines);
      TextLayout layout(c.text, c.font, Color{0.1, 0.2, 0.7, 0.9}, c.maxWidth, c.maxLines, c.alignment, c.lineBreak);
      layout.setLineSpacing(spacing);
      r.size = layout.size();
      r.lines = layout.lineCount();
      r.starts = layout.lineStarts();
      auto image = drawn(layout, {3.25, 4.5}, c.scale, 320, 60);
      // Read after drawing, so a count of zero means neither measuring nor drawing built a pango
      // layout.
      r.shaped = detail::pangoLayoutsBuilt() == 0;
      r.pixels.assign(image->data(), image->data() + image->pixelWidth() * image->pixelHeight());
      detail::setShapedTextEnabled(true);
    }).join();
    return r;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.maxWidth << ", " << c.maxLines << " lines");
    // Texts with a paragraph break get 3.5 points between lines, so line spacing is compared too.
    double spacing = std::string_view(c.text).find('\n') != std::string_view::npos ? 3.5 : 0;
    Result shaped = render(c, true, spacing);
    Result pango = render(c, false, spacing);
    EXPECT_TRUE(shaped.shaped);
    EXPECT_FALSE(pango.shaped);
    EXPECT_EQ(shaped.size, pango.size);
    EXPECT_EQ(shaped.lines, pango.lines);
    EXPECT_EQ(shaped.starts, pango.starts);
    EXPECT_GT(std::count_if(shaped.pixels.begin(), shaped.pixels.end(), [](std::uint32_t p) { return p != 0; }), 20);
    // The two pixel buffers must be equal word for word, not just alike in ink count.
    EXPECT_TRUE(shaped.pixels == pango.pixels);
  }
  // Turned text is drawn through cairo's glyphs, still as pango draws it.
  auto turned = [](bool shapedText) {
    std::vector<std::uint32_t> pixels;
    std::thread([&] {
      detail::setShapedTextEnabled(shapedText);
      auto image = Image::create(400, 240, 2);
      Canvas canvas(image);
      canvas.translate(20, 20);
      canvas.rotate(0.3);
      canvas.drawText(TextLayout("禾沙公交 2路", Font::system(17), Color::black()), {0, 0});
      pixels.assign(image->data(), image->data() + image->pixelWidth() * image->pixelHeight());
      detail::setShapedTextEnabled(true);
    }).join();
    return pixels;
  };
  auto shapedTurned = turned(true);
  EXPECT_GT(std::count_if(shapedTurned.begin(), shapedTurned.end(), [](std::uint32_t p) { return p != 0; }), 100);
  EXPECT_TRUE(shapedTurned == turned(false));
}

// Text pango must lay out itself: other scripts beside Latin, lines, marks,
// controls, emoji, damaged bytes, other families and glyphs the face lacks.
TEST(TextLayout, OnlyPlainSystemFaceTextSkipsPango) {
  const std::pair<std::string, Font> cases[] = {
      {"K1路", Font::system(15)},
      {"第一行\n\n第三行", Font::system(15)},
      {"e\u0301", Font::system(15)},
      {"\U0001F600", Font::system(15)},
      {"Ωμέγα", Font::system(15)},
      {"bad \xE7\xA6", Font::system(15)},
      {"Route 5", Font::named("DejaVu Sans", 15)},
      {"tab\there", Font::system(15)},
      {"禾沙", Font::system(0)},
      {"", Font::system(15)},
  };
  // Each of these cases gets a null result from shapeText with its last argument true, while plain
  // "K1" with the argument false gets a shape back.
  for (const auto& [text, font] : cases) EXPECT_EQ(detail::shapeText(text, font, true), nullptr) << text;
  EXPECT_NE(detail::shapeText("K1", Font::system(15), false), nullptr);
  // Truncated at its last line shown, or broken inside a word: pango's, and the box says so.
  TextLayout tail(kLongChinese, Font::system(15), Color::black(), 80, 2, TextAlignment::Left, LineBreak::TruncateTail);
  EXPECT_EQ(tail.lineCount(), 2);
  EXPECT_LE(tail.size().width, 80);
  // A hyphenated word wider than 60 points still wraps to at least two lines and fits the width.
  TextLayout word("Hesha-transit-information", Font::system(15), Color::black(), 60);
  EXPECT_GE(word.lineCount(), 2);
  EXPECT_LE(word.size().width, 60);
}

TEST(TextLayout, CopiesAreIndependent) {
  TextLayout original("禾沙公交", Font::system(15), Color::black());
  // The copy gets a 40-point span font. The original must keep the height it had and still measure
  // as measureText does, so the two share no span state.
  TextLayout copy = original;
  copy.setSpans({{0, 3, std::nullopt, Font::system(40), false}});
  EXPECT_GT(copy.size().height, original.size().height);
  EXPECT_EQ(original.size(), measureText("禾沙公交", Font::system(15)));
  // A moved-from copy hands its text to the new layout unchanged.
  TextLayout moved = std::move(copy);
  EXPECT_EQ(moved.text(), "禾沙公交");
}

}  // namespace
}  // namespace platform::render

namespace platform::render {
namespace {

// Across widths from 60 to 300 points in steps of 3, in both wrap modes, no line may start with a
// closing mark and no line may end with an opening bracket.
TEST(TextLayout, ChineseWrapsWithoutAClosingMarkAtALineStart) {
  const std::string text =
      "您的定位服务已关闭，可能会影响悦程禾沙的正常使用，请在设置中开启。感谢您注册！好的？（公交）路况、出行。";
  const std::vector<std::string> closing = {"，", "。", "！", "？", "、", "）", "；", "："};
  const std::vector<std::string> opening = {"（"};
  int wrapped = 0;
  for (LineBreak mode : {LineBreak::WordWrap, LineBreak::CharWrap}) {
    for (int width = 60; width <= 300; width += 3) {  // three characters and more
      TextLayout layout(text, Font::system(14), Color::black(), width, 0, TextAlignment::Left, mode);
      // lineStarts gives one byte offset into text for each line, the first being the start of the
      // text.
      auto starts = layout.lineStarts();
      ASSERT_EQ(int(starts.size()), layout.lineCount());
      wrapped += int(starts.size()) - 1;
      for (size_t i = 1; i < starts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", width " << width << ", line " << i);
        // The byte offset is compared directly against each mark's UTF-8 bytes at the start of
        // every line after the first.
        for (const auto& mark : closing) EXPECT_NE(text.compare(starts[i], mark.size(), mark), 0) << mark;
        for (const auto& mark : opening)
          EXPECT_NE(text.compare(starts[i] - mark.size(), mark.size(), mark), 0) << mark << " ends a line";
      }
    }
  }
  // 81 widths in 2 modes give 162 layouts, which together must break more than 500 times, or the
  // punctuation checks above would prove little.
  EXPECT_GT(wrapped, 500) << "the text does wrap";

  // Text without Chinese still breaks inside a word when asked to.
  const Font latin = Font::named("DejaVu Sans", 14);
  // One point more than "hello wo" fits "hello wo" on the first line but not "world", so a
  // character wrap must split the word.
  double fits = measureText("hello wo", latin).width + 1;
  TextLayout chars("hello world", latin, Color::black(), fits, 0, TextAlignment::Left, LineBreak::CharWrap);
  auto starts = chars.lineStarts();
  ASSERT_EQ(starts.size(), 2u);
  // "world" starts at byte 6, so a second line starting after it shows the break fell inside the
  // word.
  EXPECT_GT(starts[1], 6u) << "the second line starts inside \"world\"";
}

}  // namespace
}  // namespace platform::render
