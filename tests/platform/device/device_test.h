#pragma once
// The device tests' fixture: a virtual clock on a clean main loop, a private
// sandbox, and every device service back in its start state.
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/device/application_state.h"
#include "platform/device/local_notifications.h"
#include "platform/device/location.h"
#include "platform/device/open_url.h"
#include "platform/device/push_service.h"
#include "platform/device/share_service.h"
#include "platform/device/sounds.h"
#include "platform/device/text_messages.h"
#include "platform/device/usage_report.h"
#include "platform/store/sandbox.h"
#include "tests/support/test_env.h"

namespace hesha::test {

class DeviceTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    resetDevice();
    platform::store::Sandbox::setRoot(sandbox.path());
    {
      std::lock_guard lock(logMutex());
      logged().clear();
    }
    platform::base::setLogSink([](platform::base::LogLevel, std::string_view text) {
      std::lock_guard lock(logMutex());
      logged().emplace_back(text);
    });
  }
  void TearDown() override {
    platform::base::setLogSink(nullptr);
    resetDevice();
    platform::store::Sandbox::setRoot({});
    MainLoopTest::TearDown();
  }

  static void resetDevice() {
    using namespace platform::device;
    LocationServices::reset();
    LocationSimulator::reset();
    PushService::shared().reset();
    LocalNotifications::shared().reset();
    SoundRecorder::reset();
    UsageReport::reset();
    URLOpener::reset();
    ShareService::shared().reset();
    Carrier::reset();
    MessageComposer::reset();
    setApplicationStateProvider({});
    setIconBadgeNumber(0);
  }

  // Runs what the main loop has due now.
  static void runLoop() { platform::base::RunLoop::main().runUntilIdle(); }

  // Everything logged during the test; HTTP workers log too, on their own threads.
  static std::vector<std::string>& logged() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static bool loggedAnything(const std::string& needle) {
    std::lock_guard lock(logMutex());
    for (const auto& line : logged())
      if (line.find(needle) != std::string::npos) return true;
    return false;
  }

  TempDir sandbox;
};

}  // namespace hesha::test
