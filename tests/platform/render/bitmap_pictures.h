#pragma once
// BMP pictures made on the spot for the picture tests and benchmarks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace hesha::test {

namespace bitmap_detail {

inline void put16(std::string& out, unsigned v) {
  out += char(v & 0xff);
  out += char((v >> 8) & 0xff);
}

inline void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A bitmap's header of 40 bytes, as a BMP and an icon's pictures have it.
inline void infoHeader(std::string& out, int width, int height, unsigned bits, std::uint32_t coding,
                       std::uint32_t dataBytes, std::uint32_t colours) {
  put32(out, 40);
  put32(out, std::uint32_t(width));
  put32(out, std::uint32_t(height));
  put16(out, 1);
  put16(out, bits);
  put32(out, coding);
  put32(out, dataBytes);
  put32(out, 2835);
  put32(out, 2835);
  put32(out, colours);
  put32(out, 0);
}

inline std::string fileHeader(std::uint32_t fileBytes, std::uint32_t dataAt) {
  std::string out = "BM";
  put32(out, fileBytes);
  put32(out, 0);
  put32(out, dataAt);
  return out;
}

}  // namespace bitmap_detail

// A BMP of one colour in runs of 255 pixels (8 bits a pixel, run-length
// coded, palette entry 0 blue): some ten bytes a row of 2,048 pixels.
inline std::string runLengthBmp(int width, int height) {
  using namespace bitmap_detail;
  std::string runs;
  for (int row = 0; row < height; ++row) {
    for (int left = width; left > 0; left -= 255) runs += {char(std::min(left, 255)), char(0)};
    runs += {char(0), char(0)};  // end of the row
  }
  runs += {char(0), char(1)};  // end of the picture
  constexpr std::uint32_t kHeaders = 14 + 40 + 2 * 4;
  std::string bmp = fileHeader(kHeaders + std::uint32_t(runs.size()), kHeaders);
  infoHeader(bmp, width, height, 8, 1, std::uint32_t(runs.size()), 2);
  bmp += {char(255), char(0), char(0), char(0), char(255), char(255), char(255), char(0)};  // blue, white
  return bmp + runs;
}

}  // namespace hesha::test
