/*
 * Tests how controls turn touches from a simulated finger into actions, highlight state, target
 * calls and per-state looks. The fixture's button() puts an 80 × 40 button at (100, 100) in the
 * window and hooks four touch events so that each appends one letter to events, which lets a test
 * read a whole sequence as a string such as "DI". The switch, segmented control and page control
 * are checked to report ValueChanged for finger input but not for values set in code. The activity
 * indicator and progress view are checked for hiding when stopped and for clamping.
 */
#include <gtest/gtest.h>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;

namespace {
class ControlTest : public hesha::test::UiTest {
 protected:
  std::shared_ptr<Button> button() {
    auto b = makeView<Button>({100, 100, 80, 40});
    window->addSubview(b);
    b->addAction([this](Control&, const Event*) { events += "D"; }, ControlEvent::TouchDown);
    b->addAction([this](Control&, const Event*) { events += "I"; }, ControlEvent::TouchUpInside);
    b->addAction([this](Control&, const Event*) { events += "O"; }, ControlEvent::TouchUpOutside);
    b->addAction([this](Control&, const Event*) { events += "C"; }, ControlEvent::TouchCancel);
    return b;
  }
  std::string events;
};
}  // namespace

TEST_F(ControlTest, TouchUpInsideOnlyWhenTheFingerLiftsNearTheControl) {
  auto b = button();
  finger->tap(*b);
  EXPECT_EQ(events, "DI");
  events.clear();
  // Within 70 points of the bounds a finger still counts as inside.
  finger->drag({140, 120}, {240, 120});
  // The button spans x 100 to 180, so a lift at x 240 is 60 points past its right edge and still
  // counts as inside.
  EXPECT_EQ(events, "DI");
  events.clear();
  // The bottom edge is at y 140, so y 300 is 160 points away, beyond the margin: the lift counts
  // as outside and the highlight is dropped.
  finger->drag({140, 120}, {140, 300});
  EXPECT_EQ(events, "DO");
  EXPECT_FALSE(b->isHighlighted());
}

TEST_F(ControlTest, HighlightedWhileTheFingerIsDownInside) {
  auto b = button();
  finger->touchDown({140, 120});
  EXPECT_TRUE(b->isHighlighted());
  // The highlight follows whether the finger is inside, while the touch is still down.
  finger->touchMove({140, 400});
  EXPECT_FALSE(b->isHighlighted());
  // Coming back inside highlights the button again without a new touch down.
  finger->touchMove({140, 125});
  EXPECT_TRUE(b->isHighlighted());
  finger->touchUp();
  EXPECT_FALSE(b->isHighlighted());
}

TEST_F(ControlTest, DisabledControlPassesTouchesToWhatLiesBehind) {
  auto b = button();
  b->setEnabled(false);
  struct Behind : View {
    int touches = 0;
    void touchesBegan(const TouchSet&, const Event&) override { ++touches; }
  };
  // A full-window view put at index 0 lies behind the button, so a touch that the disabled button
  // lets through lands on it.
  auto behind = std::make_shared<Behind>();
  behind->setFrame({0, 0, 320, 568});
  window->insertSubview(behind, 0);
  finger->tap(*b);
  EXPECT_EQ(events, "");
  EXPECT_EQ(behind->touches, 1);
}

TEST_F(ControlTest, ExpiredTargetIsSkippedAndRemovedTargetIsNotCalled) {
  auto b = button();
  int alive = 0, gone = 0, removed = 0;
  auto target = std::make_shared<int>(0);
  auto other = std::make_shared<int>(0);
  b->addTarget(target, [&](Control&, const Event*) { ++alive; }, ControlEvent::TouchUpInside);
  {
    // shortLived is destroyed at the end of this block, so its target has expired by the time of
    // the tap and its action must be skipped.
    auto shortLived = std::make_shared<int>(0);
    b->addTarget(shortLived, [&](Control&, const Event*) { ++gone; }, ControlEvent::TouchUpInside);
  }
  b->addTarget(other, [&](Control&, const Event*) { ++removed; }, ControlEvent::TouchUpInside);
  // The target is removed by raw pointer while its shared_ptr is still alive, so the removal alone
  // must stop the call.
  b->removeTarget(other.get(), ControlEvent::TouchUpInside);
  finger->tap(*b);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(gone, 0);
  EXPECT_EQ(removed, 0);
}

TEST_F(ControlTest, ButtonShowsThePerStateValueOrFallsBackToNormal) {
  auto b = button();
  b->setTitle("normal");
  b->setTitle("pressed", ControlState::Highlighted);
  // The colour is set only for Selected and the highlighted title only for Highlighted, so the
  // other states fall back to Normal.
  b->setTitleColor(platform::base::Color::red(), ControlState::Selected);
  EXPECT_EQ(b->currentTitle(), "normal");
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), "pressed");
  b->setHighlighted(false);
  b->setSelected(true);
  EXPECT_EQ(b->currentTitle(), "normal");
  EXPECT_EQ(b->currentTitleColor(), platform::base::Color::red());
  b->setEnabled(false);
  EXPECT_EQ(b->currentTitle(), "normal");
  // The title label is expected to show the current title only after a layout pass.
  b->layoutIfNeeded();
  EXPECT_EQ(b->titleLabel()->text(), "normal");
}

TEST_F(ControlTest, ValueControlsChangeOnAFingerAndNotInCode) {
  auto sw = std::make_shared<Switch>();
  sw->setFrame({10, 10, 51, 31});
  auto seg = makeView<SegmentedControl>({10, 60, 200, 29}, std::vector<std::string>{"公交", "自驾"});
  seg->setSelectedSegmentIndex(0);
  auto dots = makeView<PageControl>({10, 100, 200, 37});
  dots->setNumberOfPages(3);
  int changes = 0;
  // All three controls go through one loop as Control pointers, so their ValueChanged actions
  // share one counter.
  for (Control* c : {static_cast<Control*>(sw.get()), static_cast<Control*>(seg.get()),
                     static_cast<Control*>(dots.get())}) {
    window->addSubview(c->sharedAs<View>());
    c->addAction([&](Control&, const Event*) { ++changes; }, ControlEvent::ValueChanged);
  }
  // Values set in code must leave changes at 0, even where the value already matched.
  sw->setOn(true);
  seg->setSelectedSegmentIndex(0);
  dots->setCurrentPage(0);
  EXPECT_EQ(changes, 0);
  // The switch was set on, so a tap turns it off and counts as one change.
  finger->tap(*sw);
  EXPECT_FALSE(sw->isOn());
  // The point is in the segmented control's own coordinates, at x 150 of 200 with two segments, so
  // it lands on segment 1; convert with nullptr gives window coordinates for the finger.
  finger->tap(seg->convert(platform::base::Point{150, 15}, nullptr));
  EXPECT_EQ(seg->selectedSegmentIndex(), 1);
  finger->tap(seg->convert(platform::base::Point{150, 15}, nullptr));  // the selected one again: no change
  // A tap at x 190 of the 200-point page control moves the page from 0 to 1.
  finger->tap(dots->convert(platform::base::Point{190, 18}, nullptr));
  EXPECT_EQ(dots->currentPage(), 1);
  // Three changes: the switch, the first segment tap and the page; the repeated tap on the
  // selected segment adds none.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(dots->indicators().size(), 3u);
}

TEST_F(ControlTest, IndicatorsHideWhenStoppedAndProgressStaysInRange) {
  ActivityIndicator spinner;
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  // Turning hidesWhenStopped off shows the stopped spinner straight away.
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());
  ProgressView bar;
  // Out-of-range values are clamped to the range 0 to 1.
  bar.setProgress(-0.5);
  EXPECT_EQ(bar.progress(), 0);
  bar.setProgress(1.7);
  EXPECT_EQ(bar.progress(), 1);
}
