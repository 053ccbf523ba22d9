#include "platform/store/sandbox.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/store/atomic_file.h"

namespace platform::store {

namespace fs = std::filesystem;

namespace {

std::mutex& mutex() {
  static std::mutex m;
  return m;
}
fs::path& rootOverride() {
  static fs::path p;
  return p;
}
fs::path& bundleOverride() {
  static fs::path p;
  return p;
}

fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? fs::path(value) : fs::path();
}

// Whether this process has not yet swept the folder (and now counts it as swept).
bool firstVisit(const fs::path& folder) {
  static std::set<fs::path> swept;
  std::lock_guard lock(mutex());
  return swept.insert(folder).second;
}

// The sandbox's folders are the app's alone (0700), from the root down;
// tightened every time, as a folder made by hand or an older build may be wider.
fs::path made(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path top = Sandbox::root();
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    ::chmod(p.c_str(), 0700);
    if (p == top || p == p.parent_path()) break;
  }
  // Once a run, the temporary files that writes cut off by the end of an
  // earlier run left behind go; only those of the atomic writer, unheld.
  if (firstVisit(folder)) removeStaleTemporariesIn(folder, [](std::string_view) { return true; });
  return folder;
}

}  // namespace

fs::path Sandbox::root() {
  {
    std::lock_guard lock(mutex());
    if (!rootOverride().empty()) return rootOverride();
  }
  if (fs::path env = fromEnvironment("HESHA_SANDBOX"); !env.empty()) return env;
  if (fs::path data = fromEnvironment("XDG_DATA_HOME"); !data.empty()) return data / "hesha" / "sandbox";
  if (fs::path home = fromEnvironment("HOME"); !home.empty()) return home / ".local" / "share" / "hesha" / "sandbox";
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return (ec ? fs::path("/tmp") : temp) / "hesha-sandbox";
}

void Sandbox::setRoot(const fs::path& root) {
  std::lock_guard lock(mutex());
  rootOverride() = root;
}

fs::path Sandbox::documents() { return made(root() / "Documents"); }
fs::path Sandbox::caches() { return made(root() / "Library" / "Caches"); }
fs::path Sandbox::preferences() { return made(root() / "Library" / "Preferences"); }
fs::path Sandbox::tmp() { return made(root() / "tmp"); }
fs::path Sandbox::cookies() { return made(root() / "Library" / "Cookies"); }

fs::path Sandbox::keychain() { return made(root() / "keychain"); }

fs::path Sandbox::bundle() {
  {
    std::lock_guard lock(mutex());
    if (!bundleOverride().empty()) return bundleOverride();
  }
  if (fs::path env = fromEnvironment("HESHA_RESOURCES"); !env.empty()) return env;
  std::error_code ec;
  return fs::current_path(ec) / "resources";
}

void Sandbox::setBundle(const fs::path& bundle) {
  std::lock_guard lock(mutex());
  bundleOverride() = bundle;
}

}  // namespace platform::store
