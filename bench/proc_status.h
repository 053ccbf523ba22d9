#pragma once
// This process's own figures as the kernel reports them in /proc/self/status,
// and those of the processes it started (its drawing processes), read by the
// memory benchmarks.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hesha::bench {

// A small /proc file's text, "" once the process is gone. Read with read(2):
// a process reaped between the open and the read fails the read (ESRCH),
// which a file stream's iterator would throw.
inline std::string procText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  ::close(fd);
  return text;
}

// A "Name:   123 kB" line of /proc/self/status, in KiB; -1 when missing.
inline long statusKb(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

// Resident memory (VmRSS) in KiB; -1 when missing.
inline long residentKb() { return statusKb("VmRSS"); }

// This process's children still running, as /proc lists them.
inline std::vector<int> runningChildren() {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = procText(entry.path() / "stat");
    const auto close = text.rfind(')');
    char state = 0;
    int parent = 0;
    if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
        parent == ::getpid() && state != 'Z')
      found.push_back(std::stoi(name));
  }
  return found;
}

// The peak resident memory (VmHWM) in KiB of any child of this process: of
// those ended, the kernel's figure; of those still running, their own.
inline long childrenPeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  long kb = usage.ru_maxrss;
  for (int pid : runningChildren()) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) kb = std::max(kb, std::stol(line.substr(6)));
  }
  return kb;
}

}  // namespace hesha::bench
