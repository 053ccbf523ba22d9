#pragma once
// Pictures a stranger could post, made on the spot for the picture tests and
// benchmarks (none is kept in the tree): each small as bytes and costly to
// show the naive way.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "tests/platform/render/gif_fixture.h"

namespace hesha::test {

namespace hostile_detail {

inline void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

inline void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, std::uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace hostile_detail

// A black one-bit PNG of side x side pixels: 20000 x 20000 is some 49 kB of
// bytes and 1.6 GB of pixels.
inline std::string hugePng(std::uint32_t side = 20000) {
  using namespace hostile_detail;
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put32(header, side);
  put32(header, side);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // one bit of grey, no interlace
  chunk(png, "IHDR", header);
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(1 + (side + 7) / 8, '\0');  // filter "none", then black pixels
  std::string data;
  unsigned char out[64 * 1024];
  for (std::uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      data.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk(png, "IDAT", data);
  chunk(png, "IEND", "");
  return png;
}

// An 8000 x 8000 SVG of one rectangle: some 130 bytes, 1 GB drawn at its size times two.
inline std::string largeSvg(int side = 8000) {
  const std::string s = std::to_string(side);
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + s + R"(" height=")" + s + R"("><rect width=")" + s +
         R"(" height=")" + s + R"(" fill="#0000ff"/></svg>)";
}

namespace hostile_detail {

// A side x side SVG of `rectangles` translucent rectangles, each a tenth of
// the side across and blurred over most of the picture.
inline std::string blurredRectangles(int side, int rectangles) {
  const auto units = [side](int tenths) { return std::to_string(side * tenths / 10); };
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + units(10) + R"(" height=")" + units(10) +
                    R"("><defs><filter id="b" x="-50%" y="-50%" width="200%" height="200%">)" +
                    R"(<feGaussianBlur stdDeviation=")" + std::to_string(side * 6 / 100) +
                    R"("/></filter></defs>)";
  for (int i = 0; i < rectangles; ++i) {
    const int at = (i * 37) % (side * 7 / 10);
    svg += R"svg(<rect filter="url(#b)" x=")svg" + std::to_string(at) + R"(" y=")" + std::to_string(side * 7 / 10 - at) +
           R"(" width=")" + units(3) + R"(" height=")" + units(3) + R"(" fill="#0000ff" opacity="0.5"/>)";
  }
  return svg + "</svg>";
}

}  // namespace hostile_detail

// A 1000 x 1000 SVG of `rectangles` rectangles, each blurred over the whole
// picture: some 5 kB, and seconds of filters to draw.
inline std::string blurredSvg(int rectangles = 60) { return hostile_detail::blurredRectangles(1000, rectangles); }

// The same at 100 x 100: slow to draw and small to hold, some 200 x 200
// pixels drawn at twice its size; 2000 rectangles (180 kB) are seconds of
// filters and under a megabyte of memory.
inline std::string slowSvg(int rectangles = 2000) { return hostile_detail::blurredRectangles(100, rectangles); }

// 120 x 30 of text in the default face; with prefixed, its text element is
// written with a prefix of its own for SVG's namespace.
inline std::string textSvg(bool prefixed = false) {
  const std::string text = prefixed ? "s:text" : "text";
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg")") +
         (prefixed ? R"( xmlns:s="http://www.w3.org/2000/svg")" : "") + R"( width="120" height="30"><)" + text +
         R"( x="2" y="24" font-size="22">Hesha 禾沙</)" + text + "></svg>";
}

// Text larger than the font library can draw (60,000 pixels it still can),
// in the default face.
inline std::string hugeTextSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="30"><text font-size="70000">x</text></svg>)";
}

// An animation of 60,000 one-pixel frames, its first blue: 1.2 MB.
inline std::string endlessGif(int frames = 60000) { return animatedGif(frames); }

}  // namespace hesha::test
