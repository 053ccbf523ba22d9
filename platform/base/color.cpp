/*
 * Parses hex colour text: trims whitespace, drops one "#" or "0x" prefix, then reads two hex
 * digits per byte into red, green, blue and, with eight digits, alpha.
 */
#include "platform/base/color.h"

#include <cctype>

namespace platform::base {

std::optional<Color> Color::fromHex(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.starts_with("#")) text.remove_prefix(1);
  else if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  // Only six or eight digits are accepted: "#FFF" or empty text gives nothing.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  // Alpha starts at 255 so six-digit text is opaque; e.g. "FF8000" gives bytes 255, 128, 0, 255,
  // about (1, 0.502, 0, 1).
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    unsigned byte = 0;
    for (size_t j = 0; j < 2; ++j) {
      char c = text[i * 2 + j];
      int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                           : -1;
      if (d < 0) return std::nullopt;
      byte = byte * 16 + static_cast<unsigned>(d);
    }
    v[i] = byte;
  }
  return Color{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
}

}  // namespace platform::base
