/*
 * Builds paths under the sandbox's documents folder and its DownLoadFile subfolder, finds shipped
 * resources by trying the bundle and then the fallback folders in order, and removes files or
 * folders. Every filesystem call takes an error_code, so a failure gives false, no result or no
 * effect instead of throwing.
 */
#include "src/Utility/Customm/UICustommFile.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/base/record.h"
#include "platform/store/sandbox.h"

namespace fs = std::filesystem;
using platform::store::Sandbox;

namespace {

constexpr std::string_view kDownloadFolder = "DownLoadFile";

fs::path withType(std::string_view name, std::string_view type) {
  std::string file(name);
  // An empty type leaves the name as it is: ("a", "") gives "a", while ("a", "plist") gives
  // "a.plist".
  if (!type.empty()) file += "." + std::string(type);
  return fs::path(file);
}

// A file name, or names of folders within the resource folder and a file
// name ("maps/hesha.citypack"): never absolute, never "." or "..".
bool isPlainName(const fs::path& name) {
  if (name.empty() || name.is_absolute() || name.has_root_path()) return false;
  // Each path element is checked, so "maps/../x" is refused at its ".." part.
  for (const auto& part : name)
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

}  // namespace

fs::path UICustommFile::dataFilePath(std::string_view name) { return Sandbox::documents() / fs::path(name); }

std::vector<fs::path> UICustommFile::fallbackResourceFolders() {
  std::vector<fs::path> folders;
  // An unset or empty variable adds no folder; a set one comes first among the fallbacks.
  if (const char* env = std::getenv("HESHA_GENERATED"); env && *env) folders.emplace_back(env);
#ifdef HESHA_DEFAULT_GENERATED
  folders.emplace_back(HESHA_DEFAULT_GENERATED);
#endif
#ifdef HESHA_DEFAULT_RESOURCES
  folders.emplace_back(HESHA_DEFAULT_RESOURCES);
#endif
  return folders;
}

std::optional<fs::path> UICustommFile::getBundleFilePath(std::string_view name, std::string_view type) {
  fs::path file = withType(name, type);
  // A resource name is one file name: nothing may reach outside the resource folders.
  if (!isPlainName(file)) return std::nullopt;
  std::vector<fs::path> folders{Sandbox::bundle()};
  for (auto& f : fallbackResourceFolders()) folders.push_back(f);
  for (const auto& folder : folders) {
    std::error_code ec;
    fs::path candidate = folder / file;
    // An error, such as a folder that cannot be read, counts as not found, and the search moves on
    // to the next folder.
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> UICustommFile::getBundleCfgFilePath(std::string_view name) {
  return getBundleFilePath(name, "plist");
}

void UICustommFile::creatFileDownDocm() {
  std::error_code ec;
  fs::create_directories(Sandbox::documents() / kDownloadFolder, ec);
}

fs::path UICustommFile::getPathByFileName(std::string_view name, std::string_view type) {
  return Sandbox::documents() / kDownloadFolder / withType(name, type);
}

bool UICustommFile::judgeIsHaveOneFileWithPath(std::string_view path) {
  if (platform::base::isMissingText(path)) return false;
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

void UICustommFile::deleteFileWithPath(std::string_view path) {
  // This check also turns away a missing-value text before remove_all sees it.
  if (!judgeIsHaveOneFileWithPath(path)) return;
  std::error_code ec;
  fs::remove_all(fs::path(path), ec);
}

void UICustommFile::clearnCache() { deleteFileWithPath(Sandbox::caches().string()); }
