#pragma once
// The application object: the key window, the application state with its
// notifications, opening links, and what the device reports about itself
// (screen size and scale, system version). One per process; main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/geometry.h"

namespace platform::ui {

class ViewController;
class Window;

enum class ApplicationState { Active, Inactive, Background };

// Posted on the default notification centre when the state changes; the object is empty.
inline constexpr const char* kApplicationWillResignActive = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackground = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForeground = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActive = "ApplicationDidBecomeActiveNotification";

class Application {
 public:
  static Application& shared();

  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& window);
  // Windows that have been made key and are still alive.
  std::vector<std::shared_ptr<Window>> windows() const;
  // The key window's root screen.
  std::shared_ptr<ViewController> rootViewController() const;

  ApplicationState state() const { return state_; }
  // Moves to state, posting the notifications of each step on the way
  // (active → inactive → background and back).
  void setState(ApplicationState state);

  // Hands an http, https or tel link to the device (the open-URL hook); a
  // tel link keeps only digits and "+*#-" in its number. Other schemes are
  // refused. True when the hook took the link.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  // The cleaned link openURL would hand over, or "" when it is refused.
  static std::string sanitizedURL(const std::string& url);
  void setOpenURLHandler(std::function<bool(const std::string&)> handler) { openURL_ = std::move(handler); }

  platform::base::Size screenSize() const { return screenSize_; }
  platform::base::Rect screenBounds() const { return {{0, 0}, screenSize_}; }
  double screenScale() const { return screenScale_; }
  void setScreen(platform::base::Size size, double scale);

  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
  // Compares dotted versions part by part as numbers ("7.10" > "7.9", "8" == "8.0"): -1, 0 or 1.
  static int compareVersions(std::string_view a, std::string_view b);
  bool systemVersionAtLeast(std::string_view version) const { return compareVersions(systemVersion_, version) >= 0; }

  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
  double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }
  int iconBadgeNumber() const { return iconBadgeNumber_; }
  void setIconBadgeNumber(int number) { iconBadgeNumber_ = number; }

  // Back to the start: no windows, active, default screen and version, no hook (tests).
  void reset();

 private:
  Application() = default;
  std::weak_ptr<Window> keyWindow_;
  std::vector<std::weak_ptr<Window>> windows_;
  ApplicationState state_ = ApplicationState::Active;
  std::function<bool(const std::string&)> openURL_;
  platform::base::Size screenSize_{320, 568};
  double screenScale_ = 2;
  std::string systemVersion_ = "8.0";
  bool statusBarHidden_ = false;
  int iconBadgeNumber_ = 0;
};

}  // namespace platform::ui
