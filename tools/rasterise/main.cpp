// hesha-rasterise --in DIR --out DIR
// Renders every SVG of DIR that has a size of its own at scale 2 to
// OUT/NAME@2x.pixels, which the app reads on first use instead of parsing and
// rendering the SVG. Each file is written beside its final name and renamed,
// so a stopped build leaves no half-written picture. Exit 1 when a picture
// could not be written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/render/image.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  fs::path in, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--in") == 0)
      in = argv[i + 1];
    else if (std::strcmp(argv[i], "--out") == 0)
      out = argv[i + 1];
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "usage: hesha-rasterise --in DIR --out DIR\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  int written = 0, failed = 0;
  for (const auto& entry : fs::directory_iterator(in, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    // An SVG without a size of its own is drawn at the size a view asks for: no copy.
    auto image = platform::render::Image::loadFile(entry.path(), 2.0);
    if (!image) continue;
    fs::path target = out / (entry.path().stem().string() + "@2x.pixels");
    fs::path part = target;
    part += ".part";
    if (image->writePixels(part) && (fs::rename(part, target, ec), !ec)) {
      ++written;
    } else {
      std::fprintf(stderr, "hesha-rasterise: cannot write %s\n", target.c_str());
      fs::remove(part, ec);
      ++failed;
    }
  }
  if (ec) {
    std::fprintf(stderr, "hesha-rasterise: cannot read %s: %s\n", in.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("hesha-rasterise: %d pictures\n", written);
  return failed == 0 ? 0 : 1;
}
