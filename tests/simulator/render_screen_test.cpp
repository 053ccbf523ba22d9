// The screen renderer draws registered screens inside their navigation bar
// and interface files with whatever outlets and actions they name.
#include <fstream>

#include "platform/render/image.h"
#include "platform/store/sandbox.h"
#include "platform/ui/bundle.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "simulator/screen_renderer.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "tests/support/test_env.h"

namespace {

using platform::base::Color;

// Counts a pixel as red only when it is mostly opaque, its red is above 0.8 and its green and blue
// stay below 0.2, which matches the red fills both tests set.
bool isRed(const Color& c) { return c.a > 0.5 && c.r > 0.8 && c.g < 0.2 && c.b < 0.2; }

// Shows only a title and a red block 100 points tall, from y 100 to 200, so one pixel and one band
// in the bar are enough to tell whether it was drawn in place.
class RedScreen : public platform::ui::ViewController {
 public:
  void viewDidLoad() override {
    setTitle("禾沙");
    auto block = std::make_shared<platform::ui::View>();
    block->setFrame({0, 100, 320, 100});
    block->setBackgroundColor(Color::red());
    view()->addSubview(block);
  }
};

class RenderScreenTest : public hesha::test::MainLoopTest {
 protected:
  // Undoes the shared state the tests change: it unregisters RedScreen and restores the resources
  // path that the second test points at its temporary folder, so later tests do not find either.
  void TearDown() override {
    ScreenRegistry::shared().remove("RedScreen");
    platform::ui::setResourcesPath(hesha::test::resourcesDir());
    MainLoopTest::TearDown();
  }
};

TEST_F(RenderScreenTest, RegisteredScreenIsDrawnUnderItsNavigationBarAtPhoneSize) {
  ScreenRegistry::shared().add<RedScreen>("RedScreen");
  auto result = simulator::renderScreen("RedScreen");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.source, "screen");
  EXPECT_EQ(result.image->pixelWidth(), 640);
  EXPECT_EQ(result.image->pixelHeight(), 1136);
  // Pictures are twice the point size (640 by 1136 for 320 by 568), so pixel (320, 300) is point
  // (160, 150), the middle of the red block.
  EXPECT_TRUE(isRed(result.image->pixel(320, 2 * 150)));
  // The title in the bar: dark text around the bar's middle.
  bool title = false;
  // Looks for one dark pixel in the band 20 to 64 points down and 130 to 190 across; both loops
  // stop at the first one found.
  for (int y = 2 * 20; y < 2 * 64 && !title; ++y)
    for (int x = 2 * 130; x < 2 * 190 && !title; ++x) {
      auto p = result.image->pixel(x, y);
      title = p.a > 0.5 && p.r < 0.4 && p.g < 0.4 && p.b < 0.4;
    }
  EXPECT_TRUE(title);
}

TEST_F(RenderScreenTest, InterfaceFileLoadsWithStandInsForItsOutletsAndActions) {
  hesha::test::TempDir resources;
  std::filesystem::create_directories(resources.path() / "ui");
  // One red button at 10,10, 100 by 40, naming an outlet and an action that no class supplies; the
  // screen must still render.
  std::ofstream(resources.path() / "ui" / "Sample.json") << R"({"root": {"class": "View", "frame": [0, 0, 320, 568],
      "subviews": [{"class": "Button", "frame": [10, 10, 100, 40], "outlet": "okButton",
                    "properties": {"backgroundColor": "red"},
                    "actions": [{"event": "touchUpInside", "action": "ok"}]}]}})";
  platform::ui::setResourcesPath(resources.path());

  auto result = simulator::renderScreen("Sample");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.source, "interface file");
  // Point (50, 30) lies inside the button; point (200, 30) lies right of it, so it must not be
  // red.
  EXPECT_TRUE(isRed(result.image->pixel(2 * 50, 2 * 30)));
  EXPECT_FALSE(isRed(result.image->pixel(2 * 200, 2 * 30)));

  // An unknown name fails, and its error names what was asked for.
  auto missing = simulator::renderScreen("Nowhere");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("Nowhere"), std::string::npos);
}

}  // namespace
