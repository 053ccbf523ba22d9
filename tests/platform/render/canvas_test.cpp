/*
 * Canvas draws into an Image, and these tests count or probe the result through the pixels.h
 * helpers. Images are created with a pixel size and a scale of pixels per unit, and drawing calls
 * take units. So at scale 2 one unit is two pixels, and every expected box and probed point here
 * is in pixels. Each case builds its own image and canvas, applies transforms, alpha, clips or
 * groups, draws, and then checks which pixels hold ink.
 */
#include "platform/render/canvas.h"

#include <gtest/gtest.h>

#include "tests/platform/render/pixels.h"

namespace platform::render {
namespace {

using base::Color;
using base::Point;
using base::Rect;
using test::countPixels;
using test::PixelBox;
using test::sameColor;
using test::wholeImage;

// Exactly the pixels of box have colour c; every other pixel is clear.
void expectOnly(const Image& image, PixelBox box, const Color& c) {
  // inside must equal the box's area, and painted counts every non-clear pixel in the image, so
  // the two agree only when no ink lies outside the box.
  int inside = countPixels(image, box, [&](const Color& p) { return sameColor(p, c); });
  EXPECT_EQ(inside, (box.x1 - box.x0) * (box.y1 - box.y0));
  int painted = countPixels(image, wholeImage(image), [](const Color& p) { return !p.isClear(); });
  EXPECT_EQ(painted, inside);
}

struct FillCase {
  const char* name;
  std::function<void(Canvas&)> transform;
  Rect rect;
  PixelBox expected;
};

TEST(Canvas, FillRectAtWholePointsCoversExactlyThosePixels) {
  // At scale 2, translated moves the rect to units 2 to 4 by 1.5 to 4.5, which is pixels 4 to 8 by
  // 3 to 9. Scaled spans units 2 to 4 by 0 to 4. A negative size counts back from the origin, so
  // {3,4,-2,-3} covers what plain does.
  const FillCase cases[] = {
      {"plain", [](Canvas&) {}, {1, 1, 2, 3}, {2, 2, 6, 8}},
      {"translated", [](Canvas& c) { c.translate(1, 0.5); }, {1, 1, 2, 3}, {4, 3, 8, 9}},
      {"scaled", [](Canvas& c) { c.scale(2, 2); }, {1, 0, 1, 2}, {4, 0, 8, 8}},
      {"negative size", [](Canvas&) {}, {3, 4, -2, -3}, {2, 2, 6, 8}},
      {"clipped by image", [](Canvas&) {}, {-1, 8, 3, 5}, {0, 16, 4, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The image has 20 pixel rows, so in the clipped case rows 16 to 26 stop at 20, and columns -2
    // to 4 start at 0.
    auto image = Image::create(10, 20, 2.0);
    Canvas canvas(image);
    c.transform(canvas);
    canvas.fillRect(c.rect, Color::red());
    expectOnly(*image, c.expected, Color::red());
  }
}

// Each setAlpha multiplies the alpha in force. The second rect gets 0.5 x 0.5 x its colour's 0.8 =
// 0.2, and after both restores the alpha is back to 1.
TEST(Canvas, AlphaMultipliesUntilRestore) {
  auto image = Image::create(6, 2, 2.0);
  Canvas canvas(image);
  canvas.save();
  canvas.setAlpha(0.5);
  canvas.fillRect({0, 0, 1, 1}, Color::blue());
  canvas.save();
  canvas.setAlpha(0.5);
  canvas.fillRect({1, 0, 1, 1}, Color::blue().withAlpha(0.8));
  canvas.restore();
  canvas.restore();
  canvas.fillRect({2, 0, 1, 1}, Color::blue());
  EXPECT_TRUE(sameColor(image->pixel(0, 0), Color::blue().withAlpha(0.5)));
  EXPECT_TRUE(sameColor(image->pixel(2, 0), Color::blue().withAlpha(0.2)));
  EXPECT_TRUE(sameColor(image->pixel(4, 0), Color::blue()));
}

TEST(Canvas, GroupDrawsOverlapsOnceWithItsAlpha) {
  auto image = Image::create(8, 2, 2.0);
  Canvas canvas(image);
  // Without a group the second rectangle shows the first through it.
  canvas.setAlpha(0.5);
  canvas.fillRect({0, 0, 2, 1}, Color::red());
  canvas.fillRect({1, 0, 2, 1}, Color::blue());
  // Pixel 2 is unit 1, where the rects overlap. Blue at 0.5 over red at 0.5 gives alpha 0.5 + 0.25
  // = 0.75, of which red is 0.25 and blue 0.5, so the colour is 1/3 red and 2/3 blue.
  EXPECT_TRUE(sameColor(image->pixel(2, 0), {1.0 / 3, 0, 2.0 / 3, 0.75}));
  // In a group the overlap is the top colour at the group's alpha, also under an outer alpha.
  auto second = Image::create(8, 2, 2.0);
  Canvas c2(second);
  c2.beginGroup();
  c2.fillRect({0, 0, 2, 1}, Color::red());
  c2.fillRect({1, 0, 2, 1}, Color::blue());
  // Inside the group the rects are opaque, so blue replaces red in the overlap, and the layer is
  // then laid down once at 0.5.
  c2.endGroup(0.5);
  EXPECT_TRUE(sameColor(second->pixel(2, 0), Color::blue().withAlpha(0.5)));
  EXPECT_TRUE(sameColor(second->pixel(0, 0), Color::red().withAlpha(0.5)));
  c2.setAlpha(0.5);
  c2.beginGroup();
  c2.fillRect({3, 0, 1, 1}, Color::green());
  c2.endGroup(0.5);
  // The canvas's 0.5 times the group's 0.5 gives 0.25.
  EXPECT_TRUE(sameColor(second->pixel(6, 0), Color::green().withAlpha(0.25)));
}

TEST(Canvas, RoundedClipCutsCornersUntilRestore) {
  auto image = Image::create(40, 40, 2.0);
  Canvas canvas(image);
  canvas.save();
  canvas.clipRoundedRect({0, 0, 20, 20}, 8);
  canvas.fillRect({0, 0, 20, 20}, Color::black());
  auto black = [](const Color& p) { return sameColor(p, Color::black()); };
  // A radius of 8 units is 16 pixels around centres such as (16,16). Each corner box's nearest
  // point, for example (4,4), is about 16.97 pixels from its centre, so the whole box lies outside
  // the arc.
  for (PixelBox corner :
       {PixelBox{0, 0, 4, 4}, PixelBox{36, 0, 40, 4}, PixelBox{0, 36, 4, 40}, PixelBox{36, 36, 40, 40}})
    EXPECT_EQ(countPixels(*image, corner, [](const Color& p) { return !p.isClear(); }), 0);
  // The straight edges and the middle are fully painted.
  EXPECT_EQ(countPixels(*image, {16, 0, 24, 40}, black), 8 * 40);
  EXPECT_EQ(countPixels(*image, {0, 16, 40, 24}, black), 8 * 40);
  canvas.restore();
  canvas.fillRect({0, 0, 1, 1}, Color::red());
  EXPECT_TRUE(sameColor(image->pixel(0, 0), Color::red()));
}

TEST(Canvas, ClipRectIntersectsNestedClips) {
  auto image = Image::create(20, 20, 2.0);
  Canvas canvas(image);
  // The first clip covers pixels 2 to 14. After translate(3,3) the second covers units 3 to 13,
  // which is pixels 6 to 26, and only their overlap, 6 to 14, gets paint.
  canvas.clipRect({1, 1, 6, 6});
  canvas.translate(3, 3);
  canvas.clipRect({0, 0, 10, 10});
  canvas.fillRect({-5, -5, 20, 20}, Color::green());
  expectOnly(*image, {6, 6, 14, 14}, Color::green());
}

TEST(Canvas, StrokeRectLiesInsideTheRect) {
  auto image = Image::create(20, 20, 2.0);
  Canvas canvas(image);
  canvas.strokeRect({1, 1, 8, 8}, Color::red(), 1);
  auto red = [](const Color& p) { return sameColor(p, Color::red()); };
  // The rect covers pixels 2 to 18, and the 1-unit stroke runs 2 pixels inward, leaving 4 to 16
  // clear: 16 x 16 - 12 x 12 = 112 pixels.
  EXPECT_EQ(countPixels(*image, {2, 2, 18, 18}, red), 16 * 16 - 12 * 12);
  EXPECT_EQ(countPixels(*image, {4, 4, 16, 16}, [](const Color& p) { return !p.isClear(); }), 0);
  EXPECT_EQ(countPixels(*image, wholeImage(*image), [](const Color& p) { return !p.isClear(); }), 16 * 16 - 12 * 12);

  // A rounded stroke keeps inside too: nothing outside, the corners left open.
  auto rounded = Image::create(20, 20, 2.0);
  Canvas c2(rounded);
  c2.strokeRoundedRect({1, 1, 8, 8}, 3, Color::red(), 1);
  // Rows 0 and 1 lie above the top edge at pixel 2. Pixel (2,2) falls in a corner cut by the
  // 6-pixel radius, while (10,2) is on the straight part of the edge.
  EXPECT_EQ(countPixels(*rounded, {0, 0, 20, 2}, [](const Color& p) { return !p.isClear(); }), 0);
  EXPECT_TRUE(rounded->pixel(2, 2).isClear());
  EXPECT_TRUE(red(rounded->pixel(10, 2)));
}

TEST(Canvas, ShapesCoverTheirInsideOnly) {
  auto ink = [](const Color& p) { return !p.isClear(); };
  struct ShapeCase {
    const char* name;
    std::function<void(Canvas&)> draw;
    std::vector<Point> inside, outside;  // in pixels
  };
  const ShapeCase cases[] = {
      {"ellipse",
       [](Canvas& c) {
         // The ellipse spans pixels 0 to 20 by 0 to 12 around (10,6), so (1,1) and (18,11) fall in
         // its box's corners but outside the curve.
         c.fillEllipse({0, 0, 10, 6}, Color::black());
       },
       {{10, 6}, {1, 6}, {10, 1}},
       {{1, 1}, {18, 11}, {10, 13}}},
      {"triangle",
       [](Canvas& c) {
         // The hypotenuse lies where x + y = 20 pixels, so (16,1), summing to 17, is inside, and
         // (15,15), summing to 30, is outside.
         c.fillPolygon({{0, 0}, {10, 0}, {0, 10}}, Color::black());
       },
       {{2, 2}, {16, 1}},
       {{15, 15}, {19, 19}}},
      {"line",
       [](Canvas& c) {
         // The 2-unit line covers pixel rows 8 to 11 from x 2 to 17. Points at x 1 and 18 stay
         // clear, so nothing is added past the endpoints.
         c.strokeLine({1, 5}, {9, 5}, Color::black(), 2);
       },
       {{2, 8}, {17, 11}},
       {{1, 9}, {18, 9}, {5, 7}, {5, 12}}},
      {"polyline",
       [](Canvas& c) {
         c.strokePolyline({{1, 1}, {9, 1}, {9, 9}}, Color::black(), 1);
       },
       {{10, 2}, {18, 10}},
       {{10, 10}, {2, 18}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::create(20, 20, 2.0);
    Canvas canvas(image);
    c.draw(canvas);
    for (auto p : c.inside) EXPECT_TRUE(sameColor(image->pixel(p.x, p.y), Color::black())) << p.x << "," << p.y;
    for (auto p : c.outside) EXPECT_FALSE(ink(image->pixel(p.x, p.y))) << p.x << "," << p.y;
  }
}

TEST(Canvas, DrawImageScalesIntoDestWithAlpha) {
  auto source = Image::create(2, 2, 1.0);
  {
    Canvas c(source);
    c.fillRect({0, 0, 1, 1}, Color::red());
    c.fillRect({1, 0, 1, 1}, Color::green());
    c.fillRect({0, 1, 1, 1}, Color::blue());
    c.fillRect({1, 1, 1, 1}, Color::white());
  }
  auto image = Image::create(24, 24, 2.0);
  Canvas canvas(image);
  // Dest {2,2,8,8} is pixels 4 to 20, so each source pixel becomes an 8 by 8 quadrant. The second
  // call draws pixels 20 to 24 at half alpha, with each source pixel becoming 2 by 2.
  canvas.drawImage(*source, {2, 2, 8, 8});
  canvas.drawImage(*source, {10, 10, 2, 2}, 0.5);
  // Quadrant centres keep the source colours; outside dest nothing is drawn.
  EXPECT_TRUE(sameColor(image->pixel(6, 6), Color::red()));
  EXPECT_TRUE(sameColor(image->pixel(17, 6), Color::green()));
  EXPECT_TRUE(sameColor(image->pixel(6, 17), Color::blue()));
  EXPECT_TRUE(sameColor(image->pixel(17, 17), Color::white()));
  EXPECT_TRUE(sameColor(image->pixel(4, 4), Color::red())) << "edges stay sharp";
  EXPECT_TRUE(image->pixel(3, 3).isClear());
  EXPECT_TRUE(image->pixel(20, 6).isClear());
  EXPECT_TRUE(sameColor(image->pixel(20, 20), Color::red().withAlpha(0.5)));
  EXPECT_TRUE(sameColor(image->pixel(23, 23), Color::white().withAlpha(0.5)));
}

// A picture with as many pixels as its place covers is copied pixel for
// pixel, onto whole pixels, even where its place starts within a pixel.
TEST(Canvas, DrawImageAtItsOwnSizeCopiesItsPixels) {
  auto source = Image::create(4, 2, 2.0);
  const Color colours[] = {Color::red(), Color::green(), Color::blue(), Color::white()};
  {
    Canvas c(source);
    // At scale 2, each 0.5-unit strip is one pixel column, giving four single-colour columns two
    // rows high.
    for (int i = 0; i < 4; ++i) c.fillRect({i * 0.5, 0, 0.5, 1}, colours[i]);
  }
  // The starts 3.0, 3.1 and 2.85 units are pixels 6, 6.2 and 5.7, and each is expected to land on
  // column 6 with exactly 8 pixels painted.
  for (double x : {3.0, 3.1, 2.85}) {
    SCOPED_TRACE(x);
    auto image = Image::create(20, 8, 2.0);
    Canvas canvas(image);
    canvas.drawImage(*source, {x, 1, 2, 1});
    for (int i = 0; i < 4; ++i)
      for (int y : {2, 3}) EXPECT_TRUE(sameColor(image->pixel(6 + i, y), colours[i])) << i;
    EXPECT_EQ(countPixels(*image, wholeImage(*image), [](const Color& p) { return !p.isClear(); }), 8);
  }
}

TEST(Canvas, UnbalancedCallsAreHarmless) {
  auto image = Image::create(8, 8, 2.0);
  {
    Canvas canvas(image);
    // A restore with nothing saved and an endGroup with no group open are expected to change
    // nothing. The later restore leaves the group open, so the red fill never reaches the image.
    canvas.restore();
    canvas.endGroup(1);
    canvas.save();
    canvas.beginGroup();
    canvas.restore();  // cannot close the group
    canvas.fillRect({0, 0, 4, 4}, Color::red());
    // Left open: the group is dropped when the canvas ends.
  }
  EXPECT_EQ(countPixels(*image, wholeImage(*image), [](const Color& p) { return !p.isClear(); }), 0);
  Canvas empty(Image::create(0, 0));
  empty.fillRect({0, 0, 4, 4}, Color::red());
  empty.scale(0, 0);
  empty.fillEllipse({0, 0, 4, 4}, Color::red());
  EXPECT_EQ(empty.target()->pixelWidth(), 0);
}

TEST(Canvas, DashedLinesLeaveGapsAndRingsLeaveHoles) {
  auto image = Image::create(40, 10, 1.0);
  Canvas canvas(image);
  // At scale 1, units are pixels. The 2-wide line covers rows 4 and 5, so a 5-pixel dash holds 10
  // pixels.
  canvas.strokePolyline({{0, 5}, {40, 5}}, Color::red(), StrokeStyle{2, {5, 5}});
  // On for 5, off for 5: every other run of five pixels along the line is ink.
  EXPECT_EQ(countPixels(*image, {0, 4, 5, 6}, test::isInk), 10);
  EXPECT_EQ(countPixels(*image, {5, 4, 10, 6}, test::isInk), 0);
  EXPECT_EQ(countPixels(*image, {10, 4, 15, 6}, test::isInk), 10);

  // A pattern of zeros is no pattern: the line is solid, not refused.
  auto solid = Image::create(20, 4, 1.0);
  Canvas c2(solid);
  c2.strokePolyline({{0, 2}, {20, 2}}, Color::red(), StrokeStyle{2, {0, 0}});
  EXPECT_EQ(countPixels(*solid, {0, 1, 20, 3}, test::isInk), 40);

  auto ring = Image::create(20, 20, 1.0);
  Canvas c3(ring);
  // Both squares run the same way round, yet the inner one stays a hole: 400 - 100 = 300 pixels.
  c3.fillRings({{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}}, Color::red());
  EXPECT_EQ(countPixels(*ring, {5, 5, 15, 15}, test::isInk), 0);
  EXPECT_EQ(countPixels(*ring, wholeImage(*ring), test::isInk), 400 - 100);
}

}  // namespace
}  // namespace platform::render
