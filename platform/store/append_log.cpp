#include "platform/store/append_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/store/atomic_file.h"

namespace platform::store {

namespace fs = std::filesystem;

namespace {

// Where the last whole line ends: just past the last newline, 0 when there is none.
bool endOfWholeLines(int fd, off_t size, off_t& end) {
  char buffer[4096];
  for (off_t stop = size; stop > 0;) {
    const off_t start = std::max<off_t>(0, stop - static_cast<off_t>(sizeof buffer));
    const size_t want = static_cast<size_t>(stop - start);
    size_t got = 0;
    while (got < want) {
      ssize_t n = ::pread(fd, buffer + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    for (size_t i = want; i > 0; --i)
      if (buffer[i - 1] == '\n') {
        end = start + static_cast<off_t>(i);
        return true;
      }
    stop = start;
  }
  end = 0;
  return true;
}

// `text` is whole lines, each ending in a newline.
bool appendLocked(int fd, std::string_view text, bool& first) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  off_t end = 0;
  if (!endOfWholeLines(fd, st.st_size, end)) return false;
  // A torn tail is an append whose process ended mid-write: it was never read, and goes.
  if (end != st.st_size && ::ftruncate(fd, end) != 0) return false;
  first = end == 0;
  if (!writeAllAt(fd, text, end) || ::fdatasync(fd) != 0) {
    // Leave no torn line behind, as far as the file still lets us.
    if (::ftruncate(fd, end) == 0) ::fdatasync(fd);
    return false;
  }
  return true;
}

}  // namespace

bool appendLine(const fs::path& file, std::string_view line, mode_t mode) {
  if (line.find('\n') != std::string_view::npos) return false;
  std::string text(line);
  text += '\n';
  return appendLines(file, text, mode);
}

bool appendLines(const fs::path& file, std::string_view text, mode_t mode) {
  if (text.empty() || text.back() != '\n') return false;
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  bool first = false;
  bool ok = locked == 0 && appendLocked(fd, text, first);
  ok = (::close(fd) == 0) && ok;
  // The first line may have made the file: make its name durable too.
  if (ok && first && !folder.empty()) {
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
  return ok;
}

std::vector<std::string> readLines(const fs::path& file) {
  std::vector<std::string> lines;
  const std::optional<std::string> bytes = readWholeFile(file);
  if (!bytes) return lines;
  std::string_view rest = *bytes;
  // What follows the last newline is an append not yet whole.
  for (size_t newline; (newline = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(newline + 1))
    lines.emplace_back(rest.substr(0, newline));
  return lines;
}

}  // namespace platform::store
