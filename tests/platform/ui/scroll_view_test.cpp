/*
 * Tests scroll view dragging, flinging, paging and delegate order with the simulated finger and
 * the test clock. The view is 400 points high over 1000 points of content, so vertical offsets run
 * from 0 to 600 unless a test changes the content size or inset. EventLog turns each delegate call
 * into one letter, so a test can check the whole sequence as one string. A run of scroll calls
 * counts once, so the log does not depend on how many frames a motion takes.
 */
#include "platform/ui/scroll_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/button.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;

namespace {

// Writes each delegate event as a letter: B begin drag, S scroll, E end drag
// (D when it will decelerate), W will decelerate, F finished decelerating, A animation ended.
class EventLog : public ScrollViewDelegate {
 public:
  std::string log;
  void scrollViewDidScroll(ScrollView&) override {
    // Adds S only when the last letter is not already S, so one unbroken motion logs a single S.
    if (log.empty() || log.back() != 'S') log += 'S';
  }
  void scrollViewWillBeginDragging(ScrollView&) override { log += 'B'; }
  void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
    log += decelerate ? 'D' : 'E';
    // Keeps the offset at the moment the finger lifts, before any deceleration moves it.
    offsetAtLift = sv.contentOffset();
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { log += 'W'; }
  void scrollViewDidEndDecelerating(ScrollView&) override { log += 'F'; }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { log += 'A'; }
  Point offsetAtLift;
};

class ScrollViewTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll = makeView<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1000});
    window->addSubview(scroll);
    events = std::make_shared<EventLog>();
    scroll->setDelegate(events);
  }

  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<EventLog> events;
};

}  // namespace

TEST_F(ScrollViewTest, DragFollowsTheFingerAndStretchesPastEdgesOnlyWhenBouncing) {
  struct Case {
    const char* name;
    bool bounces;
    double startY, fingerDy;  // finger travel (negative: up, content moves down the page)
    double minY, maxY;        // offset while the finger is still down
    double restY;             // offset once everything has settled
  };
  // From 0, a 200-point drag up gives 200; past an edge with bounces the offset goes beyond the
  // range by no more than the finger travels, and without bounces it stays at 0 or at 600, the
  // largest offset.
  const Case cases[] = {
      {"inside the range", true, 0, -200, 200, 200, 200},
      {"past the top, stretched", true, 0, 200, -200, -1, 0},
      {"past the top, held", false, 0, 200, 0, 0, 0},
      {"past the bottom, stretched", true, 600, -150, 601, 749, 600},
      {"past the bottom, held", false, 600, -150, 600, 600, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setBounces(c.bounces);
    scroll->setContentOffset({0, c.startY});
    finger->touchDown({160, 200});
    for (int i = 1; i <= 10; ++i) {
      clock().advance(0.05);
      finger->touchMove({160, 200 + c.fingerDy * i / 10});
    }
    EXPECT_TRUE(scroll->isDragging());
    double y = scroll->contentOffset().y;
    EXPECT_GE(y, c.minY);
    EXPECT_LE(y, c.maxY);
    // Resting half a second before lifting leaves no speed, so once released the view only springs
    // back, if it moves at all.
    clock().advance(0.5);
    finger->touchUp();
    clock().advance(1.0);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.restY);
    EXPECT_FALSE(scroll->isScrollingByItself());
  }
}

TEST_F(ScrollViewTest, AFlingDeceleratesOnTheClockAndStopsAtTheEdge) {
  finger->drag({160, 300}, {160, 100}, 10, 0.1);  // 2000 points a second
  double atLift = events->offsetAtLift.y;
  // The finger moved 200 points before the lift.
  EXPECT_DOUBLE_EQ(atLift, 200);
  EXPECT_TRUE(scroll->isDecelerating());
  clock().advance(0.1);
  EXPECT_GT(scroll->contentOffset().y, atLift);
  clock().advance(2);
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 600);  // would go to 1200: held at the bottom
  // Drag begins, scrolls, ends with deceleration to come, decelerates with more scrolling, then
  // finishes.
  EXPECT_EQ(events->log, "BSDWSF");
}

TEST_F(ScrollViewTest, DelegateHearsDragsAndAnimationsInOrder) {
  finger->slowDrag({160, 300}, {160, 200});
  EXPECT_EQ(events->log, "BSE");

  events->log.clear();
  // Dragging down from offset 0 stretches past the top, so even a slow drag decelerates back after
  // the lift.
  finger->slowDrag({160, 100}, {160, 300});  // past the top: springs back
  EXPECT_EQ(events->log, "BSDW");
  clock().advance(1);
  EXPECT_EQ(events->log, "BSDWSF");

  events->log.clear();
  scroll->setContentOffset({0, 300}, true);
  // Animated, so the offset stays at 0 until the clock runs the animation.
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  clock().advance(0.3);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);
  // A scroll and then the end of the animation, with no drag letters.
  EXPECT_EQ(events->log, "SA");

  events->log.clear();
  scroll->setContentOffset({0, 50});
  // Without animation there is no A.
  EXPECT_EQ(events->log, "S");
}

TEST_F(ScrollViewTest, PagingSettlesOnAWholePage) {
  // Four pages of 320 points, so the last page starts at 960.
  scroll->setContentSize({320 * 4, 400});
  scroll->setPagingEnabled(true);
  struct Case {
    const char* name;
    double startX, fingerDx;
    bool flick;
    double page;
  };
  // A slow drag settles on the page more than half shown, while a flick goes one page in its
  // direction even when it is short, and never past the last page.
  const Case cases[] = {
      {"past half way", 0, -200, false, 1},
      {"short of half way", 0, -100, false, 0},
      {"a short flick", 0, -60, true, 1},
      {"a flick back", 640, 60, true, 1},
      {"no page past the last", 960, -250, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentOffset({c.startX, 0});
    if (c.flick)
      finger->drag({200, 200}, {200 + c.fingerDx, 200}, 5, 0.05);
    else
      finger->slowDrag({200, 200}, {200 + c.fingerDx, 200});
    clock().advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, c.page * 320);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  }
}

TEST_F(ScrollViewTest, ATapReachesAButtonInsideButADragScrollsAndCancelsIt) {
  auto button = makeView<Button>(Rect{60, 100, 200, 60});
  scroll->addSubview(button);
  int taps = 0, cancels = 0;
  button->addAction([&](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
  button->addAction([&](Control&, const Event*) { ++cancels; }, ControlEvent::TouchCancel);

  finger->tap(*button);
  EXPECT_EQ(taps, 1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);

  // The drag starts on the button but moves 100 points, so the scroll view takes the touch, the
  // button gets TouchCancel instead of a tap, and the offset follows the finger.
  finger->slowDrag({160, 130}, {160, 30});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(cancels, 1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, ContentThatFitsOnlyMovesWithAlwaysBounce) {
  scroll->setContentSize({320, 300});
  // 300 points of content fit in the 400-point view, so no drag begins and nothing is logged.
  finger->slowDrag({160, 300}, {160, 100});
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
  EXPECT_EQ(events->log, "");

  scroll->setAlwaysBounceVertical(true);
  finger->touchDown({160, 300});
  clock().advance(0.05);
  finger->touchMove({160, 200});
  // With alwaysBounceVertical the same content stretches under the finger and springs back.
  EXPECT_GT(scroll->contentOffset().y, 0);  // stretched past the bottom
  finger->touchUp();
  clock().advance(1);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeeded) {
  // The 50-point bottom inset makes the largest offset 1000 + 50 - 400 = 650.
  scroll->setContentInset({0, 0, 50, 0});
  struct Case {
    Rect rect;
    double startY, expectY;
  };
  // A rect from 500 to 550 needs its bottom 400 points down the view, so the offset is 150; the
  // rect ending at 1050 would need 650, exactly the largest offset.
  const Case cases[] = {
      {{0, 100, 10, 50}, 0, 0},       // already seen
      {{0, 500, 10, 50}, 0, 150},     // below: its bottom at the view's bottom
      {{0, 20, 10, 50}, 300, 20},     // above: its top at the view's top
      {{0, 1020, 10, 30}, 0, 650},    // in the bottom inset: as far as the range goes
      {{0, 100, 10, 900}, 300, 100},  // taller than the view: its start
  };
  for (const auto& c : cases) {
    scroll->setContentOffset({0, c.startY});
    scroll->scrollRectToVisible(c.rect, false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.expectY) << c.rect.y();
  }
}
