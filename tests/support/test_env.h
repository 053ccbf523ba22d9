#pragma once
// The harness every test uses: a virtual clock on a clean main loop, and a
// private temporary folder that is removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/clock.h"

namespace hesha::test {

// A fresh temporary folder for one test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Base fixture: virtual clock installed, main loop emptied before and after.
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  platform::base::VirtualClock& clock() { return *clock_; }
  // Runs the main loop (real time) until pred holds; fails the test on time-out.
  bool waitFor(const std::function<bool()>& pred, double seconds = 10.0);

 private:
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previous_;
};

// The project's resources/ folder and the build's generated folder.
std::filesystem::path resourcesDir();
std::filesystem::path generatedDir();

}  // namespace hesha::test
