// The process that draws SVG pictures from outside: one draws picture after
// picture, each from the same state, is replaced when a picture passes its
// time or when it has ended, and ends with the program that started it,
// leaving no core.
#include "platform/render/svg_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

// A process's state letter from /proc ('Z' a zombie); 0 once it is gone.
// Read with read(2): a process reaped between the open and the read fails
// the read (ESRCH), which a file stream would throw.
char stateOf(int pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[512];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got <= 0) return 0;
  const std::string_view text(buffer, size_t(got));
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// Waits, for at most ten seconds, until the process has ended: gone, or with
// zombie, gone or a zombie (ended, not yet reaped) whose threads have all
// ended too (until the last has, its descriptors are open). Whether it has.
bool ends(int pid, bool zombie) {
  for (int i = 0; i < 1000; ++i) {
    const char state = stateOf(pid);
    if (state == 0) return true;
    if (zombie && state == 'Z') {
      std::error_code error;
      std::filesystem::directory_iterator threads("/proc/" + std::to_string(pid) + "/task", error);
      if (error || std::distance(threads, std::filesystem::directory_iterator{}) == 1) return true;
    }
    ::poll(nullptr, 0, 10);
  }
  return false;
}

// How many threads a process runs (0 once it is gone).
int threadsOf(int pid) {
  std::error_code error;
  std::filesystem::directory_iterator threads("/proc/" + std::to_string(pid) + "/task", error);
  return error ? 0 : int(std::distance(threads, std::filesystem::directory_iterator{}));
}

// Ends the drawing processes there are, so that the next picture has a
// process started for it, which has drawn nothing before.
void freshProcesses() {
  for (int pid : svg_process::drawingProcesses()) {
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(ends(pid, true));
  }
}

// The ids of the drawing processes pictures are sent to, while it is held.
class SentTo {
 public:
  explicit SentTo(std::function<void(int)> also = nullptr) {
    svg_process::setBeforeSending([this, also = std::move(also)](int pid) {
      {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
      }
      if (also) also(pid);
    });
  }
  ~SentTo() { svg_process::setBeforeSending(nullptr); }
  std::vector<int> pids() {
    std::lock_guard lock(mutex_);
    return pids_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> pids_;
};

TEST(SvgDrawingProcess, OneProcessDrawsPictureAfterPictureAndIsReplacedOffThePicturesWay) {
  const int before = svg_process::processesStarted();
  for (int i = 0; i < 6; ++i) ASSERT_EQ(drawSmall(), End::Decoded);
  EXPECT_LE(svg_process::processesStarted() - before, platform::base::kPictureWorkers)
      << "six pictures, no more process starts than pictures may draw at once";

  // A picture past its time ends its process, whose replacement starts
  // then: the picture after it waits for no start of its own. The one
  // killed is reaped as it goes, not left a zombie until pictures come again.
  Image::DecodeBounds shortTime;
  shortTime.maxSeconds = 0.05;
  const int beforeSlow = svg_process::processesStarted();
  std::vector<int> killed;
  {
    SentTo sent;
    EXPECT_EQ(Image::decode(hesha::test::slowSvg(), 2.0, shortTime).end, End::OutOfTime);
    killed = sent.pids();
  }
  EXPECT_EQ(svg_process::processesStarted() - beforeSlow, 1);
  ASSERT_FALSE(killed.empty());
  EXPECT_TRUE(ends(killed.back(), false)) << "the killed process was left a zombie";
  EXPECT_EQ(drawSmall(), End::Decoded);
  EXPECT_EQ(svg_process::processesStarted() - beforeSlow, 1);

  // A process that ends while it waits (killed from outside here) is
  // replaced, and the next picture is drawn.
  for (int pid : svg_process::drawingProcesses()) ::kill(pid, SIGKILL);
  EXPECT_EQ(drawSmall(), End::Decoded);
}

// A kept process found gone only as a picture is sent to it (killed from
// outside once it was taken, here) has said nothing of the picture: another
// draws it. (One that ends once it has the picture ends the picture: below.)
TEST(SvgDrawingProcess, AKeptProcessGoneAsThePictureIsSentHasAnotherDrawIt) {
  ASSERT_EQ(drawSmall(), End::Decoded);  // kept processes, waiting
  {
    bool first = true;
    SentTo sent([&](int pid) {
      if (!std::exchange(first, false)) return;
      ::kill(pid, SIGKILL);
      EXPECT_TRUE(ends(pid, true));
    });
    EXPECT_EQ(drawSmall(), End::Decoded);
    EXPECT_EQ(sent.pids().size(), 2u);
  }
}

// A drawing process holds what a picture it is given needs: its pixels,
// and as many layers and filter surfaces of their size as a blurred shape in
// a translucent group takes, on any machine (here one that would give the
// SVG library's filters 64 threads). A picture that needs more ends NoRoom,
// on the one process it was sent to, which its want of memory ends: tried on
// another, it would end that one too.
TEST(SvgDrawingProcess, APictureHasTheMemoryItNeedsOrEndsNoRoomOnItsOneProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a drawing process's memory is not limited under the sanitizers";
#endif
  const char* const threadsWas = std::getenv("RAYON_NUM_THREADS");
  const std::string threads = threadsWas ? threadsWas : "";
  ::setenv("RAYON_NUM_THREADS", "64", 1);
  freshProcesses();  // started with it
  std::string layers = R"(<svg xmlns="http://www.w3.org/2000/svg" width="500" height="500">)";
  for (int i = 0; i < 40; ++i) layers += R"(<g opacity="0.9">)";
  layers += R"(<rect width="500" height="500" fill="#00f"/>)";
  for (int i = 0; i < 40; ++i) layers += "</g>";
  layers += "</svg>";
  std::string million = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)";
  for (int i = 0; i < 1000000; ++i) million += "<g/>";
  million += "</svg>";
  const struct {
    const char* what;
    std::string bytes;
    int side;  // drawn at
    End end;
  } cases[] = {
      {"blurred shapes at 2000 pixels", hesha::test::blurredSvg(4), 2000, End::Decoded},
      {"forty translucent layers, one in another", layers, 1000, End::NoRoom},
      {"a million elements, which the library parses to its process's end", million, 10, End::NoRoom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(drawSmall(), End::Decoded);
    const int before = svg_process::processesStarted();
    SentTo sent;
    Image::DecodeBounds bounds;
    bounds.drawnSide = c.side;
    bounds.maxSeconds = 600;
    EXPECT_EQ(Image::decode(c.bytes, 2.0, bounds).end, c.end);
    ASSERT_EQ(sent.pids().size(), 1u) << "tried again";
    // Its memory was counted from after its start, filters' threads and
    // all: they are to be as few as on a machine of one core.
    if (c.end == End::Decoded) {
      EXPECT_LE(threadsOf(sent.pids()[0]), 4) << "the filters' threads follow the cores";
    }
    EXPECT_EQ(svg_process::processesStarted() - before, c.end == End::Decoded ? 0 : 1);
  }
  if (threadsWas)
    ::setenv("RAYON_NUM_THREADS", threads.c_str(), 1);
  else
    ::unsetenv("RAYON_NUM_THREADS");
}

// The pixels of a 120 x 30 picture of text, drawn as it should be.
std::vector<std::uint32_t> textPixelsOf(const std::string& svg) {
  const auto decoded = Image::decode(svg, 1.0, Image::DecodeBounds{});
  EXPECT_EQ(decoded.end, End::Decoded);
  if (!decoded.image) return {};
  const auto* data = decoded.image->data();
  return std::vector<std::uint32_t>(data, data + 120 * 30);
}

// How many pixels differ from those drawn alone (-1: not drawn).
int differing(const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& alone) {
  if (pixels.size() != alone.size()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) count += pixels[i] != alone[i];
  return count;
}

// Every picture starts from the same state, whatever the pictures its
// process drew before: text written with a namespace prefix is laid out in
// the platform's fonts as plain text is, and leaves them for the next.
TEST(SvgDrawingProcess, TextDrawsTheSameWhateverThePicturesBeforeIt) {
  const std::string plain = hesha::test::textSvg(), prefixed = hesha::test::textSvg(true);
  // Each drawn by a process that has drawn nothing else before.
  freshProcesses();
  const auto alone = textPixelsOf(plain);
  ASSERT_EQ(alone.size(), 120u * 30);
  EXPECT_NE(std::count(alone.begin(), alone.end(), 0u), 120 * 30) << "no text drawn";
  freshProcesses();
  SentTo sent;
  EXPECT_EQ(differing(textPixelsOf(prefixed), alone), 0) << "pixels the prefixed text draws otherwise";
  EXPECT_EQ(differing(textPixelsOf(plain), alone), 0) << "pixels the text draws otherwise after it";
  const auto pids = sent.pids();
  ASSERT_EQ(pids.size(), 2u) << ::testing::PrintToString(pids);
  EXPECT_EQ(pids[0], pids[1]) << "the two pictures were drawn by two processes";
}

// Text past what the font library can draw breaks the face it was to be
// drawn in, for every picture after it in the same process, and the library
// only says so in its log: such a picture is refused, and the text drawn
// before it draws as it did.
TEST(SvgDrawingProcess, APictureTheFontLibraryCannotDrawLeavesNothingBehind) {
  const std::string plain = hesha::test::textSvg();
  freshProcesses();
  const auto alone = textPixelsOf(plain);
  ASSERT_EQ(alone.size(), 120u * 30);
  EXPECT_EQ(Image::decode(hesha::test::hugeTextSvg(), 1.0, Image::DecodeBounds{}).end, End::Refused);
  EXPECT_EQ(differing(textPixelsOf(plain), alone), 0) << "pixels the text draws otherwise after the huge text";
}

// Until what holds, for at most a minute; whether it did.
bool waitUntil(const std::function<bool()>& holds) {
  for (int i = 0; i < 6000; ++i) {
    if (holds()) return true;
    ::poll(nullptr, 0, 10);
  }
  return holds();
}

// All drawing shares one memory budget, whichever process draws: a drawing
// that alone would pass it is drawn smaller, as large as the budget holds,
// its size in points kept; one that would pass what the drawings under way
// leave waits for room within its time, and ends NoRoom when none comes;
// room comes back as a drawing's process lets it go, killed or not; and a
// drawing that waited for room keeps its own time to draw.
TEST(SvgDrawingProcess, AllDrawingSharesOneMemoryBudget) {
  ASSERT_EQ(drawSmall(), End::Decoded);
  ASSERT_TRUE(waitUntil([] { return svg_process::budgetHeld() == 0; }));
  Image::DecodeBounds large;
  large.drawnSide = 4096;
  large.maxSeconds = 600;
  const int before = svg_process::processesStarted();
  const auto fitted = Image::decode(hesha::test::largeSvg(4096), 1.0, large);
  ASSERT_EQ(fitted.end, End::Decoded) << "refused rather than drawn smaller";
  EXPECT_EQ(fitted.image->pixelWidth(), fitted.image->pixelHeight());
  EXPECT_LE(svg_process::drawingBytes(fitted.image->pixelWidth(), fitted.image->pixelHeight()),
            svg_process::kDrawingBudget);
  EXPECT_GT(fitted.image->pixelWidth(), 2300) << "drawn smaller than the budget holds";
  EXPECT_NEAR(fitted.image->size().width, 4096, 2) << "its size in points";
  EXPECT_EQ(svg_process::processesStarted() - before, 0) << "the picture was drawn, to its process's end";

  // Two drawings of 2000 pixels a side, each within the budget, together past it.
  std::atomic<bool> release{false};
  Image::DecodeBounds holding;
  holding.maxSeconds = 600;
  holding.stop = [&] { return release.load(); };
  std::thread first([&] { EXPECT_EQ(Image::decode(hesha::test::slowSvg(), 20.0, holding).end, End::Stopped); });
  EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() > 0; }));
  const auto clock = std::make_shared<platform::base::VirtualClock>();
  Image::setDecodeClock(clock);
  std::atomic<bool> sized{false};
  Image::DecodeBounds second;
  second.maxSeconds = 600;
  second.claimPixels = [&](std::size_t) { return sized = true; };
  End secondEnd = End::Decoded;
  std::thread waiting([&] { secondEnd = Image::decode(kSmallSvg, 200.0, second).end; });
  EXPECT_TRUE(waitUntil([&] { return sized.load(); }));
  clock->set(clock->now() + 601);
  waiting.join();
  Image::setDecodeClock(nullptr);
  EXPECT_EQ(secondEnd, End::NoRoom) << "drawn beside the first";
  release = true;
  first.join();
  Image::DecodeBounds third;
  third.maxSeconds = 60;
  EXPECT_EQ(Image::decode(kSmallSvg, 200.0, third).end, End::Decoded) << "no room came back";
  EXPECT_EQ(svg_process::budgetHeld(), 0u);

  // The same two, the second given room once it has waited 540 of its 600
  // seconds: it draws for as long as it needs, here 120 seconds, held still
  // meanwhile (its process stopped).
  release = false;
  std::thread holder([&] { EXPECT_EQ(Image::decode(hesha::test::slowSvg(), 20.0, holding).end, End::Stopped); });
  EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() > 0; }));
  Image::setDecodeClock(clock);
  sized = false;
  secondEnd = End::Refused;
  {
    SentTo sent;
    std::thread late([&] { secondEnd = Image::decode(kSmallSvg, 200.0, second).end; });
    EXPECT_TRUE(waitUntil([&] { return sized.load(); }));
    ASSERT_FALSE(sent.pids().empty());
    const int drawer = sent.pids().back();
    ::kill(drawer, SIGSTOP);
    clock->set(clock->now() + 540);
    release = true;
    holder.join();
    EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() == svg_process::drawingBytes(2000, 1200); }))
        << "no room came back";
    clock->set(clock->now() + 120);
    ::kill(drawer, SIGCONT);
    late.join();
  }
  Image::setDecodeClock(nullptr);
  EXPECT_EQ(secondEnd, End::Decoded) << "the time it waited for room was counted as its drawing's";
  EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() == 0; }));
}

// What a killed drawing held of the budget is not free until its process is
// reaped: until then the process may still hold the memory.
TEST(SvgDrawingProcess, AKilledDrawingHoldsItsRoomUntilItsProcessIsReaped) {
  ASSERT_EQ(drawSmall(), End::Decoded);
  ASSERT_TRUE(waitUntil([] { return svg_process::budgetHeld() == 0; }));
  std::mutex mutex;
  std::condition_variable changed;
  bool reap = false;
  int reaping = 0;
  svg_process::setBeforeReaping([&](int pid) {
    std::unique_lock lock(mutex);
    reaping = pid;
    changed.notify_all();
    changed.wait(lock, [&] { return reap; });
  });
  std::atomic<bool> stop{false};
  Image::DecodeBounds bounds;
  bounds.maxSeconds = 600;
  bounds.stop = [&] { return stop.load(); };
  std::thread drawing([&] { EXPECT_EQ(Image::decode(hesha::test::slowSvg(), 2.0, bounds).end, End::Stopped); });
  EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() > 0; }));
  stop = true;
  drawing.join();
  int killed = 0;
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return reaping != 0; }));
    killed = reaping;
  }
  EXPECT_TRUE(waitUntil([&] { return stateOf(killed) == 'Z'; })) << "the drawing process was not killed";
  EXPECT_EQ(svg_process::budgetHeld(), svg_process::drawingBytes(200, 200)) << "given back before it was reaped";
  {
    std::lock_guard lock(mutex);
    reap = true;
  }
  changed.notify_all();
  EXPECT_TRUE(waitUntil([] { return svg_process::budgetHeld() == 0; }));
  EXPECT_TRUE(ends(killed, false));
  svg_process::setBeforeReaping(nullptr);
}

// A picture asked for while another draws to its bound (an avatar's, on the
// other pictures' worker) finds a drawing process already started: it waits
// for no start of its own behind the one drawing.
TEST(SvgDrawingProcess, APictureAskedForWhileAnotherDrawsFindsAProcessStarted) {
  ASSERT_EQ(drawSmall(), End::Decoded);  // the processes as they are between pictures
  std::atomic<int> asked{0};
  std::atomic<bool> release{false};
  Image::DecodeBounds hostile;
  hostile.maxSeconds = 600;
  // Asked once before the picture takes a process, and again as it waits for
  // the process or sends it the picture.
  hostile.stop = [&] {
    ++asked;
    return release.load();
  };
  std::thread drawing([&] { EXPECT_EQ(Image::decode(hesha::test::slowSvg(), 2.0, hostile).end, End::Stopped); });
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
  bounds.maxSeconds = 600;
  // Asked once the process has the picture and its time has started, right
  // before it is told to draw.
  bounds.claimPixels = [&](std::size_t) { return drawing = true; };
  End end = End::Refused;
  std::thread decode([&] { end = Image::decode(hesha::test::slowSvg(), 2.0, bounds).end; });
  while (!drawing) std::this_thread::yield();
  clock->set(clock->now() + 601);
  decode.join();
  Image::setDecodeClock(nullptr);
  EXPECT_EQ(end, End::OutOfTime);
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
    // The first is drawing; held still, it can see nothing of its program's
    // end, and only the signal that end sends it can end it.
    ::kill(drawers[0], SIGSTOP);
    ::kill(program.pid(), std::string_view(how) == "wait" ? SIGKILL : SIGUSR1);
    EXPECT_FALSE(program.wait(std::chrono::seconds(10)).timedOut);
    for (int drawer : drawers) {
      const bool gone = ends(drawer, true);
      EXPECT_TRUE(gone) << "drawing process " << drawer << " outlived its program";
      if (!gone) ::kill(drawer, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace platform::render
