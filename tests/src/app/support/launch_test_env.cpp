/*
 * Drives the app's start for the launch tests. SetUp registers the start screens, and launch
 * builds the delegate from config(), attaches its window and drains. The other steps move a start
 * along by waiting on stored key values, advancing the test clock and tapping with the finger, so
 * launch must come before waitForStartReplies, passLoadingPage, startFromGuide or navigationStack,
 * all of which read delegate_. delegate_ and home_ live across those steps and are released in
 * TearDown after a last drain.
 */
#include "tests/src/app/support/launch_test_env.h"

#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Network/LocalCfg.h"
#include "src/app/AppScreens.h"
#include "src/app/GuideViewController.h"
#include "src/app/LodaingViewController.h"
#include "src/app/UICustomPageController.h"

namespace hesha::test {

void LaunchTest::SetUp() {
  AppTest::SetUp();
  registerStartScreens();
}

void LaunchTest::TearDown() {
  // drain runs while delegate_ and home_ are still held, before they are reset.
  drain();
  delegate_.reset();
  home_.reset();
  AppTest::TearDown();
}

void LaunchTest::registerFrameScreens() {
  registerScreen("ViewController", [this] {
    home_ = std::make_shared<HomeStandIn>();
    return home_;
  });
  for (const char* name : {"LeftViewController", "RightViewController", "BusRootViewController",
                           "SecretaryViewController", "MessageBoxViewController", "RealBusTimeViewController"}) {
    // Each factory captures its own copy of the name, so every call makes a fresh StandInScreen
    // that answers with that class name.
    std::string className = name;
    registerScreen(className, [className] { return std::make_shared<StandInScreen>(className); });
  }
}

void LaunchTest::storeReturningUser() {
  // An absent version is stored as an empty string rather than skipped.
  setKeyValue("SAVE_BUNDLE_VERSION", LocalCfg::getVersions().value_or(""));
  setKeyValue("DataBaseVersion", platform::base::textOf(config(), "DATABASEVERSION"));
}

std::shared_ptr<AppDelegate> LaunchTest::launch(const platform::base::Record& launchOptions) {
  delegate_ = AppDelegate::create(config());
  // A false return fails the test but does not stop it; the window is still attached and drained.
  EXPECT_TRUE(delegate_->didFinishLaunchingWithOptions(launchOptions));
  attachWindow(delegate_->window());
  drain();
  return delegate_;
}

void LaunchTest::waitForStartReplies() {
  // The interval fetch writes VERSION_ALERT_INTERVAL_TIME and the map-cloud
  // fetch LBS_AK; the loading page's reply arrives with them or shortly after.
  waitFor([&] { return keyValue("VERSION_ALERT_INTERVAL_TIME") && keyValue("LBS_AK") && keyValue("DESKEY"); });
}

void LaunchTest::passLoadingPage() {
  auto page = delegate_->loadingPage();
  ASSERT_TRUE(page);
  // The reply schedules the hand-over (at most 2.0 s later); the fade takes 1.0 s more.
  waitFor([&] { return page->isLeaving(); });
  // The leave delay and then the fade are added to the clock so both scheduled steps come due;
  // drain then runs what they queued.
  clock().advance(LodaingViewController::kLeaveAfterAnswerDelay);
  clock().advance(AppDelegate::kLoadingFadeDuration);
  drain();
}

void LaunchTest::startFromGuide() {
  auto guide = delegate_->guidePage();
  ASSERT_TRUE(guide);
  auto button = guide->pageView()->startButton();
  ASSERT_TRUE(button);
  // The button sits on the last page: swipe there first.
  for (size_t page = 1; page < guide->pageView()->pageCount(); ++page) {
    finger().swipe({280, 300}, {40, 300});
    clock().advance(1);
  }
  // Layout runs before the tap so the button's frame, and so centerOf, reflects the last page.
  layout();
  finger().tap(platform::ui::TouchDriver::centerOf(*button));
  drain();
}

std::vector<std::string> LaunchTest::navigationStack() const {
  std::vector<std::string> names;
  // With no main navigation controller yet, the list stays empty.
  if (auto nav = delegate_->getMianNav())
    for (auto& screen : nav->viewControllers()) names.push_back(screen->className());
  return names;
}

}  // namespace hesha::test
