#pragma once
// A font request: family, size in points and weight. The text layout resolves
// it through fontconfig; an empty family means the system font.
#include <string>
#include <utility>

namespace platform::render {

// The system font: a sans-serif that covers Chinese.
inline constexpr const char* kSystemFontFamily = "Noto Sans CJK SC";

struct Font {
  std::string family = "";
  double size = 17;
  bool bold = false;

  static Font system(double s) { return {kSystemFontFamily, s, false}; }
  static Font boldSystem(double s) { return {kSystemFontFamily, s, true}; }
  static Font named(std::string family, double s) { return {std::move(family), s, false}; }
  bool operator==(const Font&) const = default;
};

}  // namespace platform::render
