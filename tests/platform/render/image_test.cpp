#include "platform/render/image.h"

#include <gtest/gtest.h>

namespace platform::render {
namespace {
TEST(Image, CreateIsTransparent) {
  auto image = Image::create(4, 2, 2.0);
  EXPECT_EQ(image->size().width, 2);
  EXPECT_TRUE(image->pixel(0, 0).isClear());
}
}  // namespace
}  // namespace platform::render
