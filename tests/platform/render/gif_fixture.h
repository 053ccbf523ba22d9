#pragma once
// GIFs made on the spot for the picture tests and benchmarks: an animation
// of any number of frames, each filling the picture with one colour, and
// still pictures of a few pixels in the shapes a decoder must decide on
// (indices past a short table, a frame of no pixels, a short control block). The
// pixels go in uncompressed (every code a literal), so a frame's bytes grow
// with its pixels and nothing else: one-pixel frames cost some twenty bytes
// each, and a first frame of many pixels spans many pieces of input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace hesha::test {

// The palette's colours, by index.
enum GifColour : unsigned { kGifRed = 0, kGifBlue = 1, kGifGreen = 2, kGifWhite = 3 };

namespace gif_detail {

// The four colours of the palettes, in the order of GifColour.
inline constexpr unsigned char kColours[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255};

inline void put16(std::string& out, unsigned value) {
  out += char(value & 0xff);
  out += char((value >> 8) & 0xff);
}

// The image data of a frame whose pixels are the given palette indices (0
// to 3): codes of three bits (minimum code size two), a clear code after
// every two literals so the code table never grows, in sub-blocks of at most
// 255 bytes.
inline std::string frameData(const std::vector<unsigned>& indices) {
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
  for (std::size_t i = 0; i < indices.size(); ++i) {
    code(indices[i]);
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

// The same for a frame of `pixels` pixels of one colour.
inline std::string frameData(std::size_t pixels, unsigned colour) {
  return frameData(std::vector<unsigned>(pixels, colour));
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
  gif.append(reinterpret_cast<const char*>(kColours), sizeof kColours);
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
  gif.append(reinterpret_cast<const char*>(kColours), sizeof kColours);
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

// A still picture of width x height whose one frame, at its top left, is
// frameWidth x frameHeight of the given palette indices (0 to 3, row by
// row). Its global table has `globalColours` of red, blue, green and white
// (2 or 4; 0: none), the frame's own table `localColours` of the same in
// the other order, white first (0: none). `control` goes before the frame
// as a graphic-control block's data, its length byte first (empty: none).
inline std::string stillGif(int width, int height, int frameWidth, int frameHeight,
                            const std::vector<unsigned>& indices, unsigned globalColours = 4, unsigned localColours = 0,
                            const std::string& control = "") {
  using namespace gif_detail;
  auto table = [&](unsigned count, bool reversed) {
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned c = reversed ? 3 - i : i;
      out.append(reinterpret_cast<const char*>(kColours + 3 * c), 3);
    }
    return out;
  };
  auto sizeBits = [](unsigned count) { return count == 4 ? 1 : 0; };  // 2 << bits colours
  std::string gif = "GIF89a";
  put16(gif, unsigned(width));
  put16(gif, unsigned(height));
  gif += char(globalColours ? 0x80 | sizeBits(globalColours) : 0);
  gif += char(0);
  gif += char(0);
  gif += table(globalColours, false);
  if (!control.empty()) gif += "\x21\xf9" + control + std::string(1, '\0');
  gif += std::string("\x2c\x00\x00\x00\x00", 5);
  put16(gif, unsigned(frameWidth));
  put16(gif, unsigned(frameHeight));
  gif += char(localColours ? 0x80 | sizeBits(localColours) : 0);
  gif += table(localColours, true);
  gif += frameData(indices);
  gif += char(0x3b);
  return gif;
}

}  // namespace hesha::test
