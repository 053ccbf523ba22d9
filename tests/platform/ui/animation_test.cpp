/*
 * Checks view animations under the test's virtual clock. An animate block sets model values at
 * once, while presentation() reports the interpolated values on screen. Completions report whether
 * an animation ran to its end. Repeating animations and transitions run until they are removed or
 * finish.
 */
#include <gtest/gtest.h>

#include "platform/ui/view.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Rect;

namespace {
class AnimationTest : public hesha::test::UiTest {
 protected:
  std::shared_ptr<View> view = makeView<View>({0, 0, 100, 100});
};
}  // namespace

TEST_F(AnimationTest, BlockSetsTheModelAtOnceAndInterpolatesWhatIsShown) {
  std::vector<bool> done;
  View::animate(
      0.4, 0, {AnimationCurve::Linear},
      [&] {
        view->setAlpha(0);
        view->setFrame({100, 0, 100, 100});
      },
      [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_EQ(view->frame(), (Rect{100, 0, 100, 100}));
  // At time zero nothing has moved on screen yet, though the model already holds the target.
  EXPECT_EQ(view->presentation().alpha, 1);
  clock().advance(0.2);
  // The curve is linear and half of 0.4 seconds has passed, so alpha is half way from 1 to 0 and x
  // half way from 0 to 100.
  EXPECT_NEAR(view->presentation().alpha, 0.5, 0.05);
  EXPECT_NEAR(view->presentation().frame().x(), 50, 5);
  EXPECT_TRUE(done.empty());
  clock().advance(0.2);
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_EQ(view->presentation().alpha, 0);
  EXPECT_TRUE(view->animationKeys().empty());
}

TEST_F(AnimationTest, DelayHoldsTheOldValueAndCompletionWaitsForTheEnd) {
  bool finished = false;
  View::animate(
      0.3, 0.2, {}, [&] { view->setAlpha(0.2); }, [&](bool f) { finished = f; });
  clock().advance(0.15);
  // 0.15 seconds is still inside the 0.2-second delay, so the old value shows. The animation ends
  // at 0.2 plus 0.3, which is 0.5.
  EXPECT_EQ(view->presentation().alpha, 1);
  clock().advance(0.3);
  EXPECT_FALSE(finished);
  clock().advance(0.05);
  EXPECT_TRUE(finished);
}

TEST_F(AnimationTest, RemovingAnimationsEndsThemUnfinished) {
  std::vector<bool> done;
  View::animate(1.0, [&] { view->setCenter({500, 500}); }, [&](bool f) { done.push_back(f); });
  clock().advance(0.5);
  view->removeAllAnimations();
  // Removal calls the completion once with false and snaps the presentation to the model. Later
  // ticks call nothing more.
  EXPECT_EQ(done, std::vector<bool>{false});
  EXPECT_EQ(view->presentation().center, view->center());
  clock().advance(1);
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(AnimationTest, RepeatingOpacityRunsUntilRemoved) {
  view->addAnimation("blink", BasicAnimation::opacityForever(0.5));
  clock().advance(0.25);  // half way down, eased in
  EXPECT_NEAR(view->presentation().alpha, 0.75, 0.05);
  clock().advance(0.5);  // half way back up
  EXPECT_NEAR(view->presentation().alpha, 0.75, 0.05);
  clock().advance(60);
  EXPECT_EQ(view->animationKeys(), std::vector<std::string>{"blink"});
  view->removeAnimation("blink");
  EXPECT_TRUE(view->animationKeys().empty());
  EXPECT_EQ(view->presentation().alpha, 1);
}

TEST_F(AnimationTest, PushTransitionSlidesTheViewInFromItsEdge) {
  view->addTransition({TransitionType::Push, TransitionSubtype::FromTop, 0.5, AnimationCurve::Linear});
  // A push from the top starts one view height, 100 points, above the final place.
  EXPECT_EQ(view->presentation().transform.ty, -100);
  clock().advance(0.25);
  EXPECT_NEAR(view->presentation().transform.ty, -50, 5);
  clock().advance(0.25);
  EXPECT_EQ(view->presentation().transform, Transform::identity());
  view->addTransition({TransitionType::Fade, TransitionSubtype::FromTop, 0.5});
  EXPECT_EQ(view->presentation().alpha, 0);
}
