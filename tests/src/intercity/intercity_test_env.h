#pragma once
// What the intercity screen tests share: city time (GMT+8) on a phone set to
// English (the Chinese app still names its days in Chinese), a virtual clock
// fixed at 10:00 on Tuesday 2026-03-10, a main navigation controller in the
// key window, the stand-in server (or a scripted fake in its place), and
// waiting for a screen's request.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/text/dates.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/intercity/IntercityScreens.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {

class IntercityTest : public AppTest {
 protected:
  static constexpr const char* kToday = "2026-03-10";

  void SetUp() override {
    AppTest::SetUp();
    previousZone_ = platform::text::deviceTimeZone();
    platform::text::setDeviceTimeZone("GMT+8");
    platform::text::setDeviceLocale("en_US");
    clock().setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1773108000)));
    appConfig().setServeTime(kToday);  // as the start-up finds it
    registerIntercityViewClasses();
    nav_ = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    window()->setRootViewController(nav_);
  }
  void TearDown() override {
    platform::text::setDeviceTimeZone(previousZone_);
    platform::text::setDeviceLocale("");
    AppTest::TearDown();
  }

  // Points the user server at a scripted fake (its paths under /hesha/).
  void useFakeServer(FakeHttpServer& fake) {
    config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha";
    reinstallFactory();
  }
  static std::string fakePath(const std::optional<std::string>& method) { return "/hesha/" + method.value_or(""); }

  template <class Screen>
  std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
    nav_->pushViewController(screen, false);
    layout();
    return screen;
  }
  // Waits until the screen's request has come back, then lays out.
  template <class Screen>
  void settle(const Screen& screen) {
    ASSERT_TRUE(waitFor([&] { return !screen.isWaiting(); }));
    drain();
    layout();
  }
  std::shared_ptr<platform::ui::NavigationController> nav_;

 private:
  std::string previousZone_;
};

}  // namespace hesha::test
