// Which characters a login name loses to the fold is read off the fonts the
// app draws names with: every character that draws as nothing, and every
// symbol or mark that draws as an empty box (crossed corner to corner or not,
// as a missing glyph shows), folds away; nothing else the fold keeps does.
#include <gtest/gtest.h>
#include <fmt/core.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "server/method_support.h"

namespace citysim::test {
namespace {

using platform::base::Color;
using platform::render::Canvas;
using platform::render::Font;
using platform::render::Image;
using platform::render::TextLayout;

enum class Look { Ink, Nothing, EmptyBox };

std::string utf8(UChar32 c) {
  char bytes[4];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(bytes, n, c);
  return std::string(bytes, static_cast<std::size_t>(n));
}

// One character drawn as a name is, large enough to see its shape.
class GlyphLook {
 public:
  Look of(UChar32 c, bool boxCounts) {
    const std::string text = utf8(c);
    std::fill(image_->data(), image_->data() + kSide * kSide, 0u);
    {
      Canvas canvas(image_);
      TextLayout(text, Font::system(48), Color::black()).draw(canvas, {16, 8});
    }
    minX_ = minY_ = kSide;
    maxX_ = maxY_ = -1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool on = (image_->data()[y * kSide + x] >> 24) > 102;  // 40 % cover
        ink_[y * kSide + x] = on;
        if (!on) continue;
        minX_ = std::min(minX_, x), maxX_ = std::max(maxX_, x);
        minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
      }
    if (maxX_ < 0) return Look::Nothing;
    return boxCounts && isEmptyBox() ? Look::EmptyBox : Look::Ink;
  }

 private:
  static constexpr int kSide = 96;

  bool at(int x, int y) const { return ink_[y * kSide + x]; }

  // A closed outline (solid or dashed) with inked corners, and inside it
  // nothing, or both diagonals drawn and nothing else.
  bool isEmptyBox() const {
    const int w = maxX_ - minX_ + 1, h = maxY_ - minY_ + 1;
    if (w < 8 || h < 8) return false;
    const int bx = std::max(2, static_cast<int>(std::lround(w * 0.15)));
    const int by = std::max(2, static_cast<int>(std::lround(h * 0.15)));
    auto across = [&](int y0, int y1) {
      int n = 0;
      for (int x = minX_; x <= maxX_; ++x)
        for (int y = y0; y <= y1; ++y)
          if (at(x, y)) {
            ++n;
            break;
          }
      return double(n) / w;
    };
    auto down = [&](int x0, int x1) {
      int n = 0;
      for (int y = minY_; y <= maxY_; ++y)
        for (int x = x0; x <= x1; ++x)
          if (at(x, y)) {
            ++n;
            break;
          }
      return double(n) / h;
    };
    if (std::min({across(minY_, minY_ + by - 1), across(maxY_ - by + 1, maxY_), down(minX_, minX_ + bx - 1),
                  down(maxX_ - bx + 1, maxX_)}) < 0.5)
      return false;
    const int cx = std::max(2, w / 14), cy = std::max(2, h / 14);
    auto corner = [&](int x0, int y0) {
      for (int y = y0; y < y0 + cy; ++y)
        for (int x = x0; x < x0 + cx; ++x)
          if (at(x, y)) return true;
      return false;
    };
    if (!corner(minX_, minY_) || !corner(maxX_ - cx + 1, minY_) || !corner(minX_, maxY_ - cy + 1) ||
        !corner(maxX_ - cx + 1, maxY_ - cy + 1))
      return false;
    int area = 0, other = 0, down1 = 0, down1Inked = 0, down2 = 0, down2Inked = 0;
    for (int y = minY_ + by; y <= maxY_ - by; ++y)
      for (int x = minX_ + bx; x <= maxX_ - bx; ++x) {
        ++area;
        const double u = double(x - minX_) / w, v = double(y - minY_) / h;
        const double a = std::abs(u - v), b = std::abs(u + v - 1);
        const bool inked = at(x, y);
        if (a < 0.04) ++down1, down1Inked += inked;
        if (b < 0.04) ++down2, down2Inked += inked;
        if (inked && std::min(a, b) > 0.12) ++other;
      }
    if (area == 0 || other > area / 100) return false;
    const bool empty = down1Inked * 20 <= down1 && down2Inked * 20 <= down2;
    const bool crossed = down1 && down2 && down1Inked * 10 >= down1 * 6 && down2Inked * 10 >= down2 * 6;
    return empty || crossed;
  }

  std::shared_ptr<Image> image_ = Image::create(kSide, kSide, 1.0);
  std::vector<char> ink_ = std::vector<char>(kSide * kSide);
  int minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

// Every assigned character the fold would keep for what it is (letters,
// digits, symbols, marks of punctuation) is drawn, but for the unified
// ideographs (letters all, ninety thousand of them): those that show as
// nothing, and the symbols and punctuation that show as an empty box, must
// fold away, and what the fold drops by the list must show so. A letter
// shaped like a box (ロ, ㅁ) is a letter and stays.
TEST(BlankLookingNames, WhatTheFontsDrawAsNothingOrAnEmptyBoxFoldsAwayAndNothingElse) {
  GlyphLook look;
  const auto symbols = blankLookingSymbols();
  std::vector<UChar32> drawnBlank, keptBlank, listedVisible;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const std::int8_t type = u_charType(c);
    if (type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE) continue;
    const std::uint32_t mask = U_MASK(type);
    if (mask & (U_GC_M_MASK | U_GC_Z_MASK | U_GC_C_MASK)) continue;
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    if (u_hasBinaryProperty(c, UCHAR_UNIFIED_IDEOGRAPH)) continue;
    const bool symbol = mask & (U_GC_S_MASK | U_GC_P_MASK);
    const bool blank = look.of(c, symbol) != Look::Ink;
    if (blank) drawnBlank.push_back(c);
    if (blank && foldedName("a" + utf8(c) + "b") != "ab") keptBlank.push_back(c);
    if (!blank && std::binary_search(symbols.begin(), symbols.end(), static_cast<char32_t>(c)))
      listedVisible.push_back(c);
  }
  auto listed = [](const std::vector<UChar32>& list) {
    std::string text;
    for (UChar32 c : list) text += fmt::format("0x{:04X}, ", static_cast<std::uint32_t>(c));
    return text;
  };
  EXPECT_TRUE(keptBlank.empty() && listedVisible.empty())
      << "drawn as nothing or as an empty box but kept: " << listed(keptBlank)
      << "\nlisted but drawn: " << listed(listedVisible)
      << "\nwhat the fonts draw so (kBlankLooking): " << listed(drawnBlank);
  EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end()));
  for (char32_t known : {U'\u303F', U'\uFFFC', U'\u25A1', U'\u2800'})
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), known), symbols.end()) << static_cast<std::uint32_t>(known);
}

}  // namespace
}  // namespace citysim::test
