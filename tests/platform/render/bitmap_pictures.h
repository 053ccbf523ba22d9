#pragma once
// BMP and ICO pictures made on the spot for the picture tests and benchmarks:
// plain and run-length coded BMPs and icons of several pictures, the shapes
// the toolkit's loader reads.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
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
// half blue and its right half red; its pixels start `gap` bytes past the end
// of its headers, where its file header says they do.
inline std::string bmpOf(int width, int height, std::uint32_t gap = 0) {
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
  const std::uint32_t pixelsAt = 14 + 40 + gap;
  std::string bmp = fileHeader(pixelsAt + std::uint32_t(rows.size()), pixelsAt);
  infoHeader(bmp, width, height, 24, 0, std::uint32_t(rows.size()), 0);
  bmp.append(gap, '\0');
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

// One picture of an icon: a square of `side` pixels of `bits` a pixel (32, 8
// or 1), or, when `png` holds bytes, those bytes as they are; mirrored, its
// halves change places.
struct IcoPicture {
  IcoPicture(int side, unsigned bits = 32, std::string png = {}, bool mirrored = false)
      : side(side), bits(bits), png(std::move(png)), mirrored(mirrored) {}
  int side;
  unsigned bits;
  std::string png;
  bool mirrored;
};

// An icon of the pictures in that order, each with its mask of one bit a
// pixel, its left half blue and its right half red (or, mirrored, the
// other way round). The directory leaves
// every picture's colour count 0, as many writers do: the toolkit's loader
// then ranks them by their sides alone.
inline std::string icoOf(const std::vector<IcoPicture>& pictures) {
  using namespace bitmap_detail;
  std::string directory, data;
  put16(directory, 0);
  put16(directory, 1);
  put16(directory, unsigned(pictures.size()));
  std::uint32_t at = 6 + 16 * std::uint32_t(pictures.size());
  for (const auto& p : pictures) {
    const int side = p.side;
    std::string picture = p.png;
    if (picture.empty()) {
      // Palettes: blue at 0, red at 1, the rest black.
      const std::size_t colours = p.bits <= 8 ? std::size_t(1) << p.bits : 0;
      infoHeader(picture, side, side * 2, p.bits, 0, 0, 0);
      for (std::size_t i = 0; i < colours; ++i)
        picture += i == 0   ? std::string("\xff\x00\x00\x00", 4)
                   : i == 1 ? std::string("\x00\x00\xff\x00", 4)
                            : std::string(4, '\0');
      const std::size_t stride = (std::size_t(side) * p.bits + 31) / 32 * 4;
      for (int y = 0; y < side; ++y) {
        std::string row;
        for (int x = 0; x < side; ++x) {
          const bool red = (x >= side / 2) != p.mirrored;
          if (p.bits == 32) {
            row += red ? std::string("\x00\x00\xff\xff", 4) : std::string("\xff\x00\x00\xff", 4);
          } else if (p.bits == 8) {
            row += char(red);
          } else {
            if (x % 8 == 0) row += '\0';
            if (red) row.back() = char(row.back() | (0x80 >> (x % 8)));
          }
        }
        row.resize(stride, '\0');
        picture += row;
      }
      picture.append((std::size_t(side) + 31) / 32 * 4 * std::size_t(side), '\0');
    }
    directory += {char(side & 0xff), char(side & 0xff), char(0), char(0)};
    put16(directory, 1);
    put16(directory, p.png.empty() ? p.bits : 32);
    put32(directory, std::uint32_t(picture.size()));
    put32(directory, at);
    at += std::uint32_t(picture.size());
    data += picture;
  }
  return directory + data;
}

}  // namespace hesha::test
