#pragma once
// The application's resources folder: interface files (ui/), localisation
// tables (l10n/) and images (images/, read by platform::render). Defaults to
// $HESHA_RESOURCES, else ./resources.
#include <filesystem>

namespace platform::ui {

std::filesystem::path resourcesPath();
// Also points platform::render's image search at the same folder.
void setResourcesPath(const std::filesystem::path& path);

}  // namespace platform::ui
