/*
 * Tests a function that renders a view tree into an image whose pixels the tests read back as
 * colours. The fixture's board is a white 40 × 40 view holding a red 20 × 20 child whose edges run
 * from 10 to 30. `at` renders at scale 1, so a pixel coordinate is also a point on the board. Each
 * test changes one property: corners, hiding, alpha, clipping, transforms, borders, text or a
 * running animation. It then checks chosen pixels within 0.02 on each channel.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/render/image.h"
#include "platform/ui/label.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Color;

namespace {

class SnapshotTest : public hesha::test::UiTest {
 protected:
  // A 40 × 40 white board with one 20 × 20 child at (10, 10).
  void SetUp() override {
    UiTest::SetUp();
    board = makeView<View>({0, 0, 40, 40});
    board->setBackgroundColor(Color::white());
    child = makeView<View>({10, 10, 20, 20});
    child->setBackgroundColor(Color::red());
    board->addSubview(child);
  }
  // Each call takes a fresh snapshot, so a property changed between calls shows in the next
  // result.
  Color at(int x, int y) { return snapshot(*board, 1)->pixel(x, y); }
  // The 0.02 tolerance leaves room for blending and rounding in the renderer.
  static void near(Color c, Color want, const char* what) {
    EXPECT_NEAR(c.r, want.r, 0.02) << what;
    EXPECT_NEAR(c.g, want.g, 0.02) << what;
    EXPECT_NEAR(c.b, want.b, 0.02) << what;
    EXPECT_NEAR(c.a, want.a, 0.02) << what;
  }
  std::shared_ptr<View> board, child;
};

}  // namespace

TEST_F(SnapshotTest, DrawsBackgroundsInOrderAtTheirPlaces) {
  auto img = snapshot(*board);
  // Without a scale argument the snapshot uses the screen's scale, so 40 points become 80 pixels.
  EXPECT_EQ(img->pixelWidth(), 80) << "screen scale 2";
  near(at(5, 5), Color::white(), "board");
  near(at(15, 15), Color::red(), "child");
  // Pixel 31 is one past the child's right and bottom edges at 30.
  near(at(31, 31), Color::white(), "past the child");
}

TEST_F(SnapshotTest, RoundedCornersAreTransparentAndHiddenViewsAreNotDrawn) {
  board->setCornerRadius(12);
  // With a 12-point radius, the corner pixel lies outside the curve and is left fully transparent.
  near(at(0, 0), Color::clear(), "rounded corner");
  near(at(20, 1), Color::white(), "top edge middle");
  child->setHidden(true);
  near(at(15, 15), Color::white(), "hidden child");
}

TEST_F(SnapshotTest, AlphaBlendsTheSubtreeAsOneGroup) {
  child->setAlpha(0.5);
  auto inner = makeView<View>({0, 0, 10, 10});
  inner->setBackgroundColor(Color::blue());
  child->addSubview(inner);  // over the red: the group shows blue, not a mix of all three
  // The blue child of the child covers board points 10 to 20, so (15, 15) is blue drawn at half
  // strength over white: (0.5, 0.5, 1).
  near(at(15, 15), Color{0.5, 0.5, 1, 1}, "blue at half over white");
  // At (25, 25) only the red child shows: red at half over white gives (1, 0.5, 0.5).
  near(at(25, 25), Color{1, 0.5, 0.5, 1}, "red at half over white");
}

TEST_F(SnapshotTest, ClipsToBoundsAndAppliesTransformsAndBorders) {
  // In board points the spill runs from 25 to 55, so (35, 35) is inside it but outside the child.
  auto spill = makeView<View>({15, 15, 30, 30});
  spill->setBackgroundColor(Color::green());
  child->addSubview(spill);  // reaches past the child's right and bottom edges
  near(at(35, 35), Color::green(), "unclipped spill");
  child->setMasksToBounds(true);
  near(at(35, 35), Color::white(), "clipped");
  // Scaling about the child's centre (20, 20) leaves a 10 × 10 square from 15 to 25.
  child->setTransform(Transform::scale(0.5, 0.5));  // 10 × 10 around (20, 20)
  near(at(13, 13), Color::white(), "shrunk away");
  // (16, 16) maps back to child point (2, 2), which is red, because the green spill starts at
  // child point 15.
  near(at(16, 16), Color::red(), "still red at the centre");
  board->setBorderWidth(2);
  board->setBorderColor(Color::black());
  // The border is drawn inside the board's edge, so x 0 falls within its 2 points.
  near(at(0, 20), Color::black(), "border");
}

TEST_F(SnapshotTest, LabelInkStaysInsideItsBox) {
  auto label = makeView<Label>({0, 0, 80, 40});
  label->setText("禾沙");
  label->setFont(platform::render::Font::system(20));
  // After fitting, the label's bounds are its text's measured size, which the checks below use as
  // the ink box.
  label->sizeToFit();
  auto size = label->bounds().size;
  EXPECT_GT(size.width, 20);
  EXPECT_GT(size.height, 15);
  auto paper = makeView<View>({0, 0, 100, 60});
  paper->setBackgroundColor(Color::white());
  label->setFrame({10, 10, size.width, size.height});
  paper->addSubview(label);
  auto img = snapshot(*paper, 1);
  int inside = 0, outside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      // Ink is any pixel whose red channel is under half, since the white paper is fully red.
      bool ink = img->pixel(x, y).r < 0.5;
      bool in = x >= 10 && x < 10 + size.width && y >= 10 && y < 10 + size.height;
      (in ? inside : outside) += ink;
    }
  // More than 20 dark pixels shows the text was drawn; none outside shows no glyph reaches past
  // the fitted box.
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

TEST_F(SnapshotTest, ShowsAnimatedValuesMidway) {
  View::animate(1.0, 0, {AnimationCurve::Linear}, [&] { child->setAlpha(0); });
  // Halfway through a one-second linear fade to 0, alpha is 0.5, so the snapshot shows the
  // in-flight value and not the final one.
  clock().advance(0.5);
  near(at(15, 15), Color{1, 0.5, 0.5, 1}, "half faded");
}

TEST_F(SnapshotTest, QuarterTurnsDrawTheContentTurned) {
  // A 20 × 10 child with its left half blue, turned a quarter clockwise: the
  // blue half ends up on top.
  child->setFrame({10, 15, 20, 10});
  auto half = makeView<View>({0, 0, 10, 10});
  half->setBackgroundColor(Color{0, 0, 1, 1});
  child->addSubview(half);
  near(at(12, 20), Color{0, 0, 1, 1}, "unturned: blue on the left");
  // A positive quarter turn is clockwise on screen, making the strip 10 wide and 20 tall: x 15 to
  // 25 and y 10 to 30.
  child->setTransform(Transform::rotation(std::numbers::pi / 2));
  near(at(20, 12), Color{0, 0, 1, 1}, "turned: blue on top");
  near(at(20, 28), Color::red(), "turned: red below");
  near(at(12, 20), Color::white(), "turned: nothing left of the narrow strip");
}
