// ./hesha run without a display: hesha-sim tours the app headless and leaves
// a picture of every screen it reached. Each must be there and show something.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "tests/support/test_env.h"

namespace {

// Pixels (sampled on a grid) that differ from the most common colour's first sample.
double inkShare(const platform::render::Image& image) {
  auto first = image.pixel(image.pixelWidth() / 2, image.pixelHeight() - 2);
  int total = 0, differing = 0;
  for (int y = 0; y < image.pixelHeight(); y += 4)
    for (int x = 0; x < image.pixelWidth(); x += 4) {
      ++total;
      auto p = image.pixel(x, y);
      if (std::abs(p.r - first.r) + std::abs(p.g - first.g) + std::abs(p.b - first.b) > 0.05) ++differing;
    }
  return total ? double(differing) / total : 0;
}

TEST(HeadlessRun, WritesAPictureOfEveryScreenItReaches) {
  hesha::test::TempDir out, sandbox;
  std::string command = std::string("\"") + HESHA_SIM_PROGRAM + "\" --headless --out \"" + out.path().string() +
                        "\" --sandbox \"" + sandbox.path().string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::vector<std::string> shots = {"01-guide", "02-home",    "03-left-menu", "04-right-menu",
                                          "05-about", "06-qr-code", "07-login",     "08-logged-in"};
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot);
    auto image = platform::render::Image::loadFile(out.path() / (shot + ".png"));
    ASSERT_TRUE(image) << "missing";
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    // A blank or one-colour picture means nothing was drawn.
    EXPECT_GT(inkShare(*image), 0.02);
  }
}

}  // namespace
