#pragma once
// An RGBA colour with components from 0 to 1.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::base {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  static Color rgba(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
  static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color black() { return {0, 0, 0, 1}; }
  static Color red() { return {1, 0, 0, 1}; }
  static Color gray() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  static Color blue() { return {0, 0, 1, 1}; }
  static Color green() { return {0, 1, 0, 1}; }
  static Color orange() { return {1, 0.5, 0, 1}; }
  Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
  bool isClear() const { return a <= 0.0; }
  bool operator==(const Color&) const = default;
  // "#RRGGBB", "RRGGBB", "0xRRGGBB" (and 8-digit forms with alpha last); nothing for other text.
  static std::optional<Color> fromHex(std::string_view text);
};

}  // namespace platform::base
