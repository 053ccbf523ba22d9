#include "src/Utility/Customm/Widgets/UICustomColor.h"

#include <cctype>
#include <string>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads as many hex digits as the pair begins with, as a scanner would; a
// pair that does not begin with one reads as 0.
unsigned readPair(std::string_view pair) {
  unsigned value = 0;
  for (char c : pair) {
    int digit = hexDigit(c);
    if (digit < 0) break;
    value = value * 16 + unsigned(digit);
  }
  return value;
}

}  // namespace

platform::base::Color UICustomColor::hexStringToColor(std::string_view text, float alpha) {
  const auto black = platform::base::Color::black();
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  std::string s(text);
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (s.size() < 6) return black;
  if (s.starts_with("0X")) s.erase(0, 2);
  if (s.starts_with("#")) s.erase(0, 1);
  if (s.size() != 6) return black;
  auto channel = [&](size_t at) { return double(float(readPair(std::string_view(s).substr(at, 2))) / 255.0f); };
  return {channel(0), channel(2), channel(4), double(alpha)};
}
