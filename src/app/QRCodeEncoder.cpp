#include "src/app/QRCodeEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/base/color.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"

namespace {

using Level = QRCodeEncoder::ErrorCorrection;

// Per level (L, M, Q, H) and version (index 0 unused).
constexpr std::array<std::array<int8_t, 41>, 4> kEccPerBlock = {{
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<int8_t, 41>, 4> kBlocks = {{
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

int levelIndex(Level level) { return static_cast<int>(level); }

// The two bits that name a level in the format information.
int levelFormatBits(Level level) {
  switch (level) {
    case Level::Low: return 1;
    case Level::Medium: return 0;
    case Level::Quartile: return 3;
    case Level::High: return 2;
  }
  return 0;
}

// Centres of the alignment patterns along one axis.
std::vector<int> alignmentCentres(int version) {
  if (version == 1) return {};
  int count = version / 7 + 2;
  int size = 17 + 4 * version;
  int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step) centres[static_cast<size_t>(i)] = pos;
  return centres;
}

uint8_t gfMultiply(uint8_t a, uint8_t b) {
  int product = 0;
  for (int i = 7; i >= 0; --i) {
    product = (product << 1) ^ ((product >> 7) * 0x11D);
    product ^= ((b >> i) & 1) * a;
  }
  return static_cast<uint8_t>(product);
}

// The symbol under construction: modules and which of them are function patterns.
class Grid {
 public:
  explicit Grid(int version)
      : version_(version),
        size_(17 + 4 * version),
        modules_(static_cast<size_t>(size_ * size_), 0),
        function_(static_cast<size_t>(size_ * size_), 0) {}

  int size() const { return size_; }
  bool dark(int x, int y) const { return modules_[index(x, y)] != 0; }
  bool isFunction(int x, int y) const { return function_[index(x, y)] != 0; }
  void set(int x, int y, bool dark) { modules_[index(x, y)] = dark ? 1 : 0; }
  void setFunction(int x, int y, bool dark) {
    set(x, y, dark);
    function_[index(x, y)] = 1;
  }
  const std::vector<uint8_t>& modules() const { return modules_; }
  const std::vector<uint8_t>& functions() const { return function_; }

  void drawFunctionPatterns() {
    for (int i = 0; i < size_; ++i) {
      setFunction(6, i, i % 2 == 0);
      setFunction(i, 6, i % 2 == 0);
    }
    drawFinder(3, 3);
    drawFinder(size_ - 4, 3);
    drawFinder(3, size_ - 4);
    auto centres = alignmentCentres(version_);
    size_t n = centres.size();
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        // The three corners hold finders.
        if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
        drawAlignment(centres[i], centres[j]);
      }
    }
    drawFormat(0);  // reserves the area; the real bits come with the mask
    drawVersion();
  }

  void drawFormat(int bits) {
    for (int i = 0; i <= 5; ++i) setFunction(8, i, bit(bits, i));
    setFunction(8, 7, bit(bits, 6));
    setFunction(8, 8, bit(bits, 7));
    setFunction(7, 8, bit(bits, 8));
    for (int i = 9; i < 15; ++i) setFunction(14 - i, 8, bit(bits, i));
    for (int i = 0; i < 8; ++i) setFunction(size_ - 1 - i, 8, bit(bits, i));
    for (int i = 8; i < 15; ++i) setFunction(8, size_ - 15 + i, bit(bits, i));
    setFunction(8, size_ - 8, true);
  }

  // Codewords in the two-column zigzag from the bottom right, skipping the
  // vertical timing column and every function module.
  void placeCodewords(const std::vector<uint8_t>& codewords) {
    size_t bitIndex = 0;
    size_t totalBits = codewords.size() * 8;
    for (int right = size_ - 1; right >= 1; right -= 2) {
      if (right == 6) right = 5;
      for (int vert = 0; vert < size_; ++vert) {
        for (int j = 0; j < 2; ++j) {
          int x = right - j;
          bool upward = ((right + 1) & 2) == 0;
          int y = upward ? size_ - 1 - vert : vert;
          if (isFunction(x, y)) continue;
          if (bitIndex < totalBits) {
            set(x, y, (codewords[bitIndex >> 3] >> (7 - (bitIndex & 7))) & 1);
            ++bitIndex;
          }
          // Remainder bits stay light.
        }
      }
    }
  }

  void applyMask(int mask) {
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x)
        if (!isFunction(x, y) && QRCodeEncoder::maskApplies(mask, x, y)) set(x, y, !dark(x, y));
  }

  long penalty() const {
    long total = 0;
    // Runs of five or more alike, and finder-like stretches, in rows then columns.
    for (int pass = 0; pass < 2; ++pass) {
      for (int a = 0; a < size_; ++a) {
        int run = 0;
        bool runColour = false;
        for (int b = 0; b < size_; ++b) {
          bool c = pass == 0 ? dark(b, a) : dark(a, b);
          if (b > 0 && c == runColour) {
            ++run;
          } else {
            if (run >= 5) total += 3 + (run - 5);
            runColour = c;
            run = 1;
          }
        }
        if (run >= 5) total += 3 + (run - 5);
        total += 40L * finderLikeCount(pass, a);
      }
    }
    // 2 × 2 blocks of one colour.
    for (int y = 0; y < size_ - 1; ++y)
      for (int x = 0; x < size_ - 1; ++x) {
        bool c = dark(x, y);
        if (c == dark(x + 1, y) && c == dark(x, y + 1) && c == dark(x + 1, y + 1)) total += 3;
      }
    // Balance of dark and light.
    long darkCount = std::count(modules_.begin(), modules_.end(), uint8_t{1});
    long all = static_cast<long>(size_) * size_;
    long k = (std::labs(darkCount * 20 - all * 10) + all - 1) / all - 1;
    total += k * 10;
    return total;
  }

 private:
  size_t index(int x, int y) const { return static_cast<size_t>(y * size_ + x); }
  static bool bit(int bits, int i) { return ((bits >> i) & 1) != 0; }

  void drawFinder(int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= size_ || y >= size_) continue;
        int dist = std::max(std::abs(dx), std::abs(dy));
        setFunction(x, y, dist != 2 && dist != 4);
      }
  }

  void drawAlignment(int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
  }

  void drawVersion() {
    if (version_ < 7) return;
    int rem = version_;
    for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    int bits = version_ << 12 | rem;
    for (int i = 0; i < 18; ++i) {
      bool b = bit(bits, i);
      int a = size_ - 11 + i % 3;
      int c = i / 3;
      setFunction(a, c, b);
      setFunction(c, a, b);
    }
  }

  // Dark-light-dark×3-light-dark (1:1:3:1:1) with four light modules on
  // either side; the area beyond the symbol counts as light.
  int finderLikeCount(int pass, int line) const {
    auto at = [&](int i) {
      if (i < 0 || i >= size_) return false;
      return pass == 0 ? dark(i, line) : dark(line, i);
    };
    static constexpr std::array<bool, 7> core = {true, false, true, true, true, false, true};
    int count = 0;
    for (int start = 0; start + 7 <= size_; ++start) {
      bool match = true;
      for (int k = 0; k < 7 && match; ++k) match = at(start + k) == core[static_cast<size_t>(k)];
      if (!match) continue;
      bool lightBefore = true, lightAfter = true;
      for (int k = 1; k <= 4; ++k) {
        lightBefore = lightBefore && !at(start - k);
        lightAfter = lightAfter && !at(start + 6 + k);
      }
      if (lightBefore) ++count;
      if (lightAfter) ++count;
    }
    return count;
  }

  int version_;
  int size_;
  std::vector<uint8_t> modules_;
  std::vector<uint8_t> function_;
};

// Mode, count, bytes, terminator and padding, split into codewords.
std::vector<uint8_t> dataCodewordsFor(std::string_view text, int version, int capacity) {
  std::vector<bool> bits;
  auto append = [&](uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  append(0x4, 4);  // byte mode
  append(static_cast<uint32_t>(text.size()), version <= 9 ? 8 : 16);
  for (unsigned char c : text) append(c, 8);
  size_t capacityBits = static_cast<size_t>(capacity) * 8;
  append(0, static_cast<int>(std::min<size_t>(4, capacityBits - bits.size())));
  while (bits.size() % 8 != 0) bits.push_back(false);
  std::vector<uint8_t> out(bits.size() / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1 << (7 - i % 8));
  for (uint8_t pad = 0xEC; out.size() < static_cast<size_t>(capacity); pad ^= 0xEC ^ 0x11) out.push_back(pad);
  return out;
}

// Splits data into blocks, adds each block's check bytes and interleaves them.
std::vector<uint8_t> interleaved(const std::vector<uint8_t>& data, int version, Level level) {
  int blocks = QRCodeEncoder::blockCount(version, level);
  int ecc = QRCodeEncoder::eccPerBlock(version, level);
  int raw = QRCodeEncoder::totalCodewords(version);
  int shortBlocks = blocks - raw % blocks;
  int shortLength = raw / blocks;  // data and check bytes of a short block
  std::vector<std::vector<uint8_t>> dataBlocks, eccBlocks;
  size_t pos = 0;
  for (int i = 0; i < blocks; ++i) {
    size_t length = static_cast<size_t>(shortLength - ecc + (i < shortBlocks ? 0 : 1));
    std::vector<uint8_t> block(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + length));
    pos += length;
    eccBlocks.push_back(QRCodeEncoder::reedSolomonRemainder(block, ecc));
    dataBlocks.push_back(std::move(block));
  }
  std::vector<uint8_t> out;
  for (size_t i = 0; i <= static_cast<size_t>(shortLength - ecc); ++i)
    for (auto& block : dataBlocks)
      if (i < block.size()) out.push_back(block[i]);
  for (size_t i = 0; i < static_cast<size_t>(ecc); ++i)
    for (auto& block : eccBlocks) out.push_back(block[i]);
  return out;
}

}  // namespace

int QRCodeEncoder::eccPerBlock(int version, ErrorCorrection level) {
  return kEccPerBlock[static_cast<size_t>(levelIndex(level))][static_cast<size_t>(version)];
}

int QRCodeEncoder::blockCount(int version, ErrorCorrection level) {
  return kBlocks[static_cast<size_t>(levelIndex(level))][static_cast<size_t>(version)];
}

int QRCodeEncoder::totalCodewords(int version) {
  int bits = (16 * version + 128) * version + 64;
  if (version >= 2) {
    int align = version / 7 + 2;
    bits -= (25 * align - 10) * align - 55;
    if (version >= 7) bits -= 36;
  }
  return bits / 8;
}

int QRCodeEncoder::dataCodewords(int version, ErrorCorrection level) {
  return totalCodewords(version) - eccPerBlock(version, level) * blockCount(version, level);
}

std::vector<uint8_t> QRCodeEncoder::reedSolomonRemainder(const std::vector<uint8_t>& data, int eccLength) {
  // Generator: the product of (x − α^i) for i below eccLength, highest term dropped.
  std::vector<uint8_t> generator(static_cast<size_t>(eccLength), 0);
  generator.back() = 1;
  uint8_t root = 1;
  for (int i = 0; i < eccLength; ++i) {
    for (size_t j = 0; j < generator.size(); ++j) {
      generator[j] = gfMultiply(generator[j], root);
      if (j + 1 < generator.size()) generator[j] ^= generator[j + 1];
    }
    root = gfMultiply(root, 0x02);
  }
  std::vector<uint8_t> remainder(static_cast<size_t>(eccLength), 0);
  for (uint8_t b : data) {
    uint8_t factor = b ^ remainder.front();
    remainder.erase(remainder.begin());
    remainder.push_back(0);
    for (size_t i = 0; i < remainder.size(); ++i) remainder[i] ^= gfMultiply(generator[i], factor);
  }
  return remainder;
}

int QRCodeEncoder::formatBits(ErrorCorrection level, int mask) {
  int data = levelFormatBits(level) << 3 | mask;
  int rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return (data << 10 | rem) ^ 0x5412;
}

bool QRCodeEncoder::maskApplies(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    case 7: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    default: return false;
  }
}

std::vector<uint8_t> QRCodeEncoder::functionModules(int version) {
  Grid grid(version);
  grid.drawFunctionPatterns();
  return grid.functions();
}

std::optional<QRCodeEncoder::Symbol> QRCodeEncoder::encode(std::string_view text, ErrorCorrection level) {
  int version = 1;
  for (;; ++version) {
    if (version > 40) return std::nullopt;
    size_t neededBits = 4 + (version <= 9 ? 8 : 16) + text.size() * 8;
    if (version <= 9 && text.size() > 0xFF) continue;
    if (text.size() > 0xFFFF) return std::nullopt;
    if (neededBits <= static_cast<size_t>(dataCodewords(version, level)) * 8) break;
  }
  auto codewords = interleaved(dataCodewordsFor(text, version, dataCodewords(version, level)), version, level);

  Grid grid(version);
  grid.drawFunctionPatterns();
  grid.placeCodewords(codewords);

  int bestMask = 0;
  long bestPenalty = std::numeric_limits<long>::max();
  for (int mask = 0; mask < 8; ++mask) {
    Grid trial = grid;
    trial.applyMask(mask);
    trial.drawFormat(formatBits(level, mask));
    long p = trial.penalty();
    if (p < bestPenalty) {
      bestPenalty = p;
      bestMask = mask;
    }
  }
  grid.applyMask(bestMask);
  grid.drawFormat(formatBits(level, bestMask));

  Symbol symbol;
  symbol.version = version;
  symbol.size = grid.size();
  symbol.mask = bestMask;
  symbol.level = level;
  symbol.modules = grid.modules();
  return symbol;
}

std::shared_ptr<platform::render::Image> QRCodeEncoder::render(const Symbol& symbol, double width, double height,
                                                               double scale) {
  using platform::base::Color;
  using platform::base::Rect;
  int pixelWidth = static_cast<int>(width * scale + 0.5);
  int pixelHeight = static_cast<int>(height * scale + 0.5);
  auto image = platform::render::Image::create(pixelWidth, pixelHeight, scale);
  platform::render::Canvas canvas(image);
  canvas.fillRect(Rect{0, 0, width, height}, Color::white());
  int modulesWide = symbol.size + 8;
  int pixelsPerModule = std::min(pixelWidth, pixelHeight) / modulesWide;
  if (pixelsPerModule < 1) return image;
  // Whole pixels per module keep the edges crisp for a camera.
  double module = pixelsPerModule / scale;
  double side = module * modulesWide;
  double left = std::floor((width - side) / 2 * scale) / scale + 4 * module;
  double top = std::floor((height - side) / 2 * scale) / scale + 4 * module;
  for (int y = 0; y < symbol.size; ++y)
    for (int x = 0; x < symbol.size; ++x)
      if (symbol.dark(x, y)) canvas.fillRect(Rect{left + x * module, top + y * module, module, module}, Color::black());
  return image;
}
