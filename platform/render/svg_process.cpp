#include "platform/render/svg_process.h"

#include <cairo.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/background_queue.h"
#include "platform/base/clock.h"
#include "platform/render/platform_fonts.h"

extern char** environ;

namespace platform::render::svg_process {
namespace {

using platform::base::Clock;

// The drawing process is this same program, started afresh (never a fork of
// a process with threads, whose locks it would inherit held), told by its
// environment, which names the program that started it, to draw pictures
// before anything else of the program runs.
constexpr char kChildVariable[] = "HESHA_SVG_CHILD";
// Its one descriptor: a stream socket to the program that started it.
constexpr int kChannelFd = 3;
constexpr char kMagic[4] = {'H', 'S', 'V', '2'};
// How long a drawing process may take to start, or to be ready again after
// a picture, before it is given up.
constexpr double kStartSeconds = 10.0;
// Drawing processes held, drawing or waiting for a picture: pictures from
// outside are decoded by the pictures' workers, so as many may draw at once,
// and a page's picture must not wait for a process to start while an avatar
// draws to its bound on the other worker.
constexpr std::size_t kKept = platform::base::kPictureWorkers;

// The conversation, after the process has said it is ready ('r'):
//   caller: RequestHeader, then `length` bytes of SVG
//   drawer: 'a' (it has the picture), then 's' and its own width and height
//           (two doubles; not numbers when it has none)
//   caller: 'n' (not drawn: the process waits for the next picture), or 'g'
//           and the width and height to draw at (two 32-bit integers)
//   drawer: 'p' and the pixels, then 'r' once ready again; or 'f' (it
//           failed to draw, or the libraries complained as it drew), and it
//           ends
// In place of 's' or of 'p' the drawer may say 'm': the picture needed more
// memory than it may have; it then ends. A drawing process reads nothing of
// the caller's but these, and answers nothing else.
struct RequestHeader {
  char magic[4];
  std::uint32_t reserved;
  double maxSeconds;
  std::uint64_t length;
};

// The SVG library draws filters on a pool of threads, one a core unless told
// otherwise, each with its stack and its own memory: a machine's cores would
// decide which pictures fit. A drawing process has one such thread; pictures
// drawn at once have processes of their own.
constexpr char kLibraryThreads[] = "1";
// A drawing makes and lets go of its layers and filter surfaces by the
// hundred. The allocator would map the larger ones afresh each time (past a
// threshold it moves as it goes) or hand the heap's free top back, and the
// system clears every page again: most of a blur's time, and more or less
// of it by the pictures before. They come from the heap instead, which keeps
// what a picture frees (within the picture's limit) until the picture ends.
constexpr int kMappedAbove = 32 << 20;  // the allocator's largest threshold
constexpr int kKeptFree = INT_MAX;
// A process that holds this much more than when it started, once a picture
// has been drawn and let go, ends itself: the next picture has a fresh one.
constexpr std::size_t kKeptGrowth = std::size_t(32) << 20;

bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the drawing process ----

std::size_t dataInUse() {
  // VmData of /proc/self/status, what RLIMIT_DATA is held against.
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  const char* at = std::strstr(text, "VmData:");
  return at ? std::size_t(std::strtoull(at + 7, nullptr, 10)) * 1024 : 0;
}

// The soft limit is the picture's; the hard one, set once, holds for every
// picture, and nothing the process does can raise it.
void limitData(std::size_t soft, std::size_t hard = 0) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)soft;  // a sanitizer's shadow memory alone is past any such limit
  (void)hard;
#else
  rlimit limit{};
  ::getrlimit(RLIMIT_DATA, &limit);
  if (hard > 0) limit.rlim_max = hard;
  limit.rlim_cur = std::min<rlim_t>(soft, limit.rlim_max);
  ::setrlimit(RLIMIT_DATA, &limit);
#endif
}

// A backstop should the caller hang rather than end (it kills the process at
// the picture's deadline): the picture's CPU time, and two seconds.
void limitCpu(double maxSeconds) {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  rlimit limit{};
  ::getrlimit(RLIMIT_CPU, &limit);
  const auto spent = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
  limit.rlim_cur = std::min<rlim_t>(spent + rlim_t(std::ceil(std::clamp(maxSeconds, 0.0, 3600.0))) + 2, limit.rlim_max);
  ::setrlimit(RLIMIT_CPU, &limit);
}

// The picture's own size: its intrinsic size in pixels, else its view box;
// not numbers when it has neither.
void ownSize(RsvgHandle* handle, double size[2]) {
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
    if (!hasViewBox) return;
    w = box.width;
    h = box.height;
  }
  if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return;
  size[0] = w;
  size[1] = h;
}

// Whether the SVG library, or the text and font libraries under it, have
// said something went wrong since the process started. They say so in their
// log and go on: a text too large for the font library is drawn as nothing
// and leaves the face it used broken, in caches every later picture shares.
std::atomic<bool> complained{false};

GLogWriterOutput noteComplaint(GLogLevelFlags level, const GLogField*, gsize, gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) complained = true;
  return G_LOG_WRITER_HANDLED;
}

// Draws a handle's document into pixels of width x height. False when it
// failed; then errno tells whether an allocation was refused.
bool render(RsvgHandle* handle, unsigned char* pixels, int width, int height) {
  cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(target);
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  GError* error = nullptr;
  errno = 0;
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  const int why = errno;
  if (error) g_clear_error(&error);
  ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(target);
  ok = ok && cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(target);
  errno = why;
  return ok;
}

// One picture, from its parse to its pixels; everything of it is let go
// before the next. False when the process is to end: the conversation broke,
// the picture had no room (said, with 'm'), or its drawing failed or was
// complained of (said, with 'f'): what the libraries keep between pictures
// may be what failed, and the next picture is to find none of it.
bool drawOne(const std::string& svg) {
  GError* error = nullptr;
  errno = 0;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), gsize(svg.size()), &error);
  const int why = errno;
  if (error) g_clear_error(&error);
  if (!handle && why == ENOMEM) {
    writeAll(kChannelFd, "m", 1);
    return false;
  }
  std::unique_ptr<RsvgHandle, void (*)(gpointer)> held(handle, g_object_unref);
  double size[2] = {NAN, NAN};
  if (handle) ownSize(handle, size);
  if (!writeAll(kChannelFd, "s", 1) || !writeAll(kChannelFd, size, sizeof size)) return false;
  if (std::isnan(size[0])) return true;
  char go = 0;
  if (!readAll(kChannelFd, &go, 1)) return false;
  if (go == 'n') return true;
  std::int32_t drawn[2] = {0, 0};
  if (go != 'g' || !readAll(kChannelFd, drawn, sizeof drawn)) return false;
  const int width = drawn[0], height = drawn[1];
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  limitData(dataInUse() + drawingBytes(width, height));
  std::unique_ptr<unsigned char, void (*)(void*)> pixels(static_cast<unsigned char*>(std::calloc(bytes, 1)), std::free);
  errno = pixels ? 0 : ENOMEM;
  const bool ok = pixels && render(handle, pixels.get(), width, height);
  // Only a whole picture goes back.
  if (!ok && errno == ENOMEM) {
    writeAll(kChannelFd, "m", 1);
    return false;
  }
  if (!ok || complained) {
    writeAll(kChannelFd, "f", 1);
    return false;
  }
  return writeAll(kChannelFd, "p", 1) && writeAll(kChannelFd, pixels.get(), bytes);
}

// The SVG library ends with an abort, not an error, when most of its
// allocations are refused (a document of a million elements, parsed): the
// process says the picture had no room, as errno still tells, and ends.
void onAbort(int) {
  if (errno == ENOMEM) {
    const ssize_t said = ::write(kChannelFd, "m", 1);
    (void)said;
  }
  ::_exit(3);
}

// What every picture finds already made, before the process's memory is
// counted: the platform's fonts as the only ones there are (whatever text a
// picture holds, however it is written), and the library's drawing thread,
// started by a filter large enough to want it.
void prepare() {
  usePlatformFonts();
  static const char kFirst[] =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)svg"
      R"svg(<filter id="b"><feGaussianBlur stdDeviation="10"/></filter>)svg"
      R"svg(<rect filter="url(#b)" width="50" height="50" opacity="0.5"/><text y="90">禾沙 hesha</text></svg>)svg";
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(kFirst), sizeof kFirst - 1, nullptr);
  if (!handle) return;
  std::vector<unsigned char> pixels(100 * 100 * 4);
  render(handle, pixels.data(), 100, 100);
  g_object_unref(handle);
}

int runChild(pid_t parent) {
  // It ends with the program that started it, even one killed: checked
  // again after asking, in case that program ended before the asking.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) return 0;
  // Never a core file of a picture's bytes, however it ends.
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::prctl(PR_SET_DUMPABLE, 0);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGABRT, onAbort);
  ::setenv("RAYON_NUM_THREADS", kLibraryThreads, 1);
  ::mallopt(M_MMAP_THRESHOLD, kMappedAbove);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFree);
  g_log_set_writer_func(noteComplaint, nullptr, nullptr);
  prepare();
  complained = false;  // the pictures' to say, not the start's
  const std::size_t atStart = dataInUse();
  // No picture, whatever it asks for, takes more than the largest one may.
  const std::size_t largest = std::size_t(kMaxSide) * kMaxSide * 4;
  limitData(atStart + kChildMargin, atStart + kMaxBytes + (1 + kSurfaces) * largest + 2 * kChildMargin);
  for (;;) {
    if (!writeAll(kChannelFd, "r", 1)) return 0;
    RequestHeader header{};
    if (!readAll(kChannelFd, &header, sizeof header)) return 0;  // the caller has gone
    if (std::memcmp(header.magic, kMagic, 4) != 0 || header.length > kMaxBytes) return 2;
    // The document itself may take no more than the margin while it is read.
    limitData(dataInUse() + header.length + kChildMargin);
    limitCpu(header.maxSeconds);
    {
      std::string svg(header.length, '\0');
      if (!readAll(kChannelFd, svg.data(), svg.size()) || !writeAll(kChannelFd, "a", 1)) return 2;
      if (!drawOne(svg)) return 1;
    }
    // Complained of without being drawn (in its parse): no later picture finds what it left.
    if (complained) return 0;
    // What the picture took goes back to the system before the next one.
    ::malloc_trim(0);
    if (dataInUse() > atStart + kKeptGrowth) return 0;
  }
}

// Before the program's own start-up: a drawing process draws pictures until
// it ends, and nothing else of the program runs in it.
__attribute__((constructor(101))) void childEntry() {
  const char* parent = std::getenv(kChildVariable);
  if (parent && *parent) ::_exit(runChild(pid_t(std::strtol(parent, nullptr, 10))));
}

// ---- the caller ----

// A descriptor above the drawing process's own numbers, closed on exec.
int high(int fd) {
  if (fd < 0) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

// A moment on a clock: a picture's time on its decode's clock, a process's
// start on the system's.
struct Deadline {
  const Clock& clock;
  double at;
};

Deadline after(const Clock& clock, double seconds) { return {clock, clock.now() + std::clamp(seconds, 0.0, 1e6)}; }

const Clock& systemClock() {
  static const platform::base::SystemClock system;
  return system;
}

// How an exchange with a drawing process went.
enum class Step { Done, Ended, Cut };

// What the drawings under way may take, together: each holds what its
// process may take for it from before it is told to draw until its process
// has let it go (a killed one, once it is reaped).
class Budget {
 public:
  // The bytes, once the drawings under way leave room for them. False when
  // they would pass the whole budget (NoRoom), or when the deadline or stop()
  // came first (cut: OutOfTime or Stopped).
  // `waited` says whether it had to wait for other drawings to let go.
  bool take(std::size_t bytes, const Deadline& deadline, const std::function<bool()>& stop, Image::DecodeEnd& cut,
            bool& waited) {
    waited = false;
    if (bytes > kDrawingBudget) {
      cut = Image::DecodeEnd::NoRoom;
      return false;
    }
    constexpr auto kLook = std::chrono::milliseconds(10);  // how often stop() and the clock are looked at
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (held_ + bytes <= kDrawingBudget) {
          held_ += bytes;
          return true;
        }
        waited = true;
        freed_.wait_for(lock, kLook, [&] { return held_ + bytes <= kDrawingBudget; });
        if (held_ + bytes <= kDrawingBudget) continue;
      }
      if (stop && stop()) {
        cut = Image::DecodeEnd::Stopped;
        return false;
      }
      if (deadline.at - deadline.clock.now() <= 0) {
        cut = Image::DecodeEnd::OutOfTime;
        return false;
      }
    }
  }
  void give(std::size_t bytes) {
    if (bytes == 0) return;
    {
      std::lock_guard lock(mutex_);
      held_ -= std::min(bytes, held_);
    }
    freed_.notify_all();
  }
  std::size_t held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t held_ = 0;
};

Budget& budget() {
  // Never destroyed, as the pool below.
  static Budget* held = new Budget;
  return *held;
}

// Bytes of the budget one drawing holds, given back as it goes.
class Held {
 public:
  Held() = default;
  explicit Held(std::size_t bytes) : bytes_(bytes) {}
  Held(Held&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      budget().give(bytes_);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~Held() { budget().give(bytes_); }

 private:
  std::size_t bytes_ = 0;
};

// One drawing process, as its caller holds it.
class Process {
 public:
  Process(pid_t pid, int channel) : pid_(pid), channel_(channel) {}
  ~Process() {
    if (channel_ >= 0) ::close(channel_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it waited in the pool for a picture (rather than starting for this one).
  bool kept() const { return kept_; }
  void markKept() { kept_ = true; }
  // Whether it has said it is ready for a picture and has not had one since.
  bool ready() const { return ready_; }
  void setReady(bool ready) { ready_ = ready; }
  // The budget its drawing holds: let go once the drawing is over (kept),
  // or once the process is reaped (killed).
  Held& held() { return held_; }

  // Whether it has ended (or closed its end) while it waited.
  bool hungUp() const {
    pollfd p{channel_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  // Exactly size bytes of its answer, waiting at most until deadline and
  // while stop() does not hold; cut says which of the two ended it.
  Step read(void* data, std::size_t size, const Deadline& deadline, const std::function<bool()>& stop,
            Image::DecodeEnd& cut) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      if (!wait(POLLIN, deadline, stop, cut)) return Step::Cut;
      ssize_t n = ::recv(channel_, p, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Step::Ended;
      p += n;
      size -= std::size_t(n);
    }
    return Step::Done;
  }

  // All of data, on the same terms: the caller never blocks on a process
  // that does not read.
  Step write(const void* data, std::size_t size, const Deadline& deadline, const std::function<bool()>& stop,
             Image::DecodeEnd& cut) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      if (!wait(POLLOUT, deadline, stop, cut)) return Step::Cut;
      ssize_t n = ::send(channel_, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Step::Ended;
      p += n;
      size -= std::size_t(n);
    }
    return Step::Done;
  }

 private:
  // Until the channel is ready for events; false when the deadline or stop() came first.
  bool wait(short events, const Deadline& deadline, const std::function<bool()>& stop, Image::DecodeEnd& cut) {
    constexpr double kLook = 0.010;  // how often stop() and the clock are looked at
    for (;;) {
      if (stop && stop()) {
        cut = Image::DecodeEnd::Stopped;
        return false;
      }
      const double left = deadline.at - deadline.clock.now();
      if (left <= 0) {
        cut = Image::DecodeEnd::OutOfTime;
        return false;
      }
      pollfd p{channel_, events, 0};
      const int ready = ::poll(&p, 1, int(std::ceil(std::min(kLook, left) * 1000)));
      if (ready > 0) return true;  // ready, or hung up: the read or write says which
    }
  }

  pid_t pid_;
  int channel_;
  bool kept_ = false;
  bool ready_ = false;
  Held held_;
};

// A test's hook on a drawing process, by its id.
class Hook {
 public:
  void set(std::function<void(int)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  std::function<void(int)> get() {
    std::lock_guard lock(mutex_);
    return hook_;
  }

 private:
  std::mutex mutex_;
  std::function<void(int)> hook_;
};
// Never destroyed, as the pool below.
Hook& sendingHook() {
  static Hook* held = new Hook;
  return *held;
}
Hook& reapingHook() {
  static Hook* held = new Hook;
  return *held;
}
std::function<void(int)> beforeSending() { return sendingHook().get(); }
std::function<void(int)> beforeReaping() { return reapingHook().get(); }

// The drawing processes of this program: those lent to a picture, those
// waiting for one, and those ended but not yet reaped. A thread reaps each
// ended one as it goes, so that no picture waits while a killed process
// gives its memory back, and none stays a zombie while no picture comes.
// Up to kKept are held, lent or waiting: while one is lent,
// the others wait already started, so that a picture asked for meanwhile
// (another page's, while an avatar draws to its bound) finds one running.
class Pool {
 public:
  // One waiting, else a new one (started, not waited for); null when none starts.
  std::unique_ptr<Process> take() {
    std::unique_ptr<Process> taken;
    bool spare = false;
    {
      std::lock_guard lock(mutex_);
      adoptIfForked();
      reap();
      while (!taken && !waiting_.empty()) {
        auto process = std::move(waiting_.back());
        waiting_.pop_back();
        if (!process->hungUp())
          taken = std::move(process);
        else
          endLocked(std::move(process));
      }
      ++lent_;
      spare = waiting_.size() + lent_ < kKept;
    }
    if (!taken) taken = start();
    if (!taken) {
      std::lock_guard lock(mutex_);
      if (lent_ > 0) --lent_;
      return nullptr;
    }
    if (spare) startWaiting();
    return taken;
  }

  // Back from its picture, to wait for the next, when there is room for it.
  void keep(std::unique_ptr<Process> process) {
    std::lock_guard lock(mutex_);
    if (lent_ > 0) --lent_;
    keepLocked(std::move(process));
  }

  // Back from its picture killed; with replace, a new one starts now, so
  // that the next picture does not wait for its start.
  void end(std::unique_ptr<Process> process, bool replace) {
    {
      std::lock_guard lock(mutex_);
      if (lent_ > 0) --lent_;
      endLocked(std::move(process));
      if (!replace || waiting_.size() + lent_ >= kKept) return;
    }
    startWaiting();
  }

  int started() const { return started_.load(); }

  std::vector<int> alive() {
    std::lock_guard lock(mutex_);
    adoptIfForked();
    reap();
    return {alive_.begin(), alive_.end()};
  }

 private:
  std::unique_ptr<Process> start() {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const int mine = high(pair[0]), theirs = high(pair[1]);
    pid_t pid = 0;
    if (mine >= 0 && theirs >= 0) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, theirs, kChannelFd);
      posix_spawn_file_actions_addclosefrom_np(&actions, kChannelFd + 1);
      std::vector<std::string> env;
      for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kChildVariable, sizeof kChildVariable - 1) != 0) env.emplace_back(*e);
      env.push_back(std::string(kChildVariable) + "=" + std::to_string(::getpid()));
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char program[] = "/proc/self/exe";
      char* argv[] = {program, nullptr};
      if (::posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) != 0) pid = 0;
      posix_spawn_file_actions_destroy(&actions);
    }
    if (theirs >= 0) ::close(theirs);
    if (pid <= 0) {
      if (mine >= 0) ::close(mine);
      return nullptr;
    }
    ++started_;
    std::lock_guard lock(mutex_);
    adoptIfForked();
    alive_.push_back(pid);
    return std::make_unique<Process>(pid, mine);
  }

  // A new one, to wait for a picture.
  void startWaiting() {
    if (auto fresh = start()) {
      std::lock_guard lock(mutex_);
      keepLocked(std::move(fresh));
    }
  }

  void keepLocked(std::unique_ptr<Process> process) {
    if (waiting_.size() + lent_ < kKept && ownedBy(*process)) {
      process->markKept();
      waiting_.push_back(std::move(process));
    } else
      endLocked(std::move(process));
  }

  void endLocked(std::unique_ptr<Process> process) {
    if (!ownedBy(*process)) return;  // a forked copy's: the parent's to end
    const pid_t pid = process->pid();
    ::kill(pid, SIGKILL);
    // Killed, it goes at once: a thread waits for it and reaps it then, and
    // only then is what its drawing held of the budget free.
    try {
      std::thread([this, pid, held = std::move(process->held()), hook = beforeReaping()] {
        if (hook) hook(pid);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(mutex_);
        std::erase(alive_, pid);
      }).detach();
    } catch (const std::system_error&) {
      unreaped_.push_back(pid);  // no thread to be had: reaped as the pool is next used
    }
  }

  void reap() {
    std::erase_if(unreaped_, [this](pid_t pid) {
      int status = 0;
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == 0 || (done < 0 && errno == EINTR)) return false;
      std::erase(alive_, pid);
      return true;
    });
  }

  // A process forked from this one (without exec) inherits the pool: the
  // drawing processes are its parent's, and it starts its own.
  void adoptIfForked() {
    if (owner_ == ::getpid()) return;
    owner_ = ::getpid();
    lent_ = 0;
    waiting_.clear();
    unreaped_.clear();
    alive_.clear();
  }
  bool ownedBy(const Process& process) const {
    return std::find(alive_.begin(), alive_.end(), process.pid()) != alive_.end() && owner_ == ::getpid();
  }

  std::mutex mutex_;
  pid_t owner_ = ::getpid();
  std::vector<std::unique_ptr<Process>> waiting_;
  std::size_t lent_ = 0;  // taken for a picture and not yet back
  std::vector<pid_t> unreaped_;
  std::vector<pid_t> alive_;
  std::atomic<int> started_{0};
};

Pool& pool() {
  // Never destroyed: a picture may still be drawing on another thread while
  // the program ends; its processes end with it.
  static Pool* p = new Pool;
  return *p;
}


// How one picture went on one process.
enum class Outcome {
  Kept,      // the process goes on to the next picture
  Killed,    // cut off mid-picture, ended by it, its drawing failed (the process
             // then ends itself), or it broke the conversation: replaced
  Unused,    // stopped before it had the picture: it goes on
  NoAnswer,  // it ended before it had the picture
};

Outcome drawOn(Process& process, const Request& request, double maxSeconds, Image::Decoded& result, double& spent) {
  Image::DecodeEnd cut = Image::DecodeEnd::Refused;
  // Its start, or its letting go of the last picture, is not this picture's
  // time. Stopped meanwhile, it is still whole; one that does not start
  // within the bound is given up.
  if (!process.ready()) {
    char ready = 0;
    switch (process.read(&ready, 1, after(systemClock(), kStartSeconds), request.stop, cut)) {
      case Step::Cut:
        result.end = cut;
        return cut == Image::DecodeEnd::Stopped ? Outcome::Unused : Outcome::Killed;
      case Step::Ended:
        return Outcome::NoAnswer;
      case Step::Done:
        break;
    }
    if (ready != 'r') return Outcome::Killed;
    process.setReady(true);
  }
  const Clock& clock = request.clock ? *request.clock : systemClock();
  const double sent = clock.now();
  const auto deadline = after(clock, maxSeconds);
  if (maxSeconds <= 0 || (request.stop && request.stop())) {
    result.end = maxSeconds <= 0 ? Image::DecodeEnd::OutOfTime : Image::DecodeEnd::Stopped;
    return Outcome::Unused;
  }
  auto exchange = [&](Step step) {
    if (step == Step::Cut) result.end = cut;
    return step == Step::Done;
  };
  process.setReady(false);
  RequestHeader header{};
  std::memcpy(header.magic, kMagic, 4);
  header.maxSeconds = maxSeconds;
  header.length = request.bytes.size();
  // A process gone before it has the picture (its end not seen while it
  // waited) has said nothing of it. Once it has said it has it, its end is
  // the picture's: tried again, such a picture would end every process.
  if (auto hook = beforeSending()) hook(process.pid());
  char has = 0;
  Step step = process.write(&header, sizeof header, deadline, request.stop, cut);
  if (step == Step::Done) step = process.write(request.bytes.data(), request.bytes.size(), deadline, request.stop, cut);
  if (step == Step::Done) step = process.read(&has, 1, deadline, request.stop, cut);
  if (step == Step::Ended) {
    spent = clock.now() - sent;
    return Outcome::NoAnswer;
  }
  if (!exchange(step) || has != 'a') return Outcome::Killed;
  char said = 0;
  double own[2] = {NAN, NAN};
  if (!exchange(process.read(&said, 1, deadline, request.stop, cut))) return Outcome::Killed;
  if (said == 'm') result.end = Image::DecodeEnd::NoRoom;
  if (said != 's' || !exchange(process.read(own, sizeof own, deadline, request.stop, cut))) return Outcome::Killed;
  if (std::isnan(own[0]) && std::isnan(own[1])) return Outcome::Kept;  // no picture, or none with a size
  if (!(own[0] > 0 && own[1] > 0 && std::isfinite(own[0]) && std::isfinite(own[1]))) return Outcome::Killed;
  std::variant<Drawn, Image::DecodeEnd> size = Image::DecodeEnd::Refused;
  if (request.size) size = request.size(own[0], own[1]);
  const Drawn* drawn = std::get_if<Drawn>(&size);
  if (!drawn || drawn->width < 1 || drawn->height < 1 || drawn->width > kMaxSide || drawn->height > kMaxSide) {
    result.end = drawn ? Image::DecodeEnd::Refused : std::get<Image::DecodeEnd>(size);
    return exchange(process.write("n", 1, deadline, request.stop, cut)) ? Outcome::Kept : Outcome::Killed;
  }
  // Told to draw only once the drawings under way leave room for it.
  Image::DecodeEnd waited = Image::DecodeEnd::NoRoom;
  const double asked = clock.now();
  bool waitedForRoom = false;
  if (!budget().take(drawingBytes(drawn->width, drawn->height), deadline, request.stop, waited, waitedForRoom)) {
    // A want of room is the end of one that waited its time for it.
    // The process, told so, waits for the next picture: the picture's time
    // or stop may be what ended the wait, and do not end the telling.
    result.end = waited == Image::DecodeEnd::OutOfTime ? Image::DecodeEnd::NoRoom : waited;
    Image::DecodeEnd unused = waited;
    return process.write("n", 1, after(systemClock(), kStartSeconds), nullptr, unused) == Step::Done ? Outcome::Kept
                                                                                                       : Outcome::Killed;
  }
  process.held() = Held(drawingBytes(drawn->width, drawn->height));
  // The time it waited for other drawings to let go is not its own, as a
  // process's start is not: it keeps what it had left of its time to draw,
  // rather than start with little left and be cut off.
  // Room given at once adds nothing: the clock may have moved for other reasons.
  const Deadline drawing{deadline.clock, deadline.at + (waitedForRoom ? std::max(0.0, clock.now() - asked) : 0.0)};
  char go[1 + 2 * sizeof(std::int32_t)] = {'g'};
  const std::int32_t sides[2] = {drawn->width, drawn->height};
  std::memcpy(go + 1, sides, sizeof sides);
  char answer = 0;
  if (!exchange(process.write(go, sizeof go, drawing, request.stop, cut)) ||
      !exchange(process.read(&answer, 1, drawing, request.stop, cut)))
    return Outcome::Killed;
  if (answer == 'f') return Outcome::Killed;  // Refused
  if (answer == 'm') result.end = Image::DecodeEnd::NoRoom;
  if (answer != 'p') return Outcome::Killed;
  auto image = Image::create(drawn->width, drawn->height, drawn->scale);
  const std::size_t bytes = std::size_t(drawn->width) * std::size_t(drawn->height) * 4;
  if (!exchange(process.read(image->data(), bytes, drawing, request.stop, cut))) return Outcome::Killed;
  result.image = std::move(image);
  result.end = Image::DecodeEnd::Decoded;
  return Outcome::Kept;
}

}  // namespace

bool looksLikeSvg(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<' && bytes.find("<svg") != std::string_view::npos;
}

Image::Decoded draw(const Request& request) {
  Image::Decoded result;
  if (request.stop && request.stop()) {
    result.end = Image::DecodeEnd::Stopped;
    return result;
  }
  if (request.bytes.size() > kMaxBytes) return result;
  // A process that was kept and ended before it had this picture (killed
  // from outside, or with the thread that started it) has the picture drawn
  // once more, by another, in what is left of its time; one that ends once
  // it has the picture ends the picture with it. Every kept one may have
  // ended so (their ends seen only once they are asked): as many tries as
  // are kept, then one on a fresh process.
  double left = request.maxSeconds;
  for (std::size_t retries = 0;;) {
    auto process = pool().take();
    if (!process) return result;
    const bool kept = process->kept();
    double spent = 0;
    result = {};
    switch (drawOn(*process, request, left, result, spent)) {
      case Outcome::Kept:
      case Outcome::Unused:
        process->held() = Held();  // its drawing is over, and let go
        pool().keep(std::move(process));
        return result;
      case Outcome::Killed:
        pool().end(std::move(process), true);
        return result;
      case Outcome::NoAnswer: {
        const bool last = !kept || retries >= kKept;
        pool().end(std::move(process), last);
        if (last) return result;
        ++retries;
        left -= spent;
        break;
      }
    }
  }
}

int processesStarted() { return pool().started(); }

std::size_t budgetHeld() { return budget().held(); }

std::vector<int> drawingProcesses() { return pool().alive(); }

void setBeforeSending(std::function<void(int pid)> hook) { sendingHook().set(std::move(hook)); }

void setBeforeReaping(std::function<void(int pid)> hook) { reapingHook().set(std::move(hook)); }

}  // namespace platform::render::svg_process
