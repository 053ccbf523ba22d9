#include "platform/render/text_layout.h"

#include <gtest/gtest.h>

namespace platform::render {
namespace {
TEST(TextLayout, MeasuresChinese) {
  auto s = measureText("禾沙公交", Font::system(17));
  EXPECT_GT(s.width, 60);
  EXPECT_GT(s.height, 17);
}
}  // namespace
}  // namespace platform::render
