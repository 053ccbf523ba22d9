#pragma once
// A key window the size of the screen and a finger to drive it, on a
// virtual clock; every test starts with no animations and no first responder.
#include <memory>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/responder.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "tests/support/test_env.h"

namespace hesha::test {

class UiTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    platform::ui::Application::shared().reset();
    platform::ui::cancelAllAnimations();
    window = std::make_shared<platform::ui::Window>();
    window->makeKeyAndVisible();
    finger = std::make_unique<platform::ui::TouchDriver>(window);
  }
  void TearDown() override {
    platform::ui::cancelAllAnimations();
    if (auto r = platform::ui::Responder::firstResponder()) r->resignFirstResponder();
    finger.reset();
    window.reset();
    platform::ui::Application::shared().reset();
    MainLoopTest::TearDown();
  }

  std::shared_ptr<platform::ui::Window> window;
  std::unique_ptr<platform::ui::TouchDriver> finger;
};

}  // namespace hesha::test
