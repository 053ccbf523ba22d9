#include "platform/map/packages.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/store/sandbox.h"
#include "platform/store/statement.h"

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

PackageMeta readPackageMeta(const fs::path& file) {
  PackageMeta meta;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    try {
      platform::store::Statement rows(db, "SELECT key, value FROM metadata");
      while (rows.step()) {
        const std::string key = rows.text(0), value = rows.text(1);
        if (key == "code") meta.code = value;
        if (key == "name") meta.name = value;
        if (key == "province") meta.province = value;
        if (key == "version") meta.version = std::atoi(value.c_str());
      }
    } catch (const platform::store::SqlError&) {
      // No package, or a damaged one: what was read stands.
    }
  }
  sqlite3_close(db);
  return meta;
}

namespace {

// Which version of a file: packages are replaced by renaming a new file over
// the old one, never rewritten in place, so a new one is a new file.
using FileVersion = std::tuple<dev_t, ino_t, off_t, long long, long long>;

std::optional<FileVersion> versionOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// What each package file says of itself, by path, as long as the file stays
// the same: the picker asks at every address, and a file is opened once.
struct MetaCache {
  std::mutex mutex;
  std::map<fs::path, std::pair<FileVersion, PackageMeta>> byPath;
};
MetaCache& metaCache() {
  static auto* cache = new MetaCache();
  return *cache;
}

}  // namespace

PackageMeta cachedPackageMeta(const fs::path& file) {
  const auto version = versionOf(file);
  if (!version) return {};
  auto& cache = metaCache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.byPath.find(file);
    if (it != cache.byPath.end() && it->second.first == *version) return it->second.second;
  }
  PackageMeta meta = readPackageMeta(file);
  std::lock_guard lock(cache.mutex);
  cache.byPath[file] = {*version, meta};
  return meta;
}

bool drawsCity(const std::string& name) {
  if (name.empty()) return false;
  for (const auto& file : packagesToDraw())
    if (cachedPackageMeta(file).name == name) return true;
  return false;
}

}  // namespace platform::map
