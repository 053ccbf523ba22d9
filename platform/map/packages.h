#pragma once
// The city packages the map draws: the one the app bundles (its path is set at
// start) and those the offline-map service installs as <code>.citypack in
// documents/maps. An installed package replaces the bundled one of its code.
#include <filesystem>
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

}  // namespace platform::map
