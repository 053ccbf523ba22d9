#include "src/Utility/Customm/ScreenServices.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<ScreenServices>& installed() {
  static std::shared_ptr<ScreenServices> services = std::make_shared<ScreenServices>();
  return services;
}
}  // namespace

std::shared_ptr<ScreenServices> screenServices() {
  std::lock_guard lock(gMutex);
  return installed();
}

std::shared_ptr<ScreenServices> setScreenServices(std::shared_ptr<ScreenServices> services) {
  std::lock_guard lock(gMutex);
  auto previous = installed();
  installed() = services ? std::move(services) : std::make_shared<ScreenServices>();
  return previous;
}
