#pragma once
// This process's own figures as the kernel reports them in /proc/self/status,
// read by the memory benchmarks.
#include <fstream>
#include <string>

namespace hesha::bench {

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

}  // namespace hesha::bench
