#pragma once
// The city packages the map draws: the one the app bundles (its path is set at
// start) and those the offline-map service installs as <code>.citypack in
// documents/maps. An installed package replaces the bundled one of its code.
#include <filesystem>
#include <string>
#include <vector>

namespace platform::map {

// Posted on the main loop (platform::base::NotificationCenter) after a package
// is installed or deleted; map views reopen their packages on it.
inline constexpr const char* kMapDataChangedNotification = "MapDataChanged";

void setBundledPackagePath(const std::filesystem::path& path);
std::filesystem::path bundledPackagePath();
// <documents>/maps (not created here).
std::filesystem::path installedPackagesFolder();
// Every installed package, then the bundled one unless an installed package has its code; existing files only.
std::vector<std::filesystem::path> packagesToDraw();

// What a package file says of itself (its metadata); version 0 when it cannot be read.
struct PackageMeta {
  std::string code, name, province;
  int version = 0;
};
PackageMeta readPackageMeta(const std::filesystem::path& file);
// The same, each file read once and again only once it has been replaced (by
// its inode, size and times), for questions asked often, such as the picker's;
// any thread. Installing and listing read the file itself.
PackageMeta cachedPackageMeta(const std::filesystem::path& file);

// Whether a package of packagesToDraw() is the city of that name ("沙洲市"):
// a city without one draws no map until it is downloaded. Lists the packages
// folder; their files were read when the map opened them, off the main loop.
bool drawsCity(const std::string& name);

}  // namespace platform::map
