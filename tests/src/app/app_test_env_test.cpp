// The shared fixture itself: the app's requests reach the stand-in server,
// and the store and bundle are the test's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "tests/src/app/support/app_test_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;

class AppTestEnvTest : public AppTest {};

TEST_F(AppTestEnvTest, RequestsReachTheStandInServerAndStateIsPrivate) {
  // The bundle reports 1.0.0 until setRunningVersion overrides what LocalCfg::getVersions returns.
  EXPECT_EQ(LocalCfg::getVersions(), "1.0.0");
  setRunningVersion("2.3");
  EXPECT_EQ(LocalCfg::getVersions(), "2.3");

  // The key starts absent, which shows that the store carries nothing over from earlier runs.
  EXPECT_FALSE(keyValue("temporarily"));
  setKeyValue("temporarily", "noprompt");
  EXPECT_EQ(keyValue("temporarily"), "noprompt");

  Record reply;
  bool done = false;
  Account::postRequestInfo({{"platType", "I"}}, factory()->getLocalCfg()->getVersionNewMsg(),
                           [&](const Record& r, const platform::net::Error&) {
                             reply = r;
                             done = true;
                           });
  // The reply arrives later through the callback, and waitFor runs the loop until done is set.
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_TRUE(Account::isSuccess(reply));
  EXPECT_EQ(platform::base::textOf(reply["result"], "versionNbr"), "1.0");
}

}  // namespace
}  // namespace hesha::test
