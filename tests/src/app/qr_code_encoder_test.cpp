// The QR-code page's encoder: the symbols it makes must read back, with any
// reader, as the text given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/image.h"
#include "src/app/QRCodeEncoder.h"

namespace {

using Level = QRCodeEncoder::ErrorCorrection;

// A plain reader: format bits, unmasking, the zigzag walk, de-interleaving,
// the check bytes of every block, then the byte-mode payload.
struct ReadBack {
  // Set when the two copies of the 15-bit format information read identical.
  bool formatCopiesAgree = false;
  int mask = -1;
  bool checkBytesMatch = true;
  std::string text;
};

ReadBack readSymbol(const QRCodeEncoder::Symbol& s) {
  ReadBack out;
  int n = s.size;
  // Gives 1 for a dark module at column x, row y.
  auto bit = [&](int x, int y) { return s.dark(x, y) ? 1 : 0; };
  int first = 0, second = 0;
  // Gathers the copy around the top-left finder. Bits 0–5 go down column 8, skipping timing row 6;
  // bits 6–8 turn the corner; bits 9–14 run leftwards along row 8 from column 5.
  for (int i = 0; i <= 5; ++i) first |= bit(8, i) << i;
  first |= bit(8, 7) << 6 | bit(8, 8) << 7 | bit(7, 8) << 8;
  for (int i = 9; i < 15; ++i) first |= bit(14 - i, 8) << i;
  // The second copy puts bits 0–7 along row 8 from the right edge and bits 8–14 down column 8 in
  // the last seven rows.
  for (int i = 0; i < 8; ++i) second |= bit(n - 1 - i, 8) << i;
  for (int i = 8; i < 15; ++i) second |= bit(8, n - 15 + i) << i;
  out.formatCopiesAgree = first == second;
  // XOR with the standard format mask leaves the five data bits in bits 10–14, and the lowest
  // three of them are the mask pattern.
  out.mask = ((first ^ 0x5412) >> 10) & 7;

  auto function = QRCodeEncoder::functionModules(s.version);
  std::vector<uint8_t> codewords(static_cast<size_t>(QRCodeEncoder::totalCodewords(s.version)), 0);
  size_t bitIndex = 0;
  // Walks two-column strips from the right edge. Column 6 holds the vertical timing pattern, so
  // the strip that would reach it moves one column left. For n = 21 the first strip, columns 20
  // and 19, runs upward because (20 + 1) & 2 is 0.
  for (int right = n - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int vert = 0; vert < n; ++vert)
      for (int j = 0; j < 2; ++j) {
        int x = right - j;
        int y = ((right + 1) & 2) == 0 ? n - 1 - vert : vert;
        // Function modules carry no data, and modules past the last codeword are remainder bits,
        // so both are skipped.
        if (function[static_cast<size_t>(y * n + x)]) continue;
        if (bitIndex >= codewords.size() * 8) continue;
        // Undoes the data mask and packs the bit in, most significant bit first.
        int b = bit(x, y) ^ (QRCodeEncoder::maskApplies(out.mask, x, y) ? 1 : 0);
        codewords[bitIndex / 8] |= static_cast<uint8_t>(b << (7 - bitIndex % 8));
        ++bitIndex;
      }
  }

  int blocks = QRCodeEncoder::blockCount(s.version, s.level);
  int ecc = QRCodeEncoder::eccPerBlock(s.version, s.level);
  int raw = QRCodeEncoder::totalCodewords(s.version);
  // When the codewords do not split evenly, the last raw % blocks blocks each get one more data
  // byte. At version 1, level M, 26 codewords in 1 block with 10 check bytes give one block of 16
  // data bytes.
  int shortBlocks = blocks - raw % blocks;
  int shortData = raw / blocks - ecc;
  std::vector<std::vector<uint8_t>> data(static_cast<size_t>(blocks)), check(static_cast<size_t>(blocks));
  size_t k = 0;
  // Data bytes are interleaved column by column; in the last column (i == shortData) only the long
  // blocks take a byte.
  for (int i = 0; i <= shortData; ++i)
    for (int b = 0; b < blocks; ++b)
      if (i < shortData || b >= shortBlocks) data[static_cast<size_t>(b)].push_back(codewords[k++]);
  for (int i = 0; i < ecc; ++i)
    for (int b = 0; b < blocks; ++b) check[static_cast<size_t>(b)].push_back(codewords[k++]);
  std::vector<uint8_t> payload;
  for (int b = 0; b < blocks; ++b) {
    auto& d = data[static_cast<size_t>(b)];
    // Each block's check bytes are recomputed from its data and must match what the symbol holds.
    out.checkBytesMatch =
        out.checkBytesMatch && QRCodeEncoder::reedSolomonRemainder(d, ecc) == check[static_cast<size_t>(b)];
    payload.insert(payload.end(), d.begin(), d.end());
  }

  size_t pos = 0;
  auto take = [&](int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++pos) v = v << 1 | ((payload[pos / 8] >> (7 - pos % 8)) & 1);
    return v;
  };
  // Only byte mode (indicator 0100) is read; anything else leaves text empty.
  if (take(4) != 0x4) return out;
  // Versions 1–9 give the byte count 8 bits; larger versions give it 16.
  uint32_t length = take(s.version <= 9 ? 8 : 16);
  for (uint32_t i = 0; i < length; ++i) out.text.push_back(static_cast<char>(take(8)));
  return out;
}

TEST(QRCodeEncoder, MatchesAnIndependentEncoderForAShortText) {
  // "hesha" at level M, as another encoder draws it (version 1, mask 0).
  const std::vector<std::string> expected = {
      "#######...###.#######", "#.....#.##.#..#.....#", "#.###.#..#..#.#.###.#", "#.###.#....#..#.###.#",
      "#.###.#.#.#.#.#.###.#", "#.....#..##.#.#.....#", "#######.#.#.#.#######", ".........####........",
      "#.#.#.#....#....#..#.", "#.##.#....#...#....##", "#####.##.##.#...#####", "#.###.....#...#....#.",
      "##.#####..#.#.#.##...", "........#..#.#.#.#.##", "#######..###.###.#.##", "#.....#....###.##....",
      "#.###.#.##.#.###...##", "#.###.#...#...##.###.", "#.###.#.#.#.#...#.#.#", "#.....#..#....#....#.",
      "#######.#...#.#.#..##",
  };
  // A size of 21 means version 1, since size = 17 + 4 × version.
  auto symbol = QRCodeEncoder::encode("hesha", Level::Medium);
  ASSERT_TRUE(symbol);
  ASSERT_EQ(symbol->size, 21);
  std::vector<std::string> rows;
  for (int y = 0; y < symbol->size; ++y) {
    std::string row;
    for (int x = 0; x < symbol->size; ++x) row += symbol->dark(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  EXPECT_EQ(rows, expected);
}

TEST(QRCodeEncoder, ReadsBackAtEveryLevelAndSize) {
  struct Case {
    std::string text;
    Level level;
    int version;
  };
  std::string long300(300, 'x');
  // 300 letters cycling a to z: too long for version 9 at level Low, so the count field takes 16
  // bits.
  for (size_t i = 0; i < long300.size(); ++i) long300[i] = static_cast<char>('a' + i % 26);
  const std::vector<Case> cases = {
      {"https://www.hesha-city.cn/app/download", Level::Medium, 3},
      {"悦程禾沙 下载", Level::High, 3},         // UTF-8 bytes as they are
      {std::string(14, 'a'), Level::Medium, 1},  // just fits version 1
      {std::string(15, 'a'), Level::Medium, 2},  // one byte more
      {long300, Level::Low, 11},                 // version information and 16-bit count
      {long300, Level::Quartile, 16},            // blocks of two lengths
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto symbol = QRCodeEncoder::encode(c.text, c.level);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->version, c.version);
    EXPECT_EQ(symbol->size, 17 + 4 * c.version);
    auto read = readSymbol(*symbol);
    EXPECT_TRUE(read.formatCopiesAgree);
    EXPECT_EQ(read.mask, symbol->mask);
    EXPECT_TRUE(read.checkBytesMatch);
    EXPECT_EQ(read.text, c.text);
  }
}

TEST(QRCodeEncoder, RefusesWhatVersionFortyCannotHold) {
  // 2953 bytes is the largest byte-mode payload at version 40, level Low, and one byte more fails.
  EXPECT_TRUE(QRCodeEncoder::encode(std::string(2953, 'a'), Level::Low));
  EXPECT_FALSE(QRCodeEncoder::encode(std::string(2954, 'a'), Level::Low));
}

TEST(QRCodeEncoder, RendersCrispModulesCentredWithAQuietZone) {
  auto symbol = QRCodeEncoder::encode("https://www.hesha-city.cn/app/download");
  ASSERT_TRUE(symbol);  // 29 modules + 8 of quiet zone = 37: 14 pixels each in 520
  auto image = QRCodeEncoder::render(*symbol, 260, 264, 2);
  ASSERT_EQ(image->pixelWidth(), 520);
  ASSERT_EQ(image->pixelHeight(), 528);
  // 520 / 37 gives 14 pixels per module, using 518 pixels. The 2 spare pixels are split, so the
  // symbol starts at 1 + 4 × 14 = 57 across and at (528 − 518) / 2 + 56 = 61 down.
  int module = 520 / 37;
  int left = (520 - module * 37) / 2 + 4 * module;
  int top = (528 - module * 37) / 2 + 4 * module;
  auto darkAt = [&](int px, int py) { return image->pixel(px, py).r < 0.5; };
  for (int y = 0; y < symbol->size; ++y)
    for (int x = 0; x < symbol->size; ++x) {
      // Samples each module at its centre pixel, away from its borders.
      int cx = left + x * module + module / 2, cy = top + y * module + module / 2;
      ASSERT_EQ(darkAt(cx, cy), symbol->dark(x, y)) << x << "," << y;
    }
  // The quiet zone and the margins are white.
  for (int px = 0; px < left; ++px) EXPECT_FALSE(darkAt(px, top + module / 2));
}

}  // namespace
