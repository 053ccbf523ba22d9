/*
 * Keeps one process-wide ScreenServices behind a mutex, starting with a do-nothing default that
 * the app can replace; showQuestion and AlertText::fromServer build on it.
 */
#include "src/Utility/Customm/ScreenServices.h"

#include <mutex>

#include "platform/base/record.h"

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
  // A null argument installs a fresh default, so screenServices never returns null.
  installed() = services ? std::move(services) : std::make_shared<ScreenServices>();
  return previous;
}

AlertText AlertText::fromServer(std::string text, std::string fallbackKey) {
  // A missing server text becomes the fallback key; for example, "(null)" with key "Retry" shows
  // the "Retry" key.
  if (platform::base::isMissingText(text)) return key(std::move(fallbackKey));
  return {std::move(text), false};
}

void showQuestion(std::string title, AlertText message, std::vector<std::string> buttons, int tag,
                  std::function<void(int buttonIndex)> onButton) {
  // The temporary shared pointer lives until showAlert returns, so a swap during the call cannot
  // destroy the instance in use.
  screenServices()->showAlert(
      AlertRequest{std::move(title), std::move(message), std::move(buttons), tag, std::move(onButton)});
}
