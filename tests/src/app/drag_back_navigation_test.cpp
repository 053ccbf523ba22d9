// The drag-back navigation controller driven by a finger: where the frame
// and the picture below are during a drag, when a release pops, which touches
// may start a drag, and which pops cancel the user server's requests.
#include "src/app/DragBackNavigationController.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/pan_gesture_recognizer.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/DragBackGuard.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Record;
using platform::ui::View;
using platform::ui::ViewController;

namespace {

// A screen that may be told what class it plays (the bus line search) and
// whose view holds a plain table-cell-like row for touches.
class PlainScreen : public ViewController {
 public:
  explicit PlainScreen(std::string name = "PlainScreen") : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  void loadView() override {
    auto v = std::make_shared<View>(Rect{0, 0, 320, 504});
    v->setBackgroundColor(Color::white());
    setView(v);
  }

 private:
  std::string name_;
};

// A view that reports a class name of our choosing (toolkit views the touch rules name).
class NamedView : public View {
 public:
  NamedView(std::string name, Rect frame) : View(frame), name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

class EditingScreen : public PlainScreen, public DragBackGuard {
 public:
  bool isChangeMessage() const override { return unsaved; }
  void isCharge() override { ++asked; }
  bool unsaved = true;
  int asked = 0;
};

class DragBackTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    platform::store::Sandbox::setRoot(sandbox.path());
    platform::ui::Application::shared().reset();
    auto config = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist").value_or(Record::object());
    config["HttpServerUserAddr"] = server.baseUrl() + "hesha/";
    ClassFactory::init(std::make_shared<LocalCfg>(config));
    shared()->setIsCancelNetwork(0);
    shared()->setM_pPushpage(nullptr);

    root = std::make_shared<PlainScreen>("RootScreen");
    nav = std::make_shared<DragBackNavigationController>(root);
    window = std::make_shared<platform::ui::Window>(Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    window->setRootViewController(nav);
    finger = std::make_unique<platform::ui::TouchDriver>(window);
  }
  void TearDown() override {
    finger.reset();
    window.reset();
    nav.reset();
    root.reset();
    shared()->setIsCancelNetwork(0);
    shared()->setM_pPushpage(nullptr);
    ClassFactory::resetInstance();
    platform::ui::Application::shared().reset();
    MainLoopTest::TearDown();
    platform::store::Sandbox::setRoot({});
  }
  static std::shared_ptr<ExamplesOfobjects> shared() { return ExamplesOfobjects::isCanCommit(); }

  std::shared_ptr<PlainScreen> pushScreen(std::string name = "PlainScreen") {
    auto screen = std::make_shared<PlainScreen>(std::move(name));
    nav->pushViewController(screen, false);
    return screen;
  }
  // A finger down at x, moved 15 points so the pan begins there (the drag
  // starts at x + 15), then on by dx; it stays down.
  void startDrag(double x, double y, double dx) {
    finger->touchDown({x, y});
    finger->touchMove({x + 15, y});
    finger->touchMove({x + 15 + dx, y});
  }
  double frameX() const { return nav->view()->frame().x(); }

  // A request to the user server that the fake server holds until released.
  struct Pending {
    bool called = false;
    int code = 0;
  };
  std::shared_ptr<Pending> sendHeldRequest() {
    server.on("/hesha/held.do", [] {
      hesha::test::FakeReply reply = hesha::test::FakeReply::json(R"({"success":1})");
      reply.hold = true;
      return reply;
    }());
    auto pending = std::make_shared<Pending>();
    Account::postRequestInfo(Record::object(), std::string("held.do"),
                             [pending](const Record&, const platform::net::Error& error) {
                               pending->called = true;
                               pending->code = error.code;
                             });
    return pending;
  }

  hesha::test::TempDir sandbox;
  hesha::test::FakeHttpServer server;
  std::shared_ptr<PlainScreen> root;
  std::shared_ptr<DragBackNavigationController> nav;
  std::shared_ptr<platform::ui::Window> window;
  std::unique_ptr<platform::ui::TouchDriver> finger;
};

TEST_F(DragBackTest, FrameFollowsTheFingerWithinTheSlideAndThePictureGrowsAndBrightens) {
  pushScreen();
  struct Case {
    double dx;
    double frameX, scale, shade;
  } cases[] = {
      {-40, 0, 0.95, 0.4},     // left of the start: the frame stays put
      {0, 0, 0.95, 0.4},       // the drag has just begun
      {160, 160, 0.975, 0.2},  // half way
      {320, 320, 1.0, 0.0},    // the full slide
      {450, 320, 1.0, 0.0},    // beyond it: held at the edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    startDrag(20, 300, c.dx);
    ASSERT_TRUE(nav->isMoving());
    EXPECT_DOUBLE_EQ(frameX(), c.frameX);
    EXPECT_NEAR(nav->lastScreenShotView()->transform().sx, c.scale, 1e-6);
    EXPECT_NEAR(nav->lastScreenShotView()->transform().sy, c.scale, 1e-6);
    EXPECT_NEAR(nav->blackMask()->alpha(), c.shade, 1e-6);
    // The picture of the screen below lies in the window right behind the frame.
    ASSERT_TRUE(nav->backgroundView()->superview() == window);
    EXPECT_FALSE(nav->backgroundView()->isHidden());
    finger->touchCancel();
    clock().advance(DragBackNavigationController::kSlideDuration);
    EXPECT_FALSE(nav->isMoving());
    EXPECT_DOUBLE_EQ(frameX(), 0);
    EXPECT_TRUE(nav->backgroundView()->isHidden());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
  }
}

TEST_F(DragBackTest, ReleaseBeyondFiftyPointsPopsOtherwiseTheScreenSlidesBack) {
  struct Case {
    double dx;
    bool pops;
  } cases[] = {{30, false}, {50, false}, {50.5, true}, {200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    auto top = pushScreen();
    startDrag(20, 300, c.dx);
    finger->touchUp();
    clock().advance(DragBackNavigationController::kSlideDuration / 2);
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "nothing pops before the slide ends";
    clock().advance(DragBackNavigationController::kSlideDuration / 2);
    EXPECT_EQ(nav->topViewController() == root, c.pops);
    EXPECT_DOUBLE_EQ(frameX(), 0);
    EXPECT_FALSE(nav->isMoving());
    EXPECT_TRUE(nav->backgroundView()->isHidden());
    if (!c.pops) nav->popViewControllerAnimated(false);
  }
}

TEST_F(DragBackTest, OnlyTheRootOnTheStackNeverDrags) {
  startDrag(20, 300, 200);
  EXPECT_FALSE(nav->isMoving());
  EXPECT_DOUBLE_EQ(frameX(), 0);
  finger->touchUp();
  clock().advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(nav->backgroundView(), nullptr);
}

TEST_F(DragBackTest, TouchRulesDecideWhichTouchesMayDrag) {
  // The finger lands on the inner view of a host 44 points high.
  using Make = std::function<std::shared_ptr<View>()>;
  auto named = [](const char* name) -> Make { return [name] { return std::make_shared<NamedView>(name, Rect{}); }; };
  Make cell = [] { return std::make_shared<platform::ui::TableViewCell>(); };
  Make cellContent = [] { return std::make_shared<platform::ui::TableViewCellContentView>(); };
  Make overlay = [] {
    auto hud = platform::ui::ProgressHUD::create(nullptr);
    hud->show(false);
    return hud;
  };
  struct Case {
    const char* name;
    const char* front;  // class of the page in front ("" none)
    Make host, touched;
    bool canDragBack;
    bool drags;
  } cases[] = {
      {"plain view", "", named("View"), named("View"), true, true},
      {"drags switched off", "", named("View"), named("View"), false, false},
      {"map tile view", "", named("View"), named("TapDetectingView"), true, false},
      {"progress overlay", "", named("View"), overlay, true, false},
      {"row of the bus line search", "BLineViewController", cell, cellContent, true, false},
      {"button in a row of the bus line search", "BLineViewController", cell, named("Button"), true, false},
      {"bus line search outside its rows", "BLineViewController", named("View"), named("View"), true, true},
      {"row of another screen", "PlainScreen", cell, cellContent, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto top = pushScreen(*c.front ? c.front : "PlainScreen");
    if (*c.front) shared()->setM_pPushpage(top);
    auto host = c.host();
    host->setFrame({0, 100, 320, 44});
    auto touched = c.touched();
    touched->setFrame({0, 0, 320, 44});
    host->addSubview(touched);
    top->view()->addSubview(host);
    nav->setCanDragBack(c.canDragBack);

    Point inRow = top->view()->convert(Point{10, 122}, nullptr);
    startDrag(inRow.x, inRow.y, 120);
    EXPECT_EQ(nav->isMoving(), c.drags);
    EXPECT_DOUBLE_EQ(frameX(), c.drags ? 120 : 0);
    finger->touchUp();
    clock().advance(1);
    EXPECT_EQ(nav->topViewController() == root, c.drags);

    nav->setCanDragBack(true);
    shared()->setM_pPushpage(nullptr);
    if (nav->topViewController() != root) nav->popViewControllerAnimated(false);
  }
}

TEST_F(DragBackTest, UnsavedChangesAskInsteadOfDragging) {
  auto editor = std::make_shared<EditingScreen>();
  nav->pushViewController(editor, false);
  shared()->setM_pPushpage(editor);

  startDrag(20, 300, 300);
  EXPECT_EQ(editor->asked, 1);
  EXPECT_FALSE(nav->isMoving());
  EXPECT_DOUBLE_EQ(frameX(), 0);
  finger->touchUp();
  clock().advance(1);
  EXPECT_EQ(nav->topViewController(), editor) << "far to the right, and still not popped";

  editor->unsaved = false;
  startDrag(20, 300, 100);
  finger->touchUp();
  clock().advance(1);
  EXPECT_EQ(editor->asked, 1);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(DragBackTest, EverySinglePopCancelsUserRequestsUnlessKeptOnce) {
  // A pop with the keep value 2 spares the requests and resets the value.
  pushScreen();
  auto kept = sendHeldRequest();
  ASSERT_TRUE(server.waitForHeld(1));
  shared()->setIsCancelNetwork(2);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(shared()->isCancelNetwork(), 0);
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return kept->called; }));
  EXPECT_EQ(kept->code, 0) << "the kept request got its reply";

  // The next pop (a drag this time) cancels again.
  pushScreen();
  auto cancelled = sendHeldRequest();
  ASSERT_TRUE(server.waitForHeld(1));
  startDrag(20, 300, 100);
  finger->touchUp();
  clock().advance(DragBackNavigationController::kSlideDuration);
  ASSERT_TRUE(waitFor([&] { return cancelled->called; }));
  EXPECT_EQ(cancelled->code, -999);
  server.releaseAll();

  // Popping to the root cancels nothing and keeps the value as it was.
  pushScreen();
  pushScreen();
  shared()->setIsCancelNetwork(2);
  auto running = sendHeldRequest();
  ASSERT_TRUE(server.waitForHeld(1));
  nav->popToRootViewControllerAnimated(false);
  EXPECT_EQ(shared()->isCancelNetwork(), 2);
  server.releaseAll();
  ASSERT_TRUE(waitFor([&] { return running->called; }));
  EXPECT_EQ(running->code, 0);
}

TEST_F(DragBackTest, ThePictureBehindIsTheScreenBelowAsItWasWhenCovered) {
  // A place at the first appearance (empty until needed), then a picture
  // before each push; a pop drops the newest.
  ASSERT_EQ(nav->screenShotsList().size(), 1u);
  EXPECT_EQ(nav->screenShotsList().front(), nullptr) << "no picture is drawn before a drag needs one";
  root->view()->setBackgroundColor(Color::red());
  pushScreen();
  ASSERT_EQ(nav->screenShotsList().size(), 2u);
  auto belowFirst = nav->screenShotsList().back();
  auto second = pushScreen();
  ASSERT_EQ(nav->screenShotsList().size(), 3u);
  nav->popViewControllerAnimated(false);
  EXPECT_EQ(nav->screenShotsList().back(), belowFirst);

  // After a pop to the root and a push, the picture is the root as it was then.
  nav->popToRootViewControllerAnimated(false);
  root->view()->setBackgroundColor(Color::blue());
  pushScreen();
  startDrag(20, 300, 0);
  auto picture = nav->lastScreenShotView()->image();
  ASSERT_TRUE(picture);
  Color middle = picture->pixel(picture->pixelWidth() / 2, picture->pixelHeight() / 2);
  EXPECT_NEAR(middle.b, 1.0, 0.01);
  EXPECT_NEAR(middle.r, 0.0, 0.01);
  finger->touchCancel();
  clock().advance(1);
}

TEST_F(DragBackTest, AScreenPutOnTheStackWithoutAPushStillDragsBackOverAPicture) {
  // No push took a picture: the first drag draws the one it needs.
  root->view()->setBackgroundColor(Color::red());
  auto top = std::make_shared<PlainScreen>();
  nav->setViewControllers({root, top}, false);
  startDrag(20, 300, 100);
  ASSERT_TRUE(nav->isMoving());
  auto picture = nav->lastScreenShotView()->image();
  ASSERT_TRUE(picture);
  EXPECT_GT(picture->pixelWidth(), 0);
  EXPECT_EQ(nav->screenShotsList().back(), picture) << "drawn once, kept for the next drag";
  finger->touchUp();
  clock().advance(DragBackNavigationController::kSlideDuration);
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_DOUBLE_EQ(frameX(), 0);
}

TEST_F(DragBackTest, PoppingSeveralScreensAtOnceDropsTheirPictures) {
  for (int i = 0; i < 4; ++i) pushScreen();
  ASSERT_EQ(nav->screenShotsList().size(), 5u);
  auto third = nav->viewControllers()[2];
  nav->popToViewController(third.get(), false);
  EXPECT_EQ(nav->screenShotsList().size(), 3u);
  nav->popToRootViewControllerAnimated(true);
  clock().advance(1);
  EXPECT_EQ(nav->screenShotsList().size(), 1u);
  // The next push and drag still show the root as it was when covered.
  root->view()->setBackgroundColor(Color::blue());
  pushScreen();
  startDrag(20, 300, 0);
  auto picture = nav->lastScreenShotView()->image();
  ASSERT_TRUE(picture);
  EXPECT_NEAR(picture->pixel(picture->pixelWidth() / 2, picture->pixelHeight() / 2).b, 1.0, 0.01);
  finger->touchCancel();
  clock().advance(1);
}

TEST_F(DragBackTest, EveryBarTitleIsWhiteHelveticaEighteen) {
  const auto& style = platform::ui::NavigationBar::defaultTitleTextAttributes();
  EXPECT_EQ(style.font.family, "Helvetica");
  EXPECT_EQ(style.font.size, 18);
  EXPECT_EQ(style.color, Color::white());
  ASSERT_TRUE(style.shadowColor.has_value());
  EXPECT_EQ(*style.shadowColor, Color::white(1.0, 0.8));
}

}  // namespace
