#include "platform/map/packages.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>

#include "platform/store/sandbox.h"

namespace platform::map {

namespace fs = std::filesystem;

namespace {
std::mutex& bundledMutex() {
  static std::mutex m;
  return m;
}
fs::path& bundled() {
  static fs::path p;
  return p;
}
}  // namespace

void setBundledPackagePath(const fs::path& path) {
  std::lock_guard lock(bundledMutex());
  bundled() = path;
}

fs::path bundledPackagePath() {
  std::lock_guard lock(bundledMutex());
  return bundled();
}

fs::path installedPackagesFolder() { return platform::store::Sandbox::documents() / "maps"; }

std::vector<fs::path> packagesToDraw() {
  std::vector<fs::path> out;
  std::set<std::string> codes;
  std::error_code ec;
  for (fs::directory_iterator it(installedPackagesFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".citypack" || !it->is_regular_file(ec)) continue;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  for (auto& p : out) codes.insert(p.stem().string());
  fs::path b = bundledPackagePath();
  if (!b.empty() && fs::is_regular_file(b, ec) && !codes.count(b.stem().string())) out.push_back(b);
  return out;
}

}  // namespace platform::map
