// hesha-render-screen NAME [OUT.png] [--resources DIR]
// Draws a screen class or the interface file resources/ui/NAME.json as a
// phone shows it (320 x 568 points at scale 2) and writes the picture as PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/store/sandbox.h"
#include "platform/ui/bundle.h"
#include "simulator/screen_renderer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string resources;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--resources" && i + 1 < argc) resources = argv[++i];
    else if (arg == "-h" || arg == "--help") args.clear(), argc = 0;
    else args.push_back(arg);
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: hesha-render-screen NAME [OUT.png] [--resources DIR]\n");
    return 2;
  }
  if (!resources.empty()) {
    platform::ui::setResourcesPath(resources);
    platform::store::Sandbox::setBundle(resources);
  }
  const std::string out = args.size() == 2 ? args[1] : args[0] + ".png";
  auto result = simulator::renderScreen(args[0]);
  if (!result.ok()) {
    std::fprintf(stderr, "hesha-render-screen: %s\n", result.error.c_str());
    return 1;
  }
  if (!result.image->writePng(out)) {
    std::fprintf(stderr, "hesha-render-screen: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s (%s) -> %s, %d x %d px\n", args[0].c_str(), result.source.c_str(), out.c_str(),
              result.image->pixelWidth(), result.image->pixelHeight());
  return 0;
}
