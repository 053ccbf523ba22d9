#include "platform/base/background_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Tasks that hold their worker until the test lets each go, and the order
// the tasks started in.
struct Gates {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;
  std::vector<std::string> open;

  // The task holds the gates: a test that ends early leaves them to it.
  static std::function<void()> task(const std::shared_ptr<Gates>& self, std::string name, bool held) {
    return [self, name, held] {
      std::unique_lock lock(self->mutex);
      self->started.push_back(name);
      self->changed.notify_all();
      if (held)
        self->changed.wait(lock,
                           [&] { return std::find(self->open.begin(), self->open.end(), name) != self->open.end(); });
    };
  }
  void letGo(const std::string& name) {
    std::lock_guard lock(mutex);
    open.push_back(name);
    changed.notify_all();
  }
  // Waits (10 s at most) until `count` tasks have started: the first of them, in order.
  std::vector<std::string> startedOnce(size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() >= count; });
    return {started.begin(), started.begin() + std::ptrdiff_t(std::min(count, started.size()))};
  }
};

}  // namespace

// One group's slow pictures (a hostile page's, or the avatars') hold no other
// group's: a group's run one at a time, so that while one of them holds a
// worker, another group's run on the next, not behind the rest of that group.
TEST(PicturesQueueTest, AGroupsSlowPicturesHoldNoOtherGroups) {
  static_assert(platform::base::kPictureWorkers == 2, "the order below is for two workers");
  auto gates = std::make_shared<Gates>();
  const char avatars = 0, page = 0, next = 0;
  using platform::base::dispatchPictures;

  dispatchPictures(&avatars, Gates::task(gates, "avatar 1", true));
  dispatchPictures(&avatars, Gates::task(gates, "avatar 2", true));
  ASSERT_EQ(gates->startedOnce(1).size(), 1u);
  dispatchPictures(&page, Gates::task(gates, "page 1", false));
  dispatchPictures(&page, Gates::task(gates, "page 2", false));
  EXPECT_EQ(gates->startedOnce(3), (std::vector<std::string>{"avatar 1", "page 1", "page 2"}))
      << "a held avatar leaves the page a worker, and holds the other avatars";

  // A page held too: a third group waits for a worker, and groups take
  // their turns, the one served least lately first.
  dispatchPictures(&page, Gates::task(gates, "page 3", true));
  dispatchPictures(&page, Gates::task(gates, "page 4", false));
  ASSERT_EQ(gates->startedOnce(4).size(), 4u);
  dispatchPictures(&next, Gates::task(gates, "next page 1", false));
  gates->letGo("avatar 1");
  gates->letGo("avatar 2");
  EXPECT_EQ(gates->startedOnce(6),
            (std::vector<std::string>{"avatar 1", "page 1", "page 2", "page 3", "avatar 2", "next page 1"}));
  gates->letGo("page 3");
  platform::base::drainBackground();
  EXPECT_EQ(gates->startedOnce(7).back(), "page 4");
}

// With one worker left and several groups waiting, the groups take turns, a
// picture each: a page of many pictures does not hold the next page's behind
// all of its own.
TEST(PicturesQueueTest, WaitingGroupsTakeTurns) {
  static_assert(platform::base::kPictureWorkers == 2, "one worker held, one free");
  auto gates = std::make_shared<Gates>();
  const char held = 0, gate = 0, page = 0, next = 0;
  using platform::base::dispatchPictures;

  // Both workers held while every group's pictures are queued.
  dispatchPictures(&held, Gates::task(gates, "held", true));
  dispatchPictures(&gate, Gates::task(gates, "gate", true));
  ASSERT_EQ(gates->startedOnce(2).size(), 2u);
  for (const char* name : {"page 1", "page 2", "page 3"}) dispatchPictures(&page, Gates::task(gates, name, false));
  for (const char* name : {"next 1", "next 2"}) dispatchPictures(&next, Gates::task(gates, name, false));
  gates->letGo("gate");
  const auto started = gates->startedOnce(7);
  gates->letGo("held");
  platform::base::drainBackground();
  ASSERT_EQ(started.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(started.begin() + 2, started.end()),
            (std::vector<std::string>{"page 1", "next 1", "page 2", "next 2", "page 3"}));
}
