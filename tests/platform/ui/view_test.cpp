/*
 * View geometry, hit testing, touch delivery and hierarchy edits are checked here. TouchLog
 * records the phases it hears and passes them on unless built to handle them. LoggingScreen
 * records touches that reach a view controller, so a test can see how far an unhandled touch
 * climbs. Most tests build small detached trees; those that need touches or a layout pass attach
 * views to the fixture's window.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Point;
using platform::base::Rect;

namespace {

class ViewTest : public hesha::test::UiTest {};

// Records the touch phases a view hears, and whether it takes them.
class TouchLog : public View {
 public:
  // With handles false, each phase is also passed to View's handler, which hands it on to the next
  // responder.
  explicit TouchLog(bool handles) : handles_(handles) {}
  std::string log;
  void touchesBegan(const TouchSet& t, const Event& e) override {
    log += "B";
    if (!handles_) View::touchesBegan(t, e);
  }
  void touchesEnded(const TouchSet& t, const Event& e) override {
    log += "E";
    if (!handles_) View::touchesEnded(t, e);
  }

 private:
  bool handles_;
};

class LoggingScreen : public ViewController {
 public:
  std::string log;
  void touchesBegan(const TouchSet& t, const Event& e) override {
    log += "B";
    ViewController::touchesBegan(t, e);
  }
};

}  // namespace

TEST_F(ViewTest, HitTestSkipsHiddenFaintNonInteractiveAndOutsideViews) {
  struct Case {
    const char* name;
    std::function<void(View& child, View& parent)> setup;
    bool childHit;
    Point probe = {25, 25};
  };
  // The probe is in the parent's coordinates; by default (25, 25) lies inside the child's 10…50
  // frame. Alpha 0.01 itself still hits.
  const Case cases[] = {
      {"plain", [](View&, View&) {}, true},
      {"hidden", [](View& c, View&) { c.setHidden(true); }, false},
      {"alpha below 0.01", [](View& c, View&) { c.setAlpha(0.005); }, false},
      {"alpha 0.01", [](View& c, View&) { c.setAlpha(0.01); }, true},
      {"interaction off", [](View& c, View&) { c.setUserInteractionEnabled(false); }, false},
      {"parent interaction off", [](View&, View& p) { p.setUserInteractionEnabled(false); }, false},
      // The child pokes out of its parent: outside the parent's bounds it is not hit.
      {"outside parent", [](View& c, View&) { c.setFrame({90, 0, 40, 40}); }, false, {105, 25}},
      // Scrolled parent: the child moves up by the bounds origin.
      {"scrolled away", [](View&, View& p) { p.setBounds({0, 50, 100, 100}); }, false},
      // Doubled in size about its centre, the child covers the point.
      {"scaled up",
       [](View& c, View&) {
         // Scaled by 3 about its centre (35, 35), the 10-point child spans 20…50 and covers 25.
         c.setFrame({30, 30, 10, 10});
         c.setTransform(Transform::scale(3, 3));
       },
       true},
      {"translated away", [](View& c, View&) { c.setTransform(Transform::translation(0, 60)); }, false},
  };
  // Each case uses a new pair of views, so no setup carries over to the next.
  for (auto& c : cases) {
    auto parent = makeView<View>({0, 0, 100, 100});
    auto child = makeView<View>({10, 10, 40, 40});
    parent->addSubview(child);
    c.setup(*child, *parent);
    auto hit = parent->hitTest(c.probe);
    if (c.childHit) EXPECT_EQ(hit, child) << c.name;
    else EXPECT_NE(hit, child) << c.name;
  }
}

TEST_F(ViewTest, ConvertsThroughScrolledAndScaledAncestors) {
  auto a = makeView<View>({10, 20, 200, 200});
  auto b = makeView<View>({5, 5, 100, 100});
  window->addSubview(a);
  a->addSubview(b);
  a->setBounds({0, 30, 200, 200});  // scrolled down by 30
  // b's origin is (5, 5) in a. Take off a's bounds origin (0, 30) to get (5, −25), then add a's
  // frame origin (10, 20) to get (15, −5).
  EXPECT_EQ(b->convert(Point{0, 0}, nullptr), (Point{15, -5}));
  EXPECT_EQ(b->convertFrom(Point{15, -5}, nullptr), (Point{0, 0}));
  b->setTransform(Transform::scale(2, 2));  // about its centre (55, 55) in a
  EXPECT_EQ(b->convert(Point{50, 50}, a.get()), (Point{55, 55}));
  // (50, 50) is b's centre and stays at (55, 55). (0, 0) lies 50 from the centre, which is 100
  // after scaling, so 55 − 100 = −45.
  EXPECT_EQ(b->convert(Point{0, 0}, a.get()), (Point{-45, -45}));
  EXPECT_EQ(b->frame(), (Rect{-45, -45, 200, 200}));
}

TEST_F(ViewTest, UnhandledTouchesClimbTheResponderChainThroughTheScreen) {
  auto screen = std::make_shared<LoggingScreen>();
  window->setRootViewController(screen);
  auto outer = std::make_shared<TouchLog>(false);
  auto inner = std::make_shared<TouchLog>(false);
  outer->setFrame({0, 100, 200, 200});
  inner->setFrame({0, 0, 100, 100});
  screen->view()->addSubview(outer);
  outer->addSubview(inner);
  // (50, 150) falls in outer (y from 100) and then in inner. Neither handles it, so both phases
  // climb to outer; the screen overrides only began.
  finger->tap(Point{50, 150});
  EXPECT_EQ(inner->log, "BE");
  EXPECT_EQ(outer->log, "BE");
  EXPECT_EQ(screen->log, "B");
  EXPECT_EQ(inner->nextResponder(), outer);
  EXPECT_EQ(screen->view()->nextResponder(), screen);
  EXPECT_EQ(screen->nextResponder(), window);

  auto handler = std::make_shared<TouchLog>(true);
  handler->setFrame({0, 0, 50, 50});
  inner->addSubview(handler);
  // (10, 110) lands in handler, which keeps both phases, so inner's log gains nothing.
  finger->tap(Point{10, 110});
  EXPECT_EQ(handler->log, "BE");
  EXPECT_EQ(inner->log, "BE") << "a view that handles its touches keeps them";
}

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
  auto parent = makeView<View>({0, 0, 100, 100});
  auto fill = makeView<View>({10, 10, 80, 80});
  fill->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  auto pinnedRight = makeView<View>({80, 0, 20, 20});
  pinnedRight->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
  auto centred = makeView<View>({40, 40, 20, 20});
  centred->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
  auto fixed = makeView<View>({10, 10, 20, 20});
  for (auto& v : {fill, pinnedRight, centred, fixed}) parent->addSubview(v);
  // The parent grows by 100 wide and 50 high. fill takes all of it (80 + 100, 80 + 50).
  // pinnedRight's left margin takes the width (80 + 100). centred splits it between its two
  // margins (40 + 50). fixed keeps its frame.
  parent->setFrame({0, 0, 200, 150});
  EXPECT_EQ(fill->frame(), (Rect{10, 10, 180, 130}));
  EXPECT_EQ(pinnedRight->frame(), (Rect{180, 0, 20, 20}));
  EXPECT_EQ(centred->frame(), (Rect{90, 40, 20, 20}));
  EXPECT_EQ(fixed->frame(), (Rect{10, 10, 20, 20}));
}

TEST_F(ViewTest, LayoutRunsOnceOnTheNextLoopTurn) {
  struct Counting : View {
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
  };
  auto v = std::make_shared<Counting>();
  window->addSubview(v);
  v->setFrame({0, 0, 10, 10});
  v->setNeedsLayout();
  // Two requests before the next loop turn come to one layoutSubviews call.
  v->setNeedsLayout();
  EXPECT_EQ(v->layouts, 0);
  clock().advance(0);
  EXPECT_EQ(v->layouts, 1);
  // Layout already ran this turn with nothing pending, so no second call.
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, 1);
}

TEST_F(ViewTest, TagsAndHierarchyEdits) {
  auto root = makeView<View>({0, 0, 100, 100});
  auto a = makeView<View>({0, 0, 10, 10});
  auto b = makeView<View>({0, 0, 10, 10});
  auto c = makeView<View>({0, 0, 10, 10});
  b->setTag(7);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubviewBelow(c, a.get());
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
  root->bringSubviewToFront(c.get());
  root->sendSubviewToBack(b.get());
  // c was placed below a, then brought to the front, and b was sent to the back.
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
  EXPECT_EQ(root->viewWithTag(7), b);
  // Adding a view that has a superview takes it out of that one, so root is left with a and c.
  a->addSubview(b);  // moves it
  EXPECT_EQ(b->superview(), a);
  EXPECT_EQ(root->subviews().size(), 2u);
  root->addSubview(root);  // refused
  a->addSubview(root);     // a cycle: refused
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(b->isKindOf<View>());
  EXPECT_FALSE(b->isKindOf<Label>());
  EXPECT_EQ(std::make_shared<Label>()->className(), "Label");
}

TEST_F(ViewTest, QuarterTurnsSwapTheFrameAndTurnPointsAndHits) {
  // 200 × 60 bounds turned a quarter anticlockwise about the centre (100, 100).
  auto strip = makeView<View>({0, 70, 200, 60});
  window->addSubview(strip);
  strip->setTransform(Transform::rotation(-std::numbers::pi / 2));
  // −π/2 is stored as three quarter turns.
  EXPECT_EQ(strip->transform().turns, 3);
  // The 200×60 strip keeps its centre (100, 100), so it becomes 60 wide and 200 high: x 70…130, y
  // 0…200.
  EXPECT_EQ(strip->frame(), (Rect{70, 0, 60, 200}));
  // Its own x axis runs up the screen and its y axis to the right.
  EXPECT_EQ(strip->convert(Point{0, 0}, nullptr), (Point{70, 200}));
  EXPECT_EQ(strip->convert(Point{200, 60}, nullptr), (Point{130, 0}));
  EXPECT_EQ(strip->convertFrom(Point{130, 0}, nullptr), (Point{200, 60}));
  auto end = makeView<View>({180, 0, 20, 60});  // the strip's far end: the top of the screen
  strip->addSubview(end);
  // end spans the strip's x 180…200, which the turn puts at screen y 0…20.
  EXPECT_EQ(window->hitTest({100, 10}), end);
  EXPECT_EQ(window->hitTest({100, 150}), strip);
  EXPECT_NE(window->hitTest({20, 100}), strip) << "outside the turned strip";

  // A half turn keeps the size; setting the frame of a turned view sets its bounds across.
  strip->setTransform(Transform::rotation(std::numbers::pi));
  EXPECT_EQ(strip->frame(), (Rect{0, 70, 200, 60}));
  // A half turn sends the bounds origin to the opposite corner of the same frame.
  EXPECT_EQ(strip->convert(Point{0, 0}, nullptr), (Point{200, 130}));
  strip->setTransform(Transform::rotation(std::numbers::pi / 2));
  strip->setFrame({10, 20, 40, 300});
  // Under a quarter turn, the 40×300 frame is stored as 300×40 bounds.
  EXPECT_EQ(strip->bounds().size, (platform::base::Size{300, 40}));
  EXPECT_EQ(strip->frame(), (Rect{10, 20, 40, 300}));
}
