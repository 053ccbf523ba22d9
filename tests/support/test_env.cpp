/*
 * Test fixtures: a uniquely named temporary directory removed with its contents, a main-loop
 * fixture that resets the run loop and installs a virtual clock per test, and resource and
 * generated directories that environment variables can override.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <random>

#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"

namespace hesha::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("hesha-test-" + std::to_string(rd()));
    // False when the name exists already, so another random name is tried.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void MainLoopTest::SetUp() {
  platform::base::RunLoop::main().reset();
  clock_ = std::make_shared<platform::base::VirtualClock>();
  // The previous clock is kept so TearDown can put it back.
  previous_ = platform::base::setClock(clock_);
}

void MainLoopTest::TearDown() {
  // Pending work runs before the loop is reset and observers removed.
  platform::base::RunLoop::main().runUntilIdle();
  platform::base::RunLoop::main().reset();
  platform::base::NotificationCenter::defaultCenter().removeAll();
  platform::base::setClock(previous_);
}

bool MainLoopTest::waitFor(const std::function<bool()>& pred, double seconds) {
  bool ok = platform::base::RunLoop::main().runUntil(pred, seconds);
  EXPECT_TRUE(ok) << "timed out waiting";
  return ok;
}

std::filesystem::path resourcesDir() {
  if (const char* env = std::getenv("HESHA_RESOURCES")) return env;
  return std::filesystem::path(HESHA_SOURCE_DIR) / "resources";
}

std::filesystem::path generatedDir() {
  if (const char* env = std::getenv("HESHA_GENERATED")) return env;
  return std::filesystem::path(HESHA_BINARY_DIR) / "generated";
}

}  // namespace hesha::test
