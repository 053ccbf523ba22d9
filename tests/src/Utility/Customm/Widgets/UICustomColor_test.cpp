#include "src/Utility/Customm/Widgets/UICustomColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct HexCase {
  const char* text;
  float alpha;
  double red, green, blue, expectAlpha;
};

TEST(HexStringToColor, ReadsSixDigitsAfterPrefixesAndGivesBlackOtherwise) {
  const HexCase cases[] = {
      {"2d6cb1", 1.0f, 0x2d, 0x6c, 0xb1, 1.0},
      {"#627aa3", 0.5f, 0x62, 0x7a, 0xa3, 0.5},
      {" 0x00ff00 \n", 1.0f, 0, 255, 0, 1.0},      // trimmed, upper-cased, "0X" dropped
      {"0X#123456", 1.0f, 0x12, 0x34, 0x56, 1.0},  // both prefixes go
      {"123456", 0.3f, 0x12, 0x34, 0x56, 0.3},
      {"#123456", 0.3f, 0x12, 0x34, 0x56, 0.3},
      {"#FFF", 0.5f, 0, 0, 0, 1.0},      // too short: opaque black, alpha unused
      {"#1234567", 0.5f, 0, 0, 0, 1.0},  // seven remain
      {"0x12345", 0.5f, 0, 0, 0, 1.0},   // five remain after the prefix
      {"", 0.5f, 0, 0, 0, 1.0},
      {"#G12345", 1.0f, 0, 0x23, 0x45, 1.0},  // a pair that is no number reads as 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = UICustomColor::hexStringToColor(c.text, c.alpha);
    EXPECT_NEAR(color.r * 255, c.red, 1e-3);
    EXPECT_NEAR(color.g * 255, c.green, 1e-3);
    EXPECT_NEAR(color.b * 255, c.blue, 1e-3);
    EXPECT_NEAR(color.a, c.expectAlpha, 1e-6);
  }
}

}  // namespace
