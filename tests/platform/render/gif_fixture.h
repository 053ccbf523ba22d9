#pragma once
// GIFs made on the spot for the picture tests and benchmarks: an animation
// of any number of frames, each filling the picture with one colour. The
// pixels go in uncompressed (every code a literal), so a frame's bytes grow
// with its pixels and nothing else: one-pixel frames cost some twenty bytes
// each, and a first frame of many pixels spans many pieces of input.
#include <algorithm>
#include <cstdint>
#include <string>

namespace hesha::test {

// The palette's colours, by index.
enum GifColour : unsigned { kGifRed = 0, kGifBlue = 1, kGifGreen = 2, kGifWhite = 3 };

namespace gif_detail {

inline void put16(std::string& out, unsigned value) {
  out += char(value & 0xff);
  out += char((value >> 8) & 0xff);
}

// The image data of a frame of `pixels` pixels of one colour: codes of three
// bits (minimum code size two), a clear code after every two literals so the
// code table never grows, in sub-blocks of at most 255 bytes.
inline std::string frameData(std::size_t pixels, unsigned colour) {
  constexpr unsigned kClear = 4, kEnd = 5, kBits = 3;
  std::string packed;
  std::uint32_t acc = 0;
  unsigned held = 0;
  auto code = [&](unsigned c) {
    acc |= c << held;
    held += kBits;
    for (; held >= 8; held -= 8, acc >>= 8) packed += char(acc & 0xff);
  };
  code(kClear);
  for (std::size_t i = 0; i < pixels; ++i) {
    code(colour);
    if (i % 2 == 1) code(kClear);
  }
  code(kEnd);
  if (held > 0) packed += char(acc & 0xff);
  std::string out(1, char(2));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out += char(n);
    out.append(packed, at, n);
  }
  out += char(0);
  return out;
}

}  // namespace gif_detail

// An endlessly looping animation of `frames` frames of width x height, each
// shown for 10 ms: the first in `first`, the rest red and green in turn.
inline std::string animatedGif(int frames, int width = 1, int height = 1, GifColour first = kGifBlue) {
  using namespace gif_detail;
  std::string gif = "GIF89a";
  put16(gif, unsigned(width));
  put16(gif, unsigned(height));
  gif += char(0x81);  // a global palette of four colours
  gif += char(0);
  gif += char(0);
  const unsigned char palette[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
  gif += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  const std::string frameHead = [&] {
    std::string head("\x21\xf9\x04\x04\x01\x00\x00\x00\x2c\x00\x00\x00\x00", 13);
    put16(head, unsigned(width));
    put16(head, unsigned(height));
    head += char(0);
    return head;
  }();
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  const std::string firstData = frameData(pixels, first);
  const std::string others[] = {frameData(pixels, kGifRed), frameData(pixels, kGifGreen)};
  for (int f = 0; f < frames; ++f) (gif += frameHead) += f == 0 ? firstData : others[f % 2];
  gif += char(0x3b);
  return gif;
}

// A still picture of width x height in one colour whose codes each stand for
// one pixel more than the one before (the table cleared when full): some
// 3 KB for 2048 x 2048, all of it in one piece of a loader's input.
inline std::string expandingGif(int width, int height, GifColour colour = kGifBlue) {
  using namespace gif_detail;
  std::string packed;
  std::uint32_t acc = 0;
  unsigned held = 0, bits = 3;
  auto code = [&](unsigned c) {
    acc |= c << held;
    held += bits;
    for (; held >= 8; held -= 8, acc >>= 8) packed += char(acc & 0xff);
  };
  constexpr unsigned kClear = 4, kEnd = 5, kFirst = 6;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  std::size_t out = 0, last = 0;
  unsigned next = kFirst;
  code(kClear);
  while (out < pixels) {
    // After a clear, a colour; then each new code: the last string and one more.
    if (last == 0) {
      code(colour);
      out += last = 1;
      continue;
    }
    if (next >= 4095 || out + last + 1 > pixels) {
      code(kClear);
      bits = 3;
      next = kFirst;
      last = 0;
      continue;
    }
    code(next);
    out += ++last;
    if (++next == (1u << bits) && bits < 12) ++bits;
  }
  code(kEnd);
  if (held > 0) packed += char(acc & 0xff);
  std::string gif = "GIF89a";
  put16(gif, unsigned(width));
  put16(gif, unsigned(height));
  gif += char(0x81);
  gif += char(0);
  gif += char(0);
  const unsigned char palette[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};
  gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
  gif += std::string("\x2c\x00\x00\x00\x00", 5);
  put16(gif, unsigned(width));
  put16(gif, unsigned(height));
  gif += char(0);
  gif += char(2);
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    gif += char(n);
    gif.append(packed, at, n);
  }
  gif += char(0);
  gif += char(0x3b);
  return gif;
}

}  // namespace hesha::test
