// GIF pictures from outside: any bytes after a GIF signature, decoded as an
// avatar or a page's picture is, within small bounds; the first frame is read
// by our own decoder (its codes, palettes, interlacing and a frame larger
// than the picture are the input's to choose).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::render::Image;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = input.substr(0, 4) == "GIF8" ? std::string(input) : "GIF89a" + std::string(input);
  Image::DecodeBounds bounds;
  bounds.maxSide = 512;
  bounds.maxSeconds = 1;
  const auto decoded = Image::decode(bytes, 1.0, bounds);
  if (decoded.image) decoded.image->pixel(0, 0);
  return 0;
}
