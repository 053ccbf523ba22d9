#pragma once
// The toolkit's side of what the core asks of it (ScreenServices): alerts as
// alert views, the login page made through the screen registry (pushed on the
// main navigation controller, or presented in a page wrapper), pops, opening
// addresses through the device, the screen's pixel size, map buttons and
// lines, unread badges, borders and images. Main thread only.
#include <functional>
#include <memory>

#include "src/Utility/Customm/ScreenServices.h"

namespace platform::ui {
class NavigationController;
}

class ScreenServicesImpl : public ScreenServices {
 public:
  using MainNavigationLookup = std::function<std::shared_ptr<platform::ui::NavigationController>()>;
  // The class name the login page is registered under.
  static constexpr const char* kLoginScreen = "LoginViewController";

  // mainNavigation finds the main navigation controller; without one, the
  // first navigation controller under the key window's root is taken.
  explicit ScreenServicesImpl(MainNavigationLookup mainNavigation = {});

  void showAlert(AlertRequest alert) override;
  bool isAlertShowing(int tag) const override;
  void pushLoginPage() override;
  void presentLoginPage(const ScreenRef& over) override;
  void popScreen(const ScreenRef& screen) override;
  bool openURL(const std::string& address) override;
  platform::base::Size mainScreenPixelSize() const override;
  void addMapButton(const ScreenRef& screen, MapButtonRequest button) override;
  void addLine(const ScreenRef& screen, platform::base::Rect frame, platform::base::Color color) override;
  BadgeViews makeBadge(platform::base::Rect containerFrame) override;
  void setBadgeText(const ViewRef& badge, const std::string& text) override;
  void setBorder(const ViewRef& view, const BorderStyle& style) override;

  // The first navigation controller in the key window's screens (breadth first from its root).
  static std::shared_ptr<platform::ui::NavigationController> findMainNavigation();

 private:
  std::shared_ptr<platform::ui::NavigationController> mainNavigation() const;
  MainNavigationLookup lookup_;
};

// Installs the toolkit's services for the core; the app's start-up calls it.
void installToolkitScreenServices(ScreenServicesImpl::MainNavigationLookup mainNavigation = {});
