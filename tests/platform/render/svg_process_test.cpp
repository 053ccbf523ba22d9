// The process that draws SVG pictures from outside: one draws picture after
// picture, is replaced when a picture passes its time or when it has ended,
// and ends with the program that started it, leaving no core.
#include "platform/render/svg_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/render/image.h"
#include "tests/platform/render/hostile_pictures.h"
#include "tests/support/child_process.h"

extern char** environ;

namespace platform::render {
namespace {

using End = Image::DecodeEnd;

const char* kSmallSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6"><rect width="10" height="6" fill="#00f"/></svg>)";

End drawSmall() { return Image::decode(kSmallSvg, 2.0, Image::DecodeBounds{}).end; }

TEST(SvgDrawingProcess, OneProcessDrawsPictureAfterPictureAndIsReplacedOffThePicturesWay) {
  const int before = svg_process::processesStarted();
  for (int i = 0; i < 6; ++i) ASSERT_EQ(drawSmall(), End::Decoded);
  EXPECT_LE(svg_process::processesStarted() - before, platform::base::kPictureWorkers)
      << "six pictures, no more process starts than pictures may draw at once";

  // A picture past its time ends its process, whose replacement starts
  // then: the picture after it waits for no start of its own.
  Image::DecodeBounds shortTime;
  shortTime.drawnSide = 2000;
  shortTime.maxSeconds = 0.05;
  const int beforeHostile = svg_process::processesStarted();
  EXPECT_EQ(Image::decode(hesha::test::blurredSvg(), 2.0, shortTime).end, End::OutOfTime);
  EXPECT_EQ(svg_process::processesStarted() - beforeHostile, 1);
  EXPECT_EQ(drawSmall(), End::Decoded);
  EXPECT_EQ(svg_process::processesStarted() - beforeHostile, 1);

  // A process that ends while it waits (killed from outside here) is
  // replaced, and the next picture is drawn.
  for (int pid : svg_process::drawingProcesses()) ::kill(pid, SIGKILL);
  EXPECT_EQ(drawSmall(), End::Decoded);
}

// A picture asked for while another draws to its bound (an avatar's, on the
// other pictures' worker) finds a drawing process already started: it waits
// for no start of its own behind the one drawing.
TEST(SvgDrawingProcess, APictureAskedForWhileAnotherDrawsFindsAProcessStarted) {
  ASSERT_EQ(drawSmall(), End::Decoded);  // the processes as they are between pictures
  std::atomic<int> asked{0};
  std::atomic<bool> release{false};
  Image::DecodeBounds hostile;
  hostile.drawnSide = 2000;
  hostile.maxSeconds = 600;
  // Asked once before the picture takes a process, and again as it waits for
  // the process or sends it the picture.
  hostile.stop = [&] {
    ++asked;
    return release.load();
  };
  std::thread drawing([&] { EXPECT_EQ(Image::decode(hesha::test::blurredSvg(), 2.0, hostile).end, End::Stopped); });
  while (asked < 2) std::this_thread::yield();
  const int before = svg_process::processesStarted();
  EXPECT_EQ(drawSmall(), End::Decoded);
  EXPECT_EQ(svg_process::processesStarted() - before, 0) << "the picture waited for a drawing process to start";
  release = true;
  drawing.join();
}

// A picture's time is counted on the decodes' clock: moved past the bound,
// the drawing ends then, however far a real clock has gone.
TEST(SvgDrawingProcess, APicturesTimeIsCountedOnTheDecodesClock) {
  const auto clock = std::make_shared<platform::base::VirtualClock>();
  Image::setDecodeClock(clock);
  std::atomic<bool> drawing{false};
  Image::DecodeBounds bounds;
  bounds.drawnSide = 2000;
  bounds.maxSeconds = 600;
  // Asked once the process has the picture and its time has started, right
  // before it is told to draw.
  bounds.claimPixels = [&](std::size_t) { return drawing = true; };
  End end = End::Refused;
  std::thread decode([&] { end = Image::decode(hesha::test::blurredSvg(), 2.0, bounds).end; });
  while (!drawing) std::this_thread::yield();
  clock->set(clock->now() + 601);
  decode.join();
  Image::setDecodeClock(nullptr);
  EXPECT_EQ(end, End::OutOfTime);
}

// A process's state letter from /proc ('Z' a zombie); 0 once it is gone.
char stateOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

std::string coreLimitOf(int pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);)
    if (line.starts_with("Max core file size")) {
      std::istringstream fields(line.substr(18));
      std::string soft;
      fields >> soft;
      return soft;
    }
  return "";
}

// The drawing program, started in the test's own process group, so that
// killing it leaves what it started alone; cores allowed by the sanitizer.
hesha::test::Child startDrawingProgram(const char* how) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("ASAN_OPTIONS=")) env.emplace_back(*e);
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "disable_coredump=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string program = HESHA_SVG_DRAWING_PARENT;
  char* argv[] = {program.data(), const_cast<char*>(how), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  return hesha::test::Child(pid, out[0]);
}

TEST(SvgDrawingProcess, EndsWithTheProgramThatStartedItKilledOrNotAndWritesNoCore) {
  for (const char* how : {"wait", "exit"}) {
    SCOPED_TRACE(how);
    auto program = startDrawingProgram(how);
    const auto line = program.readLine(std::chrono::seconds(60));
    ASSERT_TRUE(line) << program.wait(std::chrono::seconds(1)).describe();
    std::istringstream fields(*line);
    unsigned long long programCore = 0;
    std::vector<int> drawers;
    fields >> programCore;
    for (int pid = 0; fields >> pid;) drawers.push_back(pid);
    ASSERT_FALSE(drawers.empty()) << *line;
    for (int drawer : drawers) {
      ASSERT_NE(stateOf(drawer), 0);
      if (programCore > 0) {
        // A spare started as the first was taken may still be starting; it sets its limit first thing.
        std::string limit;
        for (int i = 0; i < 500 && (limit = coreLimitOf(drawer)) != "0"; ++i) ::poll(nullptr, 0, 10);
        EXPECT_EQ(limit, "0");
      }
    }
    if (std::string_view(how) == "wait") ::kill(program.pid(), SIGKILL);
    program.wait(std::chrono::seconds(10));
    // The first was drawing a picture of minutes; each goes with its program.
    for (int drawer : drawers) {
      bool gone = false;
      for (int i = 0; i < 1000 && !gone; ++i) {
        const char state = stateOf(drawer);
        gone = state == 0 || state == 'Z';
        if (!gone) ::poll(nullptr, 0, 10);
      }
      EXPECT_TRUE(gone) << "drawing process " << drawer << " outlived its program";
      if (!gone) ::kill(drawer, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace platform::render
