/*
 * Tests of the main run loop under the fixture's virtual clock. Timers fire in due order only as
 * the clock advances, a repeating timer can stop itself from its own callback, and work posted
 * from background threads runs on the main thread.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/background_queue.h"
#include "platform/base/run_loop.h"
#include "tests/support/test_env.h"

using namespace platform::base;

class RunLoopTest : public hesha::test::MainLoopTest {};

TEST_F(RunLoopTest, TimersFireInDueOrderAsTheVirtualClockAdvances) {
  std::vector<std::string> seen;
  auto& loop = RunLoop::main();
  loop.postAfter(2.0, [&] { seen.push_back("b@2"); });
  loop.postAfter(1.0, [&] { seen.push_back("a@1"); });
  auto rep = loop.schedule(0.5, true, [&] { seen.push_back("r"); });
  loop.post([&] { seen.push_back("now"); });
  // runUntilIdle runs only what is due now, so the timers wait for the clock.
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"now"});
  clock().advance(1.0);
  // Advancing 1.0 fires the repeat at 0.5 and again at 1.0. a@1, due at 1.0 too, comes before the
  // second repeat.
  EXPECT_EQ(seen, (std::vector<std::string>{"now", "r", "a@1", "r"}));
  rep->invalidate();
  clock().advance(5.0);
  EXPECT_EQ(seen.back(), "b@2");
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(RunLoopTest, TimerCanInvalidateItselfAndScheduleMore) {
  int ticks = 0, later = 0;
  TimerRef t;
  t = RunLoop::main().schedule(1.0, true, [&] {
    if (++ticks == 3) t->invalidate();
  });
  double start = clock().now();
  RunLoop::main().postAfter(0.5, [&] { RunLoop::main().postAfter(0.5, [&] { ++later; }); });
  // The timer posted from inside a callback is due at 1.0, within this span, so it fires too.
  clock().advance(10);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(later, 1);
  EXPECT_DOUBLE_EQ(clock().now(), start + 10);
}

TEST_F(RunLoopTest, WorkPostedFromOtherThreadsRunsOnTheMainThread) {
  std::atomic<int> count{0};
  bool allMain = true;
  for (int i = 0; i < 4; ++i)
    dispatchBackground([&] {
      RunLoop::main().post([&] {
        allMain = allMain && RunLoop::main().isMainThread();
        ++count;
      });
    });
  EXPECT_TRUE(waitFor([&] { return count == 4; }));
  EXPECT_TRUE(allMain);
}
