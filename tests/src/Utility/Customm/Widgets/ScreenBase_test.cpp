// The screen base, the navigation bar items and the bar style.
#include <gtest/gtest.h>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/src/app/support/text_fit.h"

using namespace platform::ui;
using platform::base::Color;
using platform::base::Rect;
using platform::render::Image;

namespace {

// Every test starts in English, with pictures looked up in the shared resources directory.
class ScreenBaseTest : public hesha::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setLanguage("en");
    platform::render::setImageSearchPath(hesha::test::resourcesDir());
  }
  // The search path, the bars' default title attributes and the navigation factory are put back
  // here, because tests below change all three and the next test must not inherit them.
  void TearDown() override {
    platform::render::setImageSearchPath(hesha::test::resourcesDir());
    NavigationBar::setDefaultTitleTextAttributes({});
    setMainNavigationControllerFactory({});
    UiTest::TearDown();
  }
  // A bundle whose only picture is the back item's, of the given size in points.
  void useBackPicture(const hesha::test::TempDir& dir, double width, double height) {
    std::filesystem::create_directories(dir.path() / "images");
    // The file holds twice the point size and is named @2x with scale 2: a 58 by 24 point picture
    // becomes a 116 by 48 pixel file. With the search path on the temporary directory, it is the
    // only picture that can be found.
    Image::create(int(width * 2), int(height * 2), 2)->writePng(dir.path() / "images" / "customm_mainback@2x.png");
    platform::render::setImageSearchPath(dir.path());
  }
  // A bar item carries its button as its custom view. The cast gives null when that view is not a
  // Button, and the tests catch this with ASSERT_TRUE.
  static std::shared_ptr<Button> buttonOf(const std::shared_ptr<BarButtonItem>& item) {
    return std::dynamic_pointer_cast<Button>(item->customView());
  }
};

// The smallest screen built on the base: it names its class and calls initNav once its view loads.
struct Screen : BasicViewController {
  std::string className() const override { return "Screen"; }
  void viewDidLoad() override { initNav("Screen"); }
};

// The picture sizes the back item (w / 2 + 28 by h / 2 + 10) while the
// localised title fits; a longer title widens it until the title shows
// whole. The shipped picture keeps its size for "返回".
TEST_F(ScreenBaseTest, BackItemSizeFollowsItsPictureAndItsTitle) {
  struct Case {
    const char* language;
    double width, height;  // picture in points; 0 by 0: no picture
    Rect frame;            // the picture's size for the item
    bool exact;            // the title fits that frame: the frame is the item's
  };
  // These follow the rule above. A 58 by 24 picture gives 57 by 22 (29 + 28, 12 + 10), and 40 by
  // 30 gives 48 by 25. With no picture the rule gives 28 by 10. Only the Chinese title fits the
  // shipped-size frame exactly; the other cases only require the width to have grown.
  const Case cases[] = {{"zh-Hans", 58, 24, {0, 0, 57, 22}, true},
                        {"en", 58, 24, {0, 0, 57, 22}, false},
                        {"en", 40, 30, {0, 0, 48, 25}, false},
                        {"zh-Hans", 40, 30, {0, 0, 48, 25}, false},
                        {"en", 0, 0, {0, 0, 28, 10}, false}};
  for (const auto& c : cases) {
    // The trace names the language and the picture width, so a failure points to its case.
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.width));
    setLanguage(c.language);
    hesha::test::TempDir dir;
    // A zero width leaves the search path on the empty temporary directory, so no back picture is
    // found at all, not even the shipped one.
    if (c.width > 0)
      useBackPicture(dir, c.width, c.height);
    else
      platform::render::setImageSearchPath(dir.path());
    auto button = buttonOf(CustomView::backBarButtonWithTarget({}, [] {}));
    ASSERT_TRUE(button);
    // For an exact case the whole frame must match. Otherwise the origin and height must match
    // while the width exceeds the picture's.
    if (c.exact) {
      EXPECT_EQ(button->frame(), c.frame);
    } else {
      EXPECT_EQ(button->frame().origin, c.frame.origin);
      EXPECT_GT(button->frame().size.width, c.frame.size.width);
      EXPECT_EQ(button->frame().size.height, c.frame.size.height);
    }
    EXPECT_EQ(button->title(ControlState::Normal), localized("Back"));
    EXPECT_EQ(button->titleEdgeInsets().left, 21);
    EXPECT_EQ(button->titleLabel()->font(), platform::render::Font::named("Helvetica", 17));
    EXPECT_EQ(button->backgroundImage(ControlState::Normal) != nullptr, c.width > 0);
    // With a picture, the title's whole width in the item (the shipped
    // picture's item is a little lower than the title's line).
    if (c.width == 0) continue;
    // Layout is forced so the title label has its final frame before it is measured.
    button->layoutIfNeeded();
    const auto& title = *button->titleLabel();
    const auto needs = platform::render::measureText(title.text(), title.font());
    // The half point of slack absorbs rounding between the label's width and the measured text.
    EXPECT_GE(title.frame().size.width + 0.5, needs.width) << "the title is shortened";
    EXPECT_TRUE(hesha::test::liesWithin(title, *button));
    // The one-line check runs only when the button is at least as tall as the text.
    if (button->frame().size.height >= needs.height) {
      EXPECT_TRUE(hesha::test::showsWholeOnOneLine(title));
    }
  }
  // The loop leaves the last case's language in place, so English is set again here.
  setLanguage("en");
}

TEST_F(ScreenBaseTest, SideItemsDropMissingTitlesAndTakeTheirSizeFromTheIcon) {
  auto icon = Image::create(60, 40, 1);  // 60 by 40 points
  struct Case {
    std::optional<std::string> title;
    bool withIcon;
    std::optional<std::string> shown;
    Rect left;
  };
  // The titles "(null)", "<null>" and the empty one are dropped like a missing title. With no icon
  // the item is 70 by 32 at y 10. With the 60 by 40 icon it is 30 by 20, half the icon, and a
  // given title is still shown.
  const Case cases[] = {
      {"(null)", false, std::nullopt, {0, 10, 70, 32}}, {"<null>", false, std::nullopt, {0, 10, 70, 32}},
      {"", false, std::nullopt, {0, 10, 70, 32}},       {std::nullopt, true, std::nullopt, {0, 10, 30, 20}},
      {"编辑", true, "编辑", {0, 10, 30, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.value_or("none"));
    auto left = buttonOf(CustomView::leftBarButton({}, c.title, c.withIcon ? icon : nullptr, [] {}));
    auto right =
        buttonOf(CustomView::rightBarButton({}, c.title, Color::rgba(255, 0, 0), c.withIcon ? icon : nullptr, [] {}));
    EXPECT_EQ(left->frame(), c.left);
    // The right item sits at x 200 with the same y and size as the left one.
    EXPECT_EQ(right->frame(), (Rect{200, c.left.origin.y, c.left.size.width, c.left.size.height}));
    EXPECT_EQ(left->title(ControlState::Normal), c.shown);
    EXPECT_EQ(right->title(ControlState::Normal), c.shown);
    EXPECT_EQ(right->titleColor(ControlState::Normal), Color::rgba(255, 0, 0));
    EXPECT_EQ(left->backgroundImage(ControlState::Normal) != nullptr, c.withIcon);
  }
}

TEST_F(ScreenBaseTest, ItemsSendTheirActionOnlyWhileTheTargetLives) {
  int taps = 0;
  auto target = std::make_shared<int>(0);
  // The target is only a shared int. Once its one strong reference is reset below, the second tap
  // must no longer reach the action.
  auto button = buttonOf(CustomView::rightBarButton(target, "Go", Color::black(), nullptr, [&] { ++taps; }));
  window->addSubview(button);
  finger->tap(*button);
  EXPECT_EQ(taps, 1);
  target.reset();
  finger->tap(*button);
  EXPECT_EQ(taps, 1);
}

TEST_F(ScreenBaseTest, ScreenLaysOutBelowTheBarKeepsTheStatusBarAndNeverRotates) {
  // The status bar is hidden first, so the check below shows that installing the screen brings it
  // back.
  Application::shared().setStatusBarHidden(true);
  auto root = std::make_shared<Screen>();
  auto nav = makeMainNavigationController(root);
  window->setRootViewController(nav);
  EXPECT_EQ(root->edgesForExtendedLayout(), RectEdge::None);
  EXPECT_FALSE(root->automaticallyAdjustsScrollViewInsets());
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
  EXPECT_EQ(root->supportedInterfaceOrientations(), 26u);
  EXPECT_FALSE(root->shouldAutorotate());
  // Each of the orientations 1 to 4 is refused.
  for (int orientation = 1; orientation <= 4; ++orientation)
    EXPECT_FALSE(root->shouldAutorotateToInterfaceOrientation(orientation));
  // The view starts below the status bar and the navigation bar.
  window->layoutIfNeeded();
  // Both the window and the navigation view are laid out before the screen's view position is
  // read.
  nav->view()->layoutIfNeeded();
  EXPECT_EQ(root->view()->convert(platform::base::Point{0, 0}, nullptr).y, 64);

  // Older systems keep the toolkit's own layout.
  Application::shared().setSystemVersion("6.1");
  // A new screen is made after the version change, and the settings are checked on it.
  auto old = std::make_shared<Screen>();
  EXPECT_EQ(old->edgesForExtendedLayout(), RectEdge::All);
  EXPECT_TRUE(old->automaticallyAdjustsScrollViewInsets());
}

TEST_F(ScreenBaseTest, BackItemPopsTheScreenAnimated) {
  auto root = std::make_shared<Screen>();
  auto nav = makeMainNavigationController(root);
  window->setRootViewController(nav);
  auto top = std::make_shared<Screen>();
  // The push is not animated, so the top screen and its back item exist at once.
  nav->pushViewController(top, false);
  // Layout gives the back button a frame, so the tap can land on it.
  nav->view()->layoutIfNeeded();
  auto back = buttonOf(top->navigationItem().leftBarButtonItem());
  ASSERT_TRUE(back);
  ASSERT_TRUE(finger->tap(*back));
  EXPECT_TRUE(nav->isInTransition());
  // Advancing the test clock by the transition's duration completes the animated pop.
  clock().advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ScreenBaseTest, TitleStyleAppliesToEveryBarUntilTheNextCall) {
  auto first = makeMainNavigationController(std::make_shared<Screen>());
  // Passing false gives every bar's title a blue Helvetica 18 style with a white 80% shadow. The
  // style also reaches a bar created afterwards, but the background picture goes only on the bar
  // passed in.
  UICustomNavImage::changeNavigationImg(first, UICustomNavImage::barImage(), false);
  auto later = makeMainNavigationController(std::make_shared<Screen>());
  for (auto& nav : {first, later}) {
    auto attributes = nav->navigationBar()->effectiveTitleTextAttributes();
    EXPECT_EQ(attributes.color, (Color{0, 108.0 / 255, 227.0 / 255, 1}));
    EXPECT_EQ(attributes.font, platform::render::Font::named("Helvetica", 18));
    EXPECT_EQ(attributes.shadowColor, (Color{1, 1, 1, 0.8}));
  }
  EXPECT_TRUE(first->navigationBar()->backgroundImage());
  EXPECT_FALSE(later->navigationBar()->backgroundImage());
  // A later call with true on another bar turns the first bar's title white as well, so one title
  // style is shared by all bars.
  UICustomNavImage::changeNavigationImg(later, UICustomNavImage::barImage(), true);
  EXPECT_EQ(first->navigationBar()->effectiveTitleTextAttributes().color, Color::white());
}

TEST_F(ScreenBaseTest, PageWrapperUsesTheInstalledNavigationFactory) {
  struct DragBack : NavigationController {
    using NavigationController::NavigationController;
    std::string className() const override { return "DragBack"; }
  };
  auto page = std::make_shared<Screen>();
  // With no factory installed, the wrapper is a plain NavigationController holding the page, with
  // the bar picture and white titles.
  auto plain = UICustomNavImage::addNavgationWithPushPage(page);
  EXPECT_EQ(plain->className(), "NavigationController");
  EXPECT_EQ(plain->topViewController(), page);
  EXPECT_TRUE(plain->navigationBar()->backgroundImage());
  EXPECT_EQ(plain->navigationBar()->effectiveTitleTextAttributes().color, Color::white());

  // Once a factory is installed, the wrapper is whatever it makes; TearDown removes it again.
  setMainNavigationControllerFactory([](auto root) { return std::make_shared<DragBack>(root); });
  auto wrapped = UICustomNavImage::addNavgationWithPushPage(std::make_shared<Screen>());
  EXPECT_EQ(wrapped->className(), "DragBack");
}

TEST_F(ScreenBaseTest, RegistryMakesScreensByNameWithOrWithoutAnInterfaceFile) {
  struct Named : BasicViewController {
    using BasicViewController::BasicViewController;
  };
  auto& registry = ScreenRegistry::shared();
  // The registry is shared by all tests, so the name is removed at the end.
  registry.add<Named>("Named");
  // An unknown name gives null, and creating without a file leaves the interface file empty.
  EXPECT_EQ(registry.create("Nobody"), nullptr);
  auto plain = registry.create("Named");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->interfaceFile(), "");
  EXPECT_EQ(registry.create("Named", "NamedFile")->interfaceFile(), "NamedFile");
  registry.remove("Named");
  EXPECT_FALSE(registry.contains("Named"));
}

TEST_F(ScreenBaseTest, SlidesAndBlinking) {
  auto panel = makeView<View>({0, 300, 320, 200});
  window->addSubview(panel);
  // The panel starts faint: sliding up makes it fully opaque and adds one animation under
  // "DDLocateView", which is gone after half a second. Sliding down reuses the same key.
  panel->setAlpha(0.2);
  UICustomPush::pushPageUp(panel);
  EXPECT_EQ(panel->alpha(), 1);
  EXPECT_EQ(panel->animationKeys(), std::vector<std::string>{"DDLocateView"});
  clock().advance(0.5);
  EXPECT_TRUE(panel->animationKeys().empty());
  UICustomPush::pushPageDown(panel);
  EXPECT_EQ(panel->animationKeys(), std::vector<std::string>{"DDLocateView"});
  // Anything but a view, and nothing, are left alone.
  UICustomPush::pushPageUp(std::make_shared<NavigationItem>());
  UICustomPush::pushPageDown(nullptr);

  auto dot = makeView<View>({0, 0, 10, 10});
  window->addSubview(dot);
  // With half a second per step, the opacity reaches 0 at 0.5 s and 1 at 1 s. The animation is
  // still attached after another minute.
  dot->addAnimation("blink", UICustomPush::opacityForever_Animation(0.5f));
  clock().advance(0.5);
  EXPECT_NEAR(dot->presentation().alpha, 0, 1e-6);
  clock().advance(0.5);
  EXPECT_NEAR(dot->presentation().alpha, 1, 1e-6);
  clock().advance(60);
  EXPECT_EQ(dot->animationKeys(), std::vector<std::string>{"blink"});
}

}  // namespace
