/*
 * Helpers for the core-service tests: loading the shipped configuration, pointing its server
 * addresses at a loopback port, and the CoreTest fixture. SetUp roots the sandbox in a temporary
 * directory and swaps in the recording screens, keeping the services they replace. TearDown resets
 * the ClassFactory, then undoes the setup in reverse order.
 */
#include "tests/src/Utility/Customm/core_test_env.h"

#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"

namespace hesha::test {

using platform::base::Record;

ScreenRef fakeScreen() { return std::make_shared<platform::ui::ViewController>(); }

ViewRef fakeView() { return std::make_shared<platform::ui::View>(); }

Record appConfig() {
  auto config = platform::store::readPlist(resourcesDir() / "LocalCfg.plist");
  EXPECT_TRUE(config.has_value()) << "resources/LocalCfg.plist";
  // A missing file fails the test but still returns an empty object, so the caller can go on.
  return config.value_or(Record::object());
}

Record configForPort(int port) {
  Record config = appConfig();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  config["HttpServerUserAddr"] = base + "/hesha/";
  config["HttpServerMapAddr"] = base + "/lbs/";
  config["HttpSeverMapTrafficAddr"] = base + "/traffic/";
  return config;
}

void CoreTest::SetUp() {
  MainLoopTest::SetUp();
  platform::store::Sandbox::setRoot(sandbox_.path());
  // The services returned here are restored in TearDown.
  previousScreens_ = setScreenServices(screens_);
}

void CoreTest::TearDown() {
  // The factory is released before the main loop is torn down, and the sandbox root is cleared
  // last.
  ClassFactory::resetInstance();
  factory_.reset();
  MainLoopTest::TearDown();
  setScreenServices(previousScreens_);
  platform::store::Sandbox::setRoot({});
}

std::shared_ptr<ClassFactory> CoreTest::install(const Record& config) {
  factory_ = ClassFactory::init(std::make_shared<LocalCfg>(config));
  return factory_;
}

// factory_ is dereferenced without a check, so install must have been called first.
std::string CoreTest::keyValueTable() const { return factory_->getLocalCfg()->getVersionMsgFile().value_or(""); }

void CoreTest::logIn(const std::string& userId) { LocalCfg::saveUserCode("", "login", "name", userId, "", ""); }

void CoreTest::logOut() { LocalCfg::deleteUserCode(); }

}  // namespace hesha::test
