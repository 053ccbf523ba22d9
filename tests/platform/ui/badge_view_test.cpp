/*
 * Checks BadgeView: attaching one to a parent view, and hiding it while its text is empty. Its
 * centre must stay on the chosen point of the parent as the parent resizes. A snapshot must show a
 * red rounded pill with white text.
 */
#include "platform/ui/badge_view.h"

#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Color;
using platform::base::Rect;

namespace {
class BadgeViewTest : public hesha::test::UiTest {};
}  // namespace

TEST_F(BadgeViewTest, EmptyTextHidesTheBadge) {
  auto holder = makeView<View>(Rect{0, 0, 40, 30});
  auto badge = BadgeView::attach(holder);
  EXPECT_TRUE(badge->isHidden());
  badge->setBadgeText("3");
  EXPECT_FALSE(badge->isHidden());
  badge->setBadgeText("");
  EXPECT_TRUE(badge->isHidden());
}

TEST_F(BadgeViewTest, TheBadgeSitsOnItsPointOfTheParentAndFollowsItsSize) {
  auto holder = makeView<View>(Rect{0, 0, 40, 30});
  struct Case {
    BadgeAlignment alignment;
    double cx, cy;                // centre on a 40 x 30 parent
    double grownCx, grownCy;      // after the parent grows to 100 x 60
  };
  const Case cases[] = {
      {BadgeAlignment::TopRight, 40, 0, 100, 0},
      {BadgeAlignment::Center, 20, 15, 50, 30},
      {BadgeAlignment::BottomLeft, 0, 30, 0, 60},
  };
  for (auto& c : cases) {
    // The previous case grew the parent, so its size is reset before each new badge.
    holder->setFrame({0, 0, 40, 30});
    auto badge = BadgeView::attach(holder, c.alignment);
    badge->setBadgeText("12");
    EXPECT_DOUBLE_EQ(badge->center().x, c.cx);
    EXPECT_DOUBLE_EQ(badge->center().y, c.cy);
    // A width at least equal to the height keeps the shape a pill.
    EXPECT_GE(badge->bounds().width(), badge->bounds().height());
    holder->setFrame({0, 0, 100, 60});
    EXPECT_DOUBLE_EQ(badge->center().x, c.grownCx);
    EXPECT_DOUBLE_EQ(badge->center().y, c.grownCy);
    badge->removeFromSuperview();
  }
}

TEST_F(BadgeViewTest, DrawsARedPillWithWhiteText) {
  auto holder = makeView<View>(Rect{0, 0, 80, 60});
  auto badge = BadgeView::attach(holder, BadgeAlignment::Center);
  badge->setBadgeText("88");
  Rect pill = badge->frame();
  auto image = snapshot(*holder, 2);
  // The snapshot is taken at scale 2, so points are doubled to find pixels.
  auto at = [&](double x, double y) { return image->pixel(int(x * 2), int(y * 2)); };
  Color edge = at(pill.x() + pill.height() / 2, pill.y() + 2);  // inside the rounded end, above the text
  EXPECT_GT(edge.r, 0.9);
  EXPECT_LT(edge.g, 0.1);
  EXPECT_LT(at(pill.x() + 0.5, pill.y() + 0.5).a, 0.5);  // the corner is cut round
  int white = 0;
  // Half-point steps visit every pixel at scale 2; white pixels inside the pill are taken as the
  // text.
  for (double x = pill.x(); x < pill.maxX(); x += 0.5)
    for (double y = pill.y(); y < pill.maxY(); y += 0.5) {
      Color c = at(x, y);
      if (c.r > 0.9 && c.g > 0.9 && c.b > 0.9) ++white;
    }
  EXPECT_GT(white, 10);
}
