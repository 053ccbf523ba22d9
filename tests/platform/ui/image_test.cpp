// Resizable pictures: drawn by an image view into bounds of any size, the
// caps keep their size and only the middle stretches.
#include "platform/render/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;
using platform::base::Color;

namespace {

// 10 × 10 points: a red edge two points wide on the left, a blue one on the
// right, a green one along the top between them, white inside.
std::shared_ptr<platform::render::Image> edgedPicture() {
  auto image = platform::render::Image::create(10, 10, 1.0);
  platform::render::Canvas canvas(image);
  canvas.fillRect({0, 0, 10, 10}, Color::white());
  canvas.fillRect({0, 0, 2, 10}, Color::red());
  canvas.fillRect({8, 0, 2, 10}, Color::blue());
  canvas.fillRect({2, 0, 6, 2}, Color::green());
  return image;
}

bool sameColour(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05;
}

class ResizableImageTest : public hesha::test::UiTest {};

}  // namespace

TEST_F(ResizableImageTest, AnImageViewStretchesOnlyTheMiddleAndKeepsTheCaps) {
  struct Probe {
    int x, y;
    Color colour;
  };
  struct Case {
    double width, height;
    std::vector<Probe> probes;
  };
  const Color red = Color::red(), blue = Color::blue(), green = Color::green(), white = Color::white();
  const std::vector<Case> cases = {
      {200, 10, {{1, 5, red}, {20, 5, white}, {179, 5, white}, {198, 5, blue}}},
      {10, 200, {{5, 1, green}, {5, 20, white}, {5, 179, white}, {1, 100, red}, {8, 100, blue}}},
      {200, 200, {{1, 1, red}, {198, 1, blue}, {100, 1, green}, {100, 20, white}, {20, 100, white}, {179, 100, white}}},
      // Smaller than its two caps: they share the width.
      {3, 3, {{0, 1, red}, {2, 1, blue}}},
  };
  auto picture = std::make_shared<ResizableImage>(edgedPicture(), platform::base::EdgeInsets{2, 2, 2, 2});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.width)) + " x " + std::to_string(int(c.height)));
    auto view = std::make_shared<ImageView>();
    view->setFrame({0, 0, c.width, c.height});
    view->setResizableImage(picture);
    EXPECT_EQ(view->image(), picture->image());
    const auto drawn = snapshot(*view, 1);
    for (const auto& p : c.probes) {
      const Color got = drawn->pixel(p.x, p.y);
      EXPECT_TRUE(sameColour(got, p.colour))
          << "at " << p.x << ", " << p.y << ": " << got.r << " " << got.g << " " << got.b;
    }
  }
}

TEST_F(ResizableImageTest, TheOlderFormStretchesOnePointBeyondItsLeftAndTopCaps) {
  auto picture = ResizableImage::stretchable(platform::render::Image::create(40, 31, 1.0), 30, 15);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->capInsets(), (platform::base::EdgeInsets{15, 30, 15, 9}));
  EXPECT_FALSE(ResizableImage::stretchable(nullptr, 30, 15));
}
