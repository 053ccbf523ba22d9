// A program that has an SVG from outside drawn, for the test that a drawing
// process ends with the program that started it. It allows itself core
// files, starts drawing a slow picture on a thread of its own, and once the
// drawing process has the picture writes its own core-file limit and the ids
// of its drawing processes on a line: first the one drawing (a fresh
// program's first), then any waiting for the next picture. Then, with
// "wait", it waits to be killed; with "exit", it ends normally on SIGUSR1,
// while the picture is drawn.
#include <poll.h>
#include <signal.h>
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
  // Held for sigwait, in every thread started from here on.
  sigset_t told;
  sigemptyset(&told);
  sigaddset(&told, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &told, nullptr);
  rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  core.rlim_cur = core.rlim_max;
  ::setrlimit(RLIMIT_CORE, &core);
  static std::atomic<bool> drawing{false};
  std::thread([] {
    Image::DecodeBounds bounds;
    bounds.maxSeconds = 600;
    // Asked right before the drawing process is told to draw.
    bounds.claimPixels = [](std::size_t) { return drawing = true; };
    Image::decode(hesha::test::slowSvg(), 2.0, bounds);
  }).detach();
  for (int i = 0; i < 6000 && !drawing; ++i) ::poll(nullptr, 0, 10);
  const auto processes = platform::render::svg_process::drawingProcesses();
  if (!drawing || processes.empty()) return 1;
  std::printf("%llu", static_cast<unsigned long long>(core.rlim_cur));
  for (int pid : processes) std::printf(" %d", pid);
  std::printf("\n");
  std::fflush(stdout);
  if (how == "exit") {
    int signal = 0;
    return ::sigwait(&told, &signal) == 0 ? 0 : 2;
  }
  for (;;) ::pause();  // until killed
}
