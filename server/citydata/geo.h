#pragma once
// Small geographic helpers shared by the package builder and the server.
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <string_view>

namespace citydata {

// Great-circle distance in metres.
inline double metres(double lon1, double lat1, double lon2, double lat2) {
  constexpr double kEarthRadius = 6371000.0;
  constexpr double kRad = std::numbers::pi / 180.0;
  double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
  double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

// Appends "lon,lat" with six decimals, after a ";" unless the text is empty.
// (to_chars, as exact as a formatted "{:.6f}" and many times cheaper: a transit
// reply carries thousands of points.)
inline void appendPoint(std::string& polyline, double lon, double lat) {
  char text[720];  // room for any two doubles written in full
  char* end = text;
  if (!polyline.empty()) *end++ = ';';
  end = std::to_chars(end, text + sizeof text, lon, std::chars_format::fixed, 6).ptr;
  *end++ = ',';
  end = std::to_chars(end, text + sizeof text, lat, std::chars_format::fixed, 6).ptr;
  polyline.append(text, end);
}

// Scripts written without spaces between words: Han, kana, CJK punctuation
// and full-width forms (Hangul is written with spaces).
inline bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// The first or the last code point of UTF-8 text (0 for none or a broken sequence).
inline char32_t firstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  int n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || static_cast<int>(s.size()) < n) return 0;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (int i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) & 0x3F);
  return c;
}
inline char32_t lastCodePoint(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
  return start == 0 ? 0 : firstCodePoint(s.substr(start - 1));
}

// Address parts as their script writes them: CJK parts run together
// ("禾沙市中山路12号"), others take a space between them ("Paris Rue de Rivoli 12").
// Empty parts are left out.
inline std::string joinAddress(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!out.empty() && !isCjk(lastCodePoint(out)) && !isCjk(firstCodePoint(part))) out += ' ';
    out += part;
  }
  return out;
}

// A house number as it follows its street: "12号" after a CJK street, as it stands otherwise.
inline std::string houseNumber(std::string_view street, std::string_view number) {
  std::string out(number);
  if (!number.empty() && isCjk(lastCodePoint(street)) && !number.ends_with("号")) out += "号";
  return out;
}

}  // namespace citydata
