/*
 * Tests a three-pane deck in which a centre screen slides aside to show a left or right screen,
 * driven by toggle calls, taps and pans. Each test goes through the fixture's deck and reads three
 * records: the appearance calls each screen received, the open and close calls the deck made to
 * its delegate, and the centre view's x position. Animated changes are finished by advancing the
 * test clock 0.3 seconds, and unanimated ones take effect at once. The expectations take the
 * window as 320 points wide.
 */
#include "platform/ui/side_menu_deck.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/view.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;

namespace {

// Records each appearance callback in call order as a string, so a test can compare the whole
// sequence at once.
class LoggingScreen : public ViewController {
 public:
  std::string log;
  void viewWillAppear(bool) override { log += "willAppear;"; }
  void viewDidAppear(bool) override { log += "didAppear;"; }
  void viewWillDisappear(bool) override { log += "willDisappear;"; }
  void viewDidDisappear(bool) override { log += "didDisappear;"; }
};

// Records the deck's delegate calls with the side named, so interleaved calls for both sides show
// up in one string.
class DeckLog : public SideMenuDeckDelegate {
 public:
  std::string log;
  static const char* name(DeckSide s) { return s == DeckSide::Left ? "left" : "right"; }
  void deckWillOpenSide(SideMenuDeck&, DeckSide s) override { log += std::string("willOpen ") + name(s) + ";"; }
  void deckDidOpenSide(SideMenuDeck&, DeckSide s) override { log += std::string("didOpen ") + name(s) + ";"; }
  void deckWillCloseSide(SideMenuDeck&, DeckSide s) override { log += std::string("willClose ") + name(s) + ";"; }
  void deckDidCloseSide(SideMenuDeck&, DeckSide s) override { log += std::string("didClose ") + name(s) + ";"; }
};

// The app's touch rule: no deck drags from views tagged 99.
class RefuseTagged : public GestureRecognizerDelegate {
 public:
  bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
    return !(touch.view() && touch.view()->tag() == 99);
  }
};

class SideMenuDeckTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Every fixture screen is a logging screen, so any of the three can be checked for appearance
    // calls.
    center = std::make_shared<LoggingScreen>();
    left = std::make_shared<LoggingScreen>();
    right = std::make_shared<LoggingScreen>();
    deck = std::make_shared<SideMenuDeck>(center, left, right);
    // A 60-point left ledge means an open left side leaves the centre at x 320 − 60 = 260.
    deck->setLeftLedge(60);
    events = std::make_shared<DeckLog>();
    deck->setDelegate(events);
    // Making the deck the window's root puts the centre on screen before any test runs.
    window->setRootViewController(deck);
    button = makeView<Button>(Rect{100, 200, 120, 44});
    // The tap counter lets tests tell a tap that reached the button from one the deck took for
    // itself.
    button->addAction([this](Control&, const Event*) { ++taps; }, ControlEvent::TouchUpInside);
    center->view()->addSubview(button);
    // Clearing here drops the calls made while the deck went on screen, so each test starts from
    // an empty record.
    center->log.clear();
  }
  // Reads the centre's frame through the deck, so the value reflects wherever the slide has placed
  // it.
  double centerX() const { return deck->centerView()->frame().x(); }

  std::shared_ptr<LoggingScreen> center, left, right;
  std::shared_ptr<SideMenuDeck> deck;
  std::shared_ptr<DeckLog> events;
  std::shared_ptr<Button> button;
  int taps = 0;
};

}  // namespace

TEST_F(SideMenuDeckTest, TogglingSlidesTheCentreAsideOnTheClock) {
  EXPECT_TRUE(deck->isSideClosed(DeckSide::Left));
  EXPECT_TRUE(deck->isSideClosed(DeckSide::Right));
  EXPECT_EQ(SideMenuDeck::deckOf(*center), deck);

  bool done = false;
  // Animated: the opening side gets willAppear at once, but didAppear and the completion wait for
  // the clock.
  deck->toggleLeftView(true, [&] { done = true; });
  EXPECT_FALSE(deck->isSideClosed(DeckSide::Left));
  EXPECT_EQ(left->log, "willAppear;");
  EXPECT_FALSE(done);
  clock().advance(0.3);
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(centerX(), 320 - 60);
  EXPECT_EQ(left->log, "willAppear;didAppear;");
  EXPECT_EQ(events->log, "willOpen left;didOpen left;");
  EXPECT_TRUE(left->view()->isDescendantOf(deck->view().get()));
  // Opening a side only moves the centre, so the centre's view gets neither disappear call.
  EXPECT_EQ(center->log, "");  // the centre stays on screen

  // The right side takes over directly.
  events->log.clear();
  // Only the left ledge is set, so this expectation assumes a 44-point ledge on the right, giving
  // −(320 − 44) = −276.
  deck->toggleRightView(false);
  EXPECT_TRUE(deck->isSideClosed(DeckSide::Left));
  EXPECT_TRUE(deck->isSideOpen(DeckSide::Right));
  EXPECT_DOUBLE_EQ(centerX(), -(320 - 44));
  // Both will calls come before both did calls: the switch is one step in which left closes and
  // right opens.
  EXPECT_EQ(events->log, "willClose left;willOpen right;didClose left;didOpen right;");
  // A closed side's view leaves the deck's hierarchy, not just the screen.
  EXPECT_FALSE(left->view()->isDescendantOf(deck->view().get()));

  deck->toggleRightView(true);
  clock().advance(0.3);
  EXPECT_FALSE(deck->isAnySideOpen());
  EXPECT_DOUBLE_EQ(centerX(), 0);
  EXPECT_EQ(right->log, "willAppear;didAppear;willDisappear;didDisappear;");
  EXPECT_FALSE(right->view()->isDescendantOf(deck->view().get()));
}

TEST_F(SideMenuDeckTest, ATapOnTheCentreClosesAnOpenSideAndReachesNothingElse) {
  // At x 0 and with the centre moved to 260, the button spans 260 to 380, so it lies under the 290
  // tap.
  button->setFrame({0, 200, 120, 44});
  deck->toggleLeftView(false);
  finger->tap({290, 222});  // on the ledge, over the button's left end
  // The tap closes the side, even though it lands on the button, and the button never fires.
  EXPECT_TRUE(deck->isSideClosed(DeckSide::Left));
  EXPECT_EQ(taps, 0);
  clock().advance(0.3);
  EXPECT_DOUBLE_EQ(centerX(), 0);
  // Once the centre is back at 0, the same button takes taps again.
  finger->tap(*button);
  EXPECT_EQ(taps, 1);
}

TEST_F(SideMenuDeckTest, APanSlidesTheCentreAndOpensOrClosesWhereItIsLet) {
  struct Case {
    const char* name;
    Point from, to;
    bool leftOpen, rightOpen;
  };
  // Half of the left opening is 260 / 2 = 130, so a 180-point drag opens and an 80-point drag does
  // not; a 200-point leftward drag passes 276 / 2 = 138 and opens the right side; a mostly
  // vertical drag opens nothing.
  const Case cases[] = {
      {"past half way right", {20, 400}, {200, 400}, true, false},
      {"a short way right", {20, 400}, {100, 400}, false, false},
      {"past half way left", {300, 400}, {100, 400}, false, true},
      {"up and down", {160, 400}, {170, 200}, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with both sides closed, so one case's result cannot carry into the next.
    deck->closeOpenView(false);
    finger->slowDrag(c.from, c.to);
    clock().advance(0.3);
    EXPECT_EQ(deck->isSideOpen(DeckSide::Left), c.leftOpen);
    EXPECT_EQ(deck->isSideOpen(DeckSide::Right), c.rightOpen);
  }

  // While the finger is down the centre follows it.
  deck->closeOpenView(false);
  finger->touchDown({20, 400});
  clock().advance(0.05);
  finger->touchMove({120, 400});
  // Mid-drag the centre has moved exactly as far as the finger, 120 − 20 = 100 points.
  EXPECT_DOUBLE_EQ(centerX(), 100);
  // The left view is already added while the drag is under way, before any side is open.
  EXPECT_TRUE(left->view()->isDescendantOf(deck->view().get()));
  // Lifting after 100 points, under the 130 mark, lets the centre settle closed before the next
  // part.
  finger->touchUp();
  clock().advance(0.3);

  // Open, a drag back the other way closes it.
  deck->openSide(DeckSide::Left, false);
  // A 190-point leftward drag starting on the ledge closes the open left side rather than opening
  // the right.
  finger->slowDrag({290, 300}, {100, 300});
  clock().advance(0.3);
  EXPECT_FALSE(deck->isAnySideOpen());
}

TEST_F(SideMenuDeckTest, ThePanDelegateMayRefuseDragsFromSomeViews) {
  auto rule = std::make_shared<RefuseTagged>();
  deck->setPanDelegate(rule);
  // The strip covers y 100 to 180, so a drag at y 140 starts on it and one at y 400 does not.
  auto strip = makeView<View>(Rect{0, 100, 320, 80});
  strip->setTag(99);
  center->view()->addSubview(strip);
  // The pan delegate refuses this touch because its view has tag 99, so the centre does not move
  // at all.
  finger->slowDrag({20, 140}, {250, 140});
  clock().advance(0.3);
  EXPECT_TRUE(deck->isSideClosed(DeckSide::Left));
  EXPECT_DOUBLE_EQ(centerX(), 0);
  finger->slowDrag({20, 400}, {250, 400});
  clock().advance(0.3);
  EXPECT_TRUE(deck->isSideOpen(DeckSide::Left));
}

TEST_F(SideMenuDeckTest, ThePanningModeNarrowsWhereADragMayStart) {
  // The bar covers y 20 to 64, so a drag at y 40 starts on it.
  center->view()->addSubview(makeView<NavigationBar>(Rect{0, 20, 320, 44}));
  struct Case {
    DeckPanningMode mode;
    double y;  // where the drag starts: 40 on the bar, 400 on the screen below it
    bool opens;
  };
  // FullView lets drags start anywhere, NavigationBar only on the bar, and None nowhere.
  const Case cases[] = {{DeckPanningMode::FullView, 400, true},
                        {DeckPanningMode::FullView, 40, true},
                        {DeckPanningMode::NavigationBar, 400, false},
                        {DeckPanningMode::NavigationBar, 40, true},
                        {DeckPanningMode::None, 40, false}};
  // FullView is the mode before any call sets one.
  EXPECT_EQ(deck->panningMode(), DeckPanningMode::FullView);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mode)) + " at y " + std::to_string(int(c.y)));
    deck->setPanningMode(c.mode);
    finger->slowDrag({20, c.y}, {250, c.y});
    clock().advance(0.3);
    EXPECT_EQ(deck->isSideOpen(DeckSide::Left), c.opens);
    // Closing after each case puts the deck back at rest, since the cases share one deck.
    deck->closeOpenView(false);
  }
}
