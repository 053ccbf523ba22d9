/*
 * Resolves the resources folder in this order: a path given to setResourcesPath, then a non-empty
 * HESHA_RESOURCES variable, then "resources" relative to the working directory.
 */
#include "platform/ui/bundle.h"

#include <cstdlib>
#include <optional>

#include "platform/render/image.h"

namespace platform::ui {

namespace {
std::optional<std::filesystem::path> gResources;
}

std::filesystem::path resourcesPath() {
  if (gResources) return *gResources;
  if (const char* env = std::getenv("HESHA_RESOURCES"); env && *env) return env;
  return "resources";
}

void setResourcesPath(const std::filesystem::path& path) {
  gResources = path;
  platform::render::setImageSearchPath(path);
}

}  // namespace platform::ui
