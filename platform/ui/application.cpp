/*
 * Holds the process-wide application object. It tracks the key window, and every live window ever
 * made key, through weak references. It walks the application state one step at a time, posting a
 * notification for each step. It filters links before handing them to the open-URL hook, and it
 * compares dotted version strings. rootViewController reads through the key window, so it is null
 * once that window is gone.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <cctype>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

Application& Application::shared() {
  static Application* app = new Application();  // lives for the whole process
  return *app;
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
  keyWindow_ = window;
  // Dropping dead entries first keeps the list from growing, and the duplicate check below then
  // compares only live windows.
  std::erase_if(windows_, [](auto& w) { return w.expired(); });
  bool known = std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.lock() == window; });
  // A null window clears the key window but is not recorded, and a window made key twice is stored
  // once.
  if (window && !known) windows_.push_back(window);
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& w : windows_)
    if (auto s = w.lock()) out.push_back(s);
  return out;
}

std::shared_ptr<ViewController> Application::rootViewController() const {
  auto w = keyWindow();
  return w ? w->rootViewController() : nullptr;
}

void Application::setState(ApplicationState state) {
  auto& nc = platform::base::NotificationCenter::defaultCenter();
  auto step = [&](ApplicationState next, const char* name) {
    state_ = next;
    nc.post(name);
  };
  // Moves one state per pass, so Active to Background posts will-resign-active then
  // did-enter-background, and Background to Active posts will-enter-foreground then
  // did-become-active. Asking for the current state posts nothing.
  while (state_ != state) {
    switch (state_) {
      case ApplicationState::Active:
        step(ApplicationState::Inactive, kApplicationWillResignActive);
        break;
      case ApplicationState::Inactive:
        // From Inactive the only target below is Background; any other target goes up to Active.
        if (state == ApplicationState::Background) step(ApplicationState::Background, kApplicationDidEnterBackground);
        else step(ApplicationState::Active, kApplicationDidBecomeActive);
        break;
      case ApplicationState::Background:
        step(ApplicationState::Inactive, kApplicationWillEnterForeground);
        break;
    }
  }
}

std::string Application::sanitizedURL(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return "";
  std::string scheme = url.substr(0, colon);
  // Only the scheme is lowercased, for the comparisons; an http or https link comes back exactly
  // as given.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "http" || scheme == "https") return url;
  if (scheme != "tel") return "";
  std::string rest = url.substr(colon + 1);
  std::string prefix = "tel:";
  if (rest.rfind("//", 0) == 0) {
    prefix = "tel://";
    rest = rest.substr(2);
  }
  std::string number;
  for (char c : rest)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '*' || c == '#' || c == '-') number += c;
  // A tel link with no dialable character is refused like an unsupported scheme.
  if (number.empty()) return "";
  return prefix + number;
}

bool Application::canOpenURL(const std::string& url) const { return !sanitizedURL(url).empty(); }

bool Application::openURL(const std::string& url) {
  std::string clean = sanitizedURL(url);
  if (clean.empty()) {
    platform::base::logWarning("Application: refused to open a link of an unsupported kind");
    return false;
  }
  if (!openURL_) {
    // Links may carry user data in their query: only the kind is logged.
    platform::base::logInfo("Application: no handler to open a {} link", clean.substr(0, clean.find(':')));
    return false;
  }
  return openURL_(clean);
}

void Application::setScreen(platform::base::Size size, double scale) {
  screenSize_ = size;
  screenScale_ = scale;
}

int Application::compareVersions(std::string_view a, std::string_view b) {
  // Reads one dot-separated part as a number, skipping non-digits, and moves s past the dot. An
  // exhausted string yields 0, which is why "8" equals "8.0".
  auto next = [](std::string_view& s) {
    long v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] != '.') {
      if (std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i] - '0');
      ++i;
    }
    s = i < s.size() ? s.substr(i + 1) : std::string_view{};
    return v;
  };
  while (!a.empty() || !b.empty()) {
    long x = next(a), y = next(b);
    // "7.10" against "7.9": 7 equals 7, then 10 beats 9, giving 1.
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// These values match the member initialisers in application.h, so a reset object behaves like a
// fresh one.
void Application::reset() {
  keyWindow_.reset();
  windows_.clear();
  state_ = ApplicationState::Active;
  openURL_ = nullptr;
  screenSize_ = {320, 568};
  screenScale_ = 2;
  systemVersion_ = "8.0";
  statusBarHidden_ = false;
  iconBadgeNumber_ = 0;
}

}  // namespace platform::ui
