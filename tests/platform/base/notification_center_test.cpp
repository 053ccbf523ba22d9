/*
 * Tests of the default notification center under the main-loop fixture. Observers are called by
 * name. An observer whose owner has expired is no longer called or counted, and a removed token
 * ends its observer. A post from another thread reaches its observer on the main thread.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "tests/support/test_env.h"

using namespace platform::base;

class NotificationCenterTest : public hesha::test::MainLoopTest {};

TEST_F(NotificationCenterTest, DeliversByNameAndStopsForExpiredOwners) {
  auto& nc = NotificationCenter::defaultCenter();
  int a = 0, b = 0;
  auto owner = std::make_shared<int>(1);
  nc.addObserver("A", [&](const Notification& n) {
    ++a;
    EXPECT_EQ(n.userInfo->at("k"), "v");
  }, owner);
  auto tok = nc.addObserver("B", [&](const Notification&) { ++b; });
  nc.post("A", {}, Record{{"k", "v"}});
  nc.post("B");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // This drops the only reference to the owner, so the next post on A must skip its observer and
  // leave the count at 0.
  owner.reset();
  nc.post("A", {}, Record{{"k", "v"}});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(nc.observerCount("A"), 0);
  nc.removeObserver(tok);
  nc.post("B");
  EXPECT_EQ(b, 1);
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadIsDeliveredOnMain) {
  auto& nc = NotificationCenter::defaultCenter();
  bool onMain = false;
  nc.addObserver("X", [&](const Notification&) { onMain = RunLoop::main().isMainThread(); });
  std::thread([&] { nc.post("X", {}, Record{{"a", 1}}); }).join();
  // Delivery crosses to the main loop, so the test waits for the flag instead of reading it at
  // once.
  EXPECT_TRUE(waitFor([&] { return onMain; }));
}
