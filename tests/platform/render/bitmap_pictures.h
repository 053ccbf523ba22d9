#pragma once
// BMP and ICO pictures made on the spot for the picture tests and benchmarks:
// plain and run-length coded BMPs and icons of several pictures, the shapes
// the toolkit's loader reads.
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

// A width x height BMP of 24 bits a pixel, rows from the bottom up, its left
// half blue and its right half red.
inline std::string bmpOf(int width, int height) {
  using namespace bitmap_detail;
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  std::string rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x)
      row += x < width / 2 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    row.resize(stride, '\0');
    rows += row;
  }
  constexpr std::uint32_t kHeaders = 14 + 40;
  std::string bmp = fileHeader(kHeaders + std::uint32_t(rows.size()), kHeaders);
  infoHeader(bmp, width, height, 24, 0, std::uint32_t(rows.size()), 0);
  return bmp + rows;
}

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

// An icon of one square picture for each side, in that order, each of 32
// bits a pixel with its mask of one bit a pixel, its left half blue and its
// right half red.
inline std::string icoOf(const std::vector<int>& sides) {
  using namespace bitmap_detail;
  std::string directory, pictures;
  put16(directory, 0);
  put16(directory, 1);
  put16(directory, unsigned(sides.size()));
  std::uint32_t at = 6 + 16 * std::uint32_t(sides.size());
  for (const int side : sides) {
    const std::size_t maskStride = (std::size_t(side) + 31) / 32 * 4;
    std::string picture;
    infoHeader(picture, side, side * 2, 32, 0, 0, 0);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        picture += x < side / 2 ? std::string("\xff\x00\x00\xff", 4) : std::string("\x00\x00\xff\xff", 4);
    picture.append(maskStride * std::size_t(side), '\0');
    directory += {char(side & 0xff), char(side & 0xff), char(0), char(0)};
    put16(directory, 1);
    put16(directory, 32);
    put32(directory, std::uint32_t(picture.size()));
    put32(directory, at);
    at += std::uint32_t(picture.size());
    pictures += picture;
  }
  return directory + pictures;
}

}  // namespace hesha::test
