#include "platform/render/svg_process.h"

#include <cairo.h>
#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/render/platform_fonts.h"

extern char** environ;

namespace platform::render::svg_process {
namespace {

// The child is this same program, started afresh (never a fork of a process
// with threads, whose locks it would inherit held), told by its environment
// to draw one picture before anything else of the program runs.
constexpr char kChildVariable[] = "HESHA_SVG_CHILD";
// The descriptors of the child: the request on 0 (a file: the caller never
// blocks writing it), its answers on 3, the caller's go-ahead on 4.
constexpr int kAnswerFd = 3;
constexpr int kGoFd = 4;
constexpr char kMagic[4] = {'H', 'S', 'V', '1'};
// How long the child may take to start, before it reads the picture.
constexpr double kStartSeconds = 10.0;

struct RequestHeader {
  char magic[4];
  std::int32_t fitSide;
  double scale;
  double maxSeconds;
};

// Memory the child may take beyond its pixels: the parsed document, and a
// few layers and filter surfaces, which are no larger than the picture.
constexpr std::size_t kChildMargin = std::size_t(64) << 20;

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

// ---- the child ----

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

void limitData(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)bytes;  // a sanitizer's shadow memory alone is past any such limit
#else
  rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_DATA, &limit);
#endif
}

// The picture's size in pixels: its own times scale, fitted within fitSide;
// none when it has no size of its own.
bool pixelSize(RsvgHandle* handle, double scale, int fitSide, int& width, int& height) {
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
    if (!hasViewBox) return false;
    w = box.width;
    h = box.height;
  }
  if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return false;
  w *= scale;
  h *= scale;
  const double shrink = std::min(1.0, double(fitSide) / std::max(w, h));
  width = std::max(1, int(std::lround(w * shrink)));
  height = std::max(1, int(std::lround(h * shrink)));
  return width <= fitSide && height <= fitSide;
}

int runChild() {
  ::signal(SIGPIPE, SIG_IGN);
  // Started: from here on the time is the picture's.
  if (!writeAll(kAnswerFd, "r", 1)) return 1;
  // The document itself may take no more than the margin while it is read.
  limitData(dataInUse() + kChildMargin);
  RequestHeader header{};
  std::string svg;
  if (!readAll(0, &header, sizeof header) || std::memcmp(header.magic, kMagic, 4) != 0) return 2;
  // A backstop should the caller vanish: the caller kills it at its deadline.
  const auto seconds = rlim_t(std::ceil(std::max(header.maxSeconds, 0.0))) + 2;
  rlimit cpu{seconds, seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  char buffer[64 * 1024];
  for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 2;
    svg.append(buffer, std::size_t(n));
  }
  // Text in a picture is laid out with the platform's fonts, as in the app.
  if (svg.find("<text") != std::string::npos) usePlatformFonts();
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), gsize(svg.size()), &error);
  if (error) g_error_free(error);
  std::int32_t size[2] = {-1, -1};
  int width = 0, height = 0;
  if (handle && pixelSize(handle, header.scale, header.fitSide, width, height)) {
    size[0] = width;
    size[1] = height;
  }
  if (!writeAll(kAnswerFd, size, sizeof size) || size[0] < 0) return 1;
  char go = 0;
  if (!readAll(kGoFd, &go, 1) || go != 'g') return 1;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  limitData(dataInUse() + 2 * bytes + kChildMargin);
  auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
  if (!pixels) return 1;
  cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(target);
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  // Only a whole picture goes back: the caller reads nothing from a child that failed.
  if (!ok || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) return 1;
  return writeAll(kAnswerFd, pixels, bytes) ? 0 : 1;
}

// Before the program's own start-up: a child draws and ends, and nothing
// else of the program runs in it.
__attribute__((constructor(101))) void childEntry() {
  const char* flag = std::getenv(kChildVariable);
  if (flag && std::strcmp(flag, "1") == 0) ::_exit(runChild());
}

// ---- the caller ----

// A descriptor above the child's own numbers, closed on exec.
int high(int fd) {
  if (fd < 0) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

class Child {
 public:
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    for (int fd : {answer_, go_})
      if (fd >= 0) ::close(fd);
  }

  bool start(const RequestHeader& header, std::string_view svg) {
    int request = high(::memfd_create("hesha-svg", MFD_CLOEXEC));
    int answer[2] = {-1, -1}, go[2] = {-1, -1};
    bool ok = request >= 0 && ::pipe2(answer, O_CLOEXEC) == 0 && ::pipe2(go, O_CLOEXEC) == 0;
    for (int* fd : {&answer[0], &answer[1], &go[0], &go[1]}) *fd = high(*fd);
    ok = ok && answer[0] >= 0 && answer[1] >= 0 && go[0] >= 0 && go[1] >= 0 &&
         writeAll(request, &header, sizeof header) && writeAll(request, svg.data(), svg.size()) &&
         ::lseek(request, 0, SEEK_SET) == 0;
    if (ok) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, request, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, answer[1], kAnswerFd);
      posix_spawn_file_actions_adddup2(&actions, go[0], kGoFd);
      posix_spawn_file_actions_addclosefrom_np(&actions, kGoFd + 1);
      std::vector<std::string> env;
      for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kChildVariable, sizeof kChildVariable - 1) != 0) env.emplace_back(*e);
      env.push_back(std::string(kChildVariable) + "=1");
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char program[] = "/proc/self/exe";
      char* argv[] = {program, nullptr};
      pid_t pid = 0;
      if (::posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()) == 0) pid_ = pid;
      posix_spawn_file_actions_destroy(&actions);
    }
    for (int fd : {request, answer[1], go[0]})
      if (fd >= 0) ::close(fd);
    answer_ = answer[0];
    go_ = go[1];
    return pid_ > 0;
  }

  enum class Read { Done, Ended, Cut };
  // Reads exactly size bytes of its answer, waiting at most until deadline and
  // while stop() does not hold; cut says which of the two ended it.
  Read read(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
            const std::function<bool()>& stop, Image::DecodeEnd& cut) {
    char* p = static_cast<char*>(data);
    constexpr auto kLook = std::chrono::milliseconds(10);  // how often stop() is looked at
    while (size > 0) {
      if (stop && stop()) {
        cut = Image::DecodeEnd::Stopped;
        return Read::Cut;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        cut = Image::DecodeEnd::OutOfTime;
        return Read::Cut;
      }
      const auto wait = std::min<std::chrono::steady_clock::duration>(kLook, deadline - now);
      pollfd pfd{answer_, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (ready < 0 && errno != EINTR) return Read::Ended;
      if (ready <= 0) continue;
      ssize_t n = ::read(answer_, p, size);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return Read::Ended;
      p += n;
      size -= std::size_t(n);
    }
    return Read::Done;
  }

  bool goAhead() { return writeAll(go_, "g", 1); }

 private:
  pid_t pid_ = -1;
  int answer_ = -1;
  int go_ = -1;
};

}  // namespace

bool looksLikeSvg(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const auto first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<' && bytes.find("<svg") != std::string_view::npos;
}

Image::Decoded draw(const Request& request) {
  const auto after = [](double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(std::max(seconds, 0.0)));
  };
  Image::Decoded result;
  if (request.stop && request.stop()) {
    result.end = Image::DecodeEnd::Stopped;
    return result;
  }
  RequestHeader header{};
  std::memcpy(header.magic, kMagic, 4);
  header.fitSide = std::max(request.fitSide, 1);
  header.scale = request.scale > 0 ? request.scale : 1.0;
  header.maxSeconds = request.maxSeconds;
  Child child;
  if (!child.start(header, request.bytes)) return result;
  Image::DecodeEnd cut = Image::DecodeEnd::Refused;
  // The picture's time starts once the child runs: how long a process takes
  // to start (longer on a busy machine or under a sanitizer) is not the
  // picture's doing, and no bytes of the picture are read before.
  char started = 0;
  switch (child.read(&started, 1, after(kStartSeconds), request.stop, cut)) {
    case Child::Read::Cut: result.end = cut; return result;
    case Child::Read::Ended: return result;
    case Child::Read::Done: break;
  }
  if (started != 'r') return result;
  const auto deadline = after(request.maxSeconds);
  std::int32_t size[2] = {-1, -1};
  switch (child.read(size, sizeof size, deadline, request.stop, cut)) {
    case Child::Read::Cut: result.end = cut; return result;
    case Child::Read::Ended: return result;
    case Child::Read::Done: break;
  }
  if (size[0] <= 0 || size[1] <= 0 || size[0] > header.fitSide || size[1] > header.fitSide) return result;
  if (request.allow && !request.allow(size[0], size[1])) {
    result.end = request.refusal ? request.refusal() : Image::DecodeEnd::Refused;
    return result;
  }
  if (!child.goAhead()) return result;
  auto image = Image::create(size[0], size[1], header.scale);
  const std::size_t bytes = std::size_t(size[0]) * std::size_t(size[1]) * 4;
  switch (child.read(image->data(), bytes, deadline, request.stop, cut)) {
    case Child::Read::Cut: result.end = cut; return result;
    case Child::Read::Ended: return result;
    case Child::Read::Done: break;
  }
  result.image = std::move(image);
  result.end = Image::DecodeEnd::Decoded;
  return result;
}

}  // namespace platform::render::svg_process
