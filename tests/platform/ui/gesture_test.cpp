/*
 * Tests gesture recognizers attached to a Pad view, driven by a simulated finger and a test clock.
 * attach<R>() creates a recognizer, adds an action that appends each state it reports to states,
 * and adds it to pad. Pad meanwhile logs which touch callbacks the view itself receives. Tests can
 * therefore check both what a recognizer reported and whether it took the touches away from the
 * view. The cases cover taps, double-tap timing, long press, pan translation and velocity, swipe
 * direction, rival recognizers, delegate refusals and a button inside a view that has a
 * recognizer.
 */
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/swipe_gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;

namespace {

class GestureTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Pad covers 320 × 400 from the origin, so every point the finger uses in these tests lands on
    // it.
    pad = makeView<Pad>({0, 0, 320, 400});
    window->addSubview(pad);
  }
  // A view that logs what touches it hears: Began, Moved, Ended, Cancelled.
  struct Pad : View {
    std::string log;
    void touchesBegan(const TouchSet&, const Event&) override { log += "B"; }
    void touchesMoved(const TouchSet&, const Event&) override {
      // Consecutive moves collapse into one M, so the log does not depend on how many steps a drag
      // takes.
      if (log.empty() || log.back() != 'M') log += "M";
    }
    void touchesEnded(const TouchSet&, const Event&) override { log += "E"; }
    void touchesCancelled(const TouchSet&, const Event&) override { log += "C"; }
  };
  template <class R>
  std::shared_ptr<R> attach() {
    auto r = std::make_shared<R>();
    // Each time the action runs, it records the recognizer's state, so states is the history of
    // what was reported.
    r->addAction([this](GestureRecognizer& g) { states.push_back(g.state()); });
    pad->addGestureRecognizer(r);
    return r;
  }
  std::shared_ptr<Pad> pad;
  std::vector<GestureState> states;
};

using S = GestureState;

}  // namespace

TEST_F(GestureTest, TapRecognisesStillTapsAndFailsOnMovement) {
  auto tap = attach<TapGestureRecognizer>();
  finger->tap(Point{100, 100});
  EXPECT_EQ(states, (std::vector{S::Recognized}));
  EXPECT_EQ(tap->state(), S::Possible) << "back to possible once the touches are over";
  // A 50-point drag makes the tap fail, so no new state is recorded.
  finger->drag({100, 100}, {100, 150});
  EXPECT_EQ(states.size(), 1u);
}

TEST_F(GestureTest, DoubleTapNeedsTheSecondTapInTime) {
  auto tap = attach<TapGestureRecognizer>();
  tap->setNumberOfTapsRequired(2);
  finger->tap(Point{100, 100});
  EXPECT_TRUE(states.empty());
  // The second tap is within a few points of the first and the clock has not moved, so the pair
  // counts as a double tap.
  finger->tap(Point{102, 101});
  EXPECT_EQ(states, (std::vector{S::Recognized}));
  finger->tap(Point{100, 100});
  clock().advance(0.5);
  // Half a second between these two taps is too long, so they are not recognized as a pair.
  finger->tap(Point{100, 100});
  EXPECT_EQ(states.size(), 1u);
}

TEST_F(GestureTest, LongPressBeginsWhenTheClockPassesTheMinimumDuration) {
  auto press = attach<LongPressGestureRecognizer>();
  finger->touchDown({50, 50});
  // 0.4 s alone leaves the press possible; the next 0.2 s, 0.6 s in all, takes it past the minimum
  // duration.
  clock().advance(0.4);
  EXPECT_EQ(press->state(), S::Possible);
  clock().advance(0.2);
  EXPECT_EQ(states, (std::vector{S::Began}));
  finger->touchMove({60, 50});
  finger->touchUp();
  EXPECT_EQ(states, (std::vector{S::Began, S::Changed, S::Ended}));
  // The view heard the touch begin, then had it cancelled when the press began.
  EXPECT_EQ(pad->log, "BC") << "the press took the touch from the view";

  states.clear();
  finger->touchDown({50, 50});
  finger->touchMove({50, 80});  // moved too far before the time was up
  // Even after a full second of waiting, the early movement keeps the press from beginning.
  clock().advance(1);
  finger->touchUp();
  EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, PanReportsTranslationAndVelocity) {
  auto pan = attach<PanGestureRecognizer>();
  Point translation, velocity;
  pan->addAction([&](GestureRecognizer&) {
    // The action runs on every reported state, so after the drag these hold the values from the
    // last call, at Ended.
    translation = pan->translationInView(pad.get());
    velocity = pan->velocityInView(pad.get());
  });
  // The drag goes from (100, 100) to (200, 150) in 10 steps over 0.2 s: each step is 10 points in
  // x and 5 in y every 0.02 s, giving a velocity of 500 and 250 points per second and a total
  // translation of 100, 50.
  finger->drag({100, 100}, {200, 150}, 10, 0.2);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), S::Began);
  EXPECT_EQ(states[1], S::Changed);
  EXPECT_EQ(states.back(), S::Ended);
  EXPECT_NEAR(translation.x, 100, 1e-9);
  EXPECT_NEAR(translation.y, 50, 1e-9);
  EXPECT_NEAR(velocity.x, 500, 1);  // 10 points per 1/50 s
  EXPECT_NEAR(velocity.y, 250, 1);
  EXPECT_EQ(pad->log, "BC") << "the first step already went past the 10-point threshold";
}

TEST_F(GestureTest, SwipeOnlyInItsDirection) {
  auto swipe = attach<SwipeGestureRecognizer>();
  swipe->setDirection(SwipeDirection::Left);
  // This swipe goes right, against the Left direction that was set, so nothing is recognized.
  finger->swipe({200, 100}, {300, 100});
  EXPECT_TRUE(states.empty());
  // A 100-point leftward swipe with 5 points of vertical drift still counts.
  finger->swipe({200, 100}, {100, 105});
  EXPECT_EQ(states, (std::vector{S::Recognized}));
  finger->drag({200, 100}, {100, 100}, 10, 2.0);  // far too slow
  EXPECT_EQ(states.size(), 1u);
}

TEST_F(GestureTest, CancelsTouchesInViewDecidesWhetherTheViewHearsTheEnd) {
  auto pan = attach<PanGestureRecognizer>();
  finger->drag({100, 100}, {200, 100}, 20);  // 5-point steps: the view hears a move before the pan begins
  // B and one M, then C when the pan begins and cancels the touches the view had.
  EXPECT_EQ(pad->log, "BMC");
  pad->log.clear();
  pan->setCancelsTouchesInView(false);
  finger->drag({100, 100}, {200, 100}, 20);
  // With cancelling off, the view keeps its touches and hears them end.
  EXPECT_EQ(pad->log, "BME");
}

TEST_F(GestureTest, RivalsOnTheSameTouchesFailOnceOneBegins) {
  auto press = attach<LongPressGestureRecognizer>();
  auto pan = attach<PanGestureRecognizer>();
  // The clock is not advanced during this drag; only Began, never Failed, is expected among the
  // reported states.
  finger->drag({100, 100}, {100, 200});
  EXPECT_EQ(states.front(), S::Began);
  EXPECT_EQ(pan->state(), S::Possible);  // reset after the drag
  for (auto s : states) EXPECT_NE(s, S::Failed);
  // With the delegate's consent both may run together.
  struct Together : GestureRecognizerDelegate {
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
      return true;
    }
  };
  auto together = std::make_shared<Together>();
  pan->setDelegate(together);
  states.clear();
  finger->touchDown({100, 100});
  // Holding for 0.6 s before the move lets the long press begin, and then the move lets the pan
  // begin as well; the delegate allows both, so Began is counted twice.
  clock().advance(0.6);
  finger->touchMove({100, 200});
  finger->touchUp();
  int began = 0;
  for (auto s : states) began += s == S::Began;
  EXPECT_EQ(began, 2);
}

TEST_F(GestureTest, DelegateCanRefuseTouchesAndBeginning) {
  struct Refuse : GestureRecognizerDelegate {
    bool receive = true, begin = true;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
  };
  auto d = std::make_shared<Refuse>();
  auto tap = attach<TapGestureRecognizer>();
  tap->setDelegate(d);
  d->receive = false;
  // The delegate refuses the touch, so the tap never sees it.
  finger->tap(Point{10, 10});
  d->receive = true;
  d->begin = false;
  // This time the tap receives the touches but is not allowed to begin.
  finger->tap(Point{10, 10});
  EXPECT_TRUE(states.empty());
  // The view heard both taps begin and end, with nothing cancelled, because no recognizer took
  // them.
  EXPECT_EQ(pad->log, "BEBE");
  // A disabled recognizer reports nothing, even though the delegate now allows it to begin.
  tap->setEnabled(false);
  d->begin = true;
  finger->tap(Point{10, 10});
  EXPECT_TRUE(states.empty());
}

TEST_F(GestureTest, ButtonKeepsItsTapFromARecogniserAroundIt) {
  attach<TapGestureRecognizer>();
  auto button = makeView<Button>({10, 10, 100, 44});
  int taps = 0;
  button->addAction([&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
  pad->addSubview(button);
  // A tap on the button fires its action, and the pad's tap recognizer records nothing.
  finger->tap(*button);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(states.empty());
  // (200, 200) lies outside the button's 10 to 110 by 10 to 54 area, so the pad's recognizer gets
  // this tap.
  finger->tap(Point{200, 200});
  EXPECT_EQ(states.size(), 1u);
}
