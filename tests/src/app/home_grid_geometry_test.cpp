// The home grid's geometry on the 320-point phone: the header, the weather
// card's large tile, the blocks of small tiles, the pulled-up right half of
// the second band, the content height, and what gets no frame.
#include "src/app/HomeGridGeometry.h"

#include <gtest/gtest.h>

using platform::base::Rect;
using platform::base::Size;

namespace {

const HomeGridMetrics kHome{{5, 4, 0, 4}, 5, 4, 5};

// The home screen's sections: the header (given 310 x 151.9) and the tiles.
HomeGridGeometry homeGrid(int tiles) {
  return HomeGridGeometry(320, {1, tiles}, {Size{310, 310 * 0.49}, std::nullopt}, kHome);
}

void expectRect(const std::optional<Rect>& got, Rect want) {
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->x(), want.x(), 0.005);
  EXPECT_NEAR(got->y(), want.y(), 0.005);
  EXPECT_NEAR(got->width(), want.width(), 0.005);
  EXPECT_NEAR(got->height(), want.height(), 0.005);
}

TEST(HomeGridGeometry, ThirteenTilesOnAThreeHundredTwentyPointGrid) {
  auto grid = homeGrid(13);
  expectRect(grid.frameOf(0, 0), {4, 5, 310, 151.9});            // the header
  expectRect(grid.frameOf(1, 0), {4, 161.9, 153.75, 168.83});    // the weather card, 5 points below it
  const double small = 74.875, smallHigh = 81.988125, row = smallHigh + 5;
  const double y0 = 161.9, y1 = y0 + 4 + 168.83225, y2 = y1 + 4 + 168.83225;
  struct Case {
    int item;
    double x, y;
  } cases[] = {
      {1, 162.25, y0},  {2, 241.125, y0},      {3, 162.25, y0 + row},  {4, 241.125, y0 + row},
      {5, 4, y1},       {6, 82.875, y1},       {7, 4, y1 + row},       {8, 82.875, y1 + row},
      {9, 162.25, y1},  {10, 241.125, y2 - 2 * row}, {11, 162.25, y2 - row}, {12, 241.125, y2 - row},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    expectRect(grid.frameOf(1, c.item), {c.x, c.y, small, smallHigh});
  }
  // The right half of the lower band sits about 1.2 points above the left half.
  EXPECT_NEAR(grid.frameOf(1, 7)->y() - grid.frameOf(1, 11)->y(), 1.15, 0.01);
  EXPECT_NEAR(grid.contentSize().height, 504.86, 0.005);
  EXPECT_EQ(grid.contentSize().width, 320);
}

TEST(HomeGridGeometry, RowsBeyondThirteenGetNoFrame) {
  auto grid = homeGrid(14);
  EXPECT_TRUE(grid.frameOf(1, 12).has_value());
  EXPECT_FALSE(grid.frameOf(1, 13).has_value());
  EXPECT_FALSE(grid.frameOf(2, 0).has_value());
}

TEST(HomeGridGeometry, ContentHeightFollowsTheTileCount) {
  // Rows of four small tiles; a count whose last row is pulled up saves one small row.
  const double header = 151.9, rowStep = 81.988125 + 4, fixed = 5 + 5 + 90;
  struct Case {
    int tiles;
    double height;
  } cases[] = {
      {0, header + fixed - 4},                                  // the header alone (plus the empty section's -4)
      {4, header + fixed + 1 * rowStep - 4},
      {5, header + fixed + 2 * rowStep - 4 - (81.988125 + 5)},  // 4 = 5 - 1: pulled up
      {9, header + fixed + 3 * rowStep - 4},                    // 8 is a multiple of 8: not
      {13, 504.864375},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tiles);
    EXPECT_NEAR(homeGrid(c.tiles).contentSize().height, c.height, 1e-6);
  }
}

}  // namespace
