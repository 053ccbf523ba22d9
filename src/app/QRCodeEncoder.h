#pragma once
// QR codes (ISO/IEC 18004, model 2) for the QR-code page: the text goes in
// byte mode (UTF-8 as it is), at the smallest version 1–40 that holds it for
// the error-correction level asked, with the mask of the lowest penalty. No
// platform code draws QR codes for us, and the code must carry the real
// download address, so we encode it ourselves. Pure computation; any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::render {
class Image;
}

class QRCodeEncoder {
 public:
  enum class ErrorCorrection { Low, Medium, Quartile, High };

  // The modules of one symbol, without the quiet zone.
  struct Symbol {
    int version = 0;  // 1–40
    int size = 0;     // 17 + 4 × version modules a side
    int mask = 0;     // 0–7
    ErrorCorrection level = ErrorCorrection::Medium;
    std::vector<std::uint8_t> modules;  // row after row, 1 dark
    bool dark(int x, int y) const { return modules[static_cast<size_t>(y * size + x)] != 0; }
  };

  // Nothing when the text does not fit version 40 at that level.
  static std::optional<Symbol> encode(std::string_view text, ErrorCorrection level = ErrorCorrection::Medium);

  // The symbol drawn dark on white with a quiet zone of 4 modules, scaled to
  // the largest whole number of pixels per module that fits the side, centred
  // in an image of width × height points at the given scale.
  static std::shared_ptr<platform::render::Image> render(const Symbol& symbol, double width, double height,
                                                         double scale);

  // Number of data codewords a version holds at a level (for tests and readers).
  static int dataCodewords(int version, ErrorCorrection level);
  // The Reed-Solomon remainder of data for a code with eccLength check bytes.
  static std::vector<std::uint8_t> reedSolomonRemainder(const std::vector<std::uint8_t>& data, int eccLength);
  // Error-correction bytes per block and number of blocks.
  static int eccPerBlock(int version, ErrorCorrection level);
  static int blockCount(int version, ErrorCorrection level);
  // All codewords (data and check) a version holds.
  static int totalCodewords(int version);
  // The 15 format bits (level and mask, BCH-protected and masked with 0x5412).
  static int formatBits(ErrorCorrection level, int mask);
  // Whether a module belongs to a function pattern (finders, timing, alignment,
  // format and version areas, the dark module): the place where no data goes.
  static std::vector<std::uint8_t> functionModules(int version);
  // Whether mask k darkens-by-inversion module (x, y).
  static bool maskApplies(int mask, int x, int y);
};
