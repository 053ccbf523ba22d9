#pragma once
// Tests of the app's start: AppTest plus the application delegate, stand-ins
// for the screens the frame makes by class name (home grid, side menus, the
// pages kept for push jumps), and the steps of a start (launch, the version
// reply, the loading page's fade, the guide's start button).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

#include "src/app/AppDelegate.h"
#include "tests/src/app/support/app_test_env.h"

namespace hesha::test {

// A screen that answers to the class name it stands in for.
class StandInScreen : public platform::ui::ViewController {
 public:
  explicit StandInScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// The home grid's stand-in: counts what the delegate asks of it.
class HomeStandIn : public StandInScreen, public HomeScreenRole {
 public:
  HomeStandIn() : StandInScreen("ViewController") {}
  void refreshBusCollectionUI() override { ++refreshes; }
  std::shared_ptr<platform::ui::View> getBusCollection() override { return busCollection; }
  int refreshes = 0;
  std::shared_ptr<platform::ui::View> busCollection;
};

class LaunchTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers stand-ins for the home grid, both menus and the four kept pages.
  void registerFrameScreens();
  // The state a returning user leaves: this version and database version stored.
  void storeReturningUser();
  // Makes the delegate from config() and launches it; the test then drives its window.
  std::shared_ptr<AppDelegate> launch(const platform::base::Record& launchOptions = platform::base::Record::object());
  std::shared_ptr<AppDelegate> delegate() const { return delegate_; }
  // Waits for the start-up fetches and the version reply to be handled.
  void waitForStartReplies();
  // From the loading page to the main view: the reply, the 1.0 s wait, the 1.0 s fade.
  void passLoadingPage();
  // Taps "Start Loading" on the guide's last page and lets the hand-over run.
  void startFromGuide();
  // The class names on the main navigation stack, bottom first.
  std::vector<std::string> navigationStack() const;

  std::shared_ptr<HomeStandIn> home_;

 private:
  std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace hesha::test
