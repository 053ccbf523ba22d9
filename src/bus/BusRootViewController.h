#pragma once
// The bus home: three tabs, line search, stop search and the transfer form,
// each at the root of a navigation controller of its own (a tab's screens
// push there), so the outer navigation bar hides while the home shows.
// Tabs not built yet (made by name) are left out. Main thread only.
#include <memory>
#include <string>

#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class TabBarController;
}

// What a tab screen asks of the bus home: its back item leaves the home.
class BusHomeRole {
 public:
  virtual ~BusHomeRole() = default;
  virtual void backToHome() = 0;
};

// A tab screen that leaves through the home.
class BusTabScreen {
 public:
  virtual ~BusTabScreen() = default;
  void setDelegate(std::weak_ptr<BusHomeRole> home) { delegate_ = std::move(home); }
  void backHome() {
    if (auto home = delegate_.lock()) home->backToHome();
  }

 private:
  std::weak_ptr<BusHomeRole> delegate_;
};

class BusRootViewController : public BasicViewController, public BusHomeRole {
 public:
  static constexpr const char* kClassName = "BusRootViewController";
  BusRootViewController();
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Pops the bus home, animated.
  void backToHome() override;
  void selectCityList() {}

  std::shared_ptr<platform::ui::TabBarController> tabBar() const { return tabBar_; }

 private:
  std::shared_ptr<platform::ui::TabBarController> tabBar_;
};
