/*
 * Holds the process's one LocalCfg behind a mutex, building the shipped one lazily on first read;
 * installAppConfig swaps or clears it.
 */
#include "src/Network/AppConfig.h"

#include <mutex>

#include "src/Network/LocalCfg.h"

namespace {
std::mutex gMutex;
std::shared_ptr<LocalCfg> gConfig;
}  // namespace

std::shared_ptr<LocalCfg> sharedAppConfig() {
  std::lock_guard lock(gMutex);
  if (!gConfig) gConfig = std::make_shared<LocalCfg>();
  return gConfig;
}

LocalCfg& appConfig() { return *sharedAppConfig(); }

void installAppConfig(std::shared_ptr<LocalCfg> cfg) {
  std::lock_guard lock(gMutex);
  gConfig = std::move(cfg);
}
