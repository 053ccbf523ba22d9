#pragma once
// Paths in the app's documents folder and of the resources shipped with the
// app, and a few file chores.
//
// Resources are looked up in the bundle (platform::store::Sandbox::bundle(),
// which tests and the runner may point at a folder of their own), then in the
// build's generated folder (files the build makes, such as the city database),
// then in the project's resources folder. The first folder holding the file wins.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class UICustommFile {
 public:
  // <documents>/<name>. The documents folder is created if missing.
  static std::filesystem::path dataFilePath(std::string_view name);
  // The resource <name>.plist, or nothing when no resource folder holds it.
  static std::optional<std::filesystem::path> getBundleCfgFilePath(std::string_view name);
  // The resource <name>.<type> (no type: the name as it is), or nothing.
  static std::optional<std::filesystem::path> getBundleFilePath(std::string_view name, std::string_view type);
  // The folders searched after the bundle, in order (HESHA_GENERATED, then the
  // build's own generated and resources folders).
  static std::vector<std::filesystem::path> fallbackResourceFolders();

  // <documents>/DownLoadFile, made with any missing parents.
  static void creatFileDownDocm();
  // <documents>/DownLoadFile/<name>.<type>.
  static std::filesystem::path getPathByFileName(std::string_view name, std::string_view type);
  // Whether a file or folder exists at path; false for a missing-value text.
  static bool judgeIsHaveOneFileWithPath(std::string_view path);
  // Removes what is at path (a folder with its contents); a missing-value text
  // or a missing path does nothing. Errors are ignored.
  static void deleteFileWithPath(std::string_view path);
  // Removes the app's caches folder.
  static void clearnCache();
};
