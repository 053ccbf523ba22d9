#include "platform/store/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace platform::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kUniquePart = 6;  // mkstemp's XXXXXX

bool lock(int fd, int how) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A new temporary beside path, open and locked; -1 when none can be made.
int lockedTemporary(const fs::path& path, std::string& name) {
  // A sweep may take a temporary in the instant between its creation and its
  // lock; the writer then finds it unlinked and makes another.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // mkstemp gives a unique name, so two writers of one file never share a temporary.
    name = path.string() + std::string(kTemporaryMark) + std::string(kUniquePart, 'X');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const bool held = lock(fd, LOCK_EX) && ::fstat(fd, &st) == 0;
    if (held && st.st_nlink > 0) return fd;
    ::close(fd);
    if (!held) {
      ::unlink(name.c_str());
      return -1;
    }
  }
  return -1;
}

// Removes one temporary if it is a regular file that no writer holds.
bool removeIfStale(const fs::path& temp) {
  struct stat seen {};
  if (::lstat(temp.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
  int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && sameFile(seen, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Its writer is gone. The name must still be this file: a writer that
    // renamed it into place while this sweep waited has left the name empty.
    struct stat now {};
    if (::lstat(temp.c_str(), &now) == 0 && sameFile(now, opened)) removed = ::unlink(temp.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

bool writeAllAt(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
  std::error_code ec;
  fs::path folder = path.parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (ec) return false;

  std::string temp;
  int fd = lockedTemporary(path, temp);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0 && writeAllAt(fd, bytes, 0) && ::fsync(fd) == 0;
  // Renamed while still locked, so that no sweep takes it half way.
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  ok = (::close(fd) == 0) && ok;
  if (!ok) return false;
  // Make the rename itself durable.
  if (!folder.empty()) {
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
  // What earlier writers of this file left when they were cut off.
  removeStaleTemporaries(path);
  return true;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool isTemporaryOf(std::string_view name, std::string_view target) {
  if (target.empty() || name.size() != target.size() + kTemporaryMark.size() + kUniquePart) return false;
  if (!name.starts_with(target) || name.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
  for (char c : name.substr(name.size() - kUniquePart))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

int removeStaleTemporariesIn(const fs::path& folder, const std::function<bool(std::string_view)>& owns) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kTemporaryMark.size() + kUniquePart) continue;
    const std::string_view target = std::string_view(name).substr(0, name.size() - kTemporaryMark.size() - kUniquePart);
    if (isTemporaryOf(name, target) && owns(target) && removeIfStale(it->path())) ++removed;
  }
  return removed;
}

bool makePrivateFolder(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty()) return false;
  if (!fs::is_directory(folder, ec)) {
    const fs::path parent = folder.parent_path();
    if (parent != folder && !parent.empty() && !fs::is_directory(parent, ec) && !makePrivateFolder(parent))
      return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

int removeStaleTemporaries(const fs::path& path) {
  const std::string target = path.filename().string();
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return removeStaleTemporariesIn(folder, [&](std::string_view name) { return name == target; });
}

}  // namespace platform::store
