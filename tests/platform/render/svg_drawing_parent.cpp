// A program that has an SVG from outside drawn, for the test that a drawing
// process ends with the program that started it. It allows itself core
// files, starts drawing a picture that takes minutes on a thread of its
// own, and once the drawing process has the picture writes its own
// core-file limit and the ids of its drawing processes (the one drawing and
// any waiting for the next picture) on a line. Then, with "wait", it waits to
// be killed; with "exit", it ends normally while the picture is drawn.
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/render/image.h"
#include "platform/render/svg_process.h"
#include "tests/platform/render/hostile_pictures.h"

int main(int argc, char** argv) {
  using platform::render::Image;
  const std::string how = argc > 1 ? argv[1] : "wait";
  rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = core.rlim_max;
  ::setrlimit(RLIMIT_CORE, &core);
  static std::atomic<bool> drawing{false};
  std::thread([] {
    Image::DecodeBounds bounds;
    bounds.drawnSide = 1500;
    bounds.maxSeconds = 600;
    // Asked right before the drawing process is told to draw.
    bounds.claimPixels = [](std::size_t) { return drawing = true; };
    Image::decode(hesha::test::blurredSvg(400), 2.0, bounds);
  }).detach();
  for (int i = 0; i < 6000 && !drawing; ++i) ::poll(nullptr, 0, 10);
  const auto processes = platform::render::svg_process::drawingProcesses();
  if (!drawing || processes.empty()) return 1;
  std::printf("%llu", static_cast<unsigned long long>(core.rlim_cur));
  for (int pid : processes) std::printf(" %d", pid);
  std::printf("\n");
  std::fflush(stdout);
  if (how == "exit") return 0;
  char c = 0;
  return std::fread(&c, 1, 1, stdin) == 1 ? 0 : 2;  // until killed
}
