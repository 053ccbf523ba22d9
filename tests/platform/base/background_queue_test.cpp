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

// One group's slow pictures (a hostile page's, or the avatars') do not hold
// another group's: while one of them holds a worker, the other group's runs on
// the next; and when every worker is held by the first group, the second's
// waits only for the first of them to end, not for the rest of that group.
TEST(PicturesQueueTest, AGroupsSlowPicturesHoldNoOtherGroupPastTheOneUnderWay) {
  static_assert(platform::base::kPictureWorkers == 2, "the order below is for two workers");
  auto gates = std::make_shared<Gates>();
  const char avatars = 0, page = 0, next = 0;
  using platform::base::dispatchPictures;

  dispatchPictures(&avatars, Gates::task(gates, "avatar 1", true));
  ASSERT_EQ(gates->startedOnce(1).size(), 1u);
  dispatchPictures(&page, Gates::task(gates, "page 1", false));
  EXPECT_EQ(gates->startedOnce(2), (std::vector<std::string>{"avatar 1", "page 1"}))
      << "a held avatar leaves the page a worker";

  // Alone, the avatars take both workers; a page asked for then comes before
  // the avatars still queued.
  dispatchPictures(&avatars, Gates::task(gates, "avatar 2", true));
  dispatchPictures(&avatars, Gates::task(gates, "avatar 3", true));
  dispatchPictures(&avatars, Gates::task(gates, "avatar 4", true));
  ASSERT_EQ(gates->startedOnce(3).size(), 3u);
  dispatchPictures(&next, Gates::task(gates, "next page 1", false));
  dispatchPictures(&next, Gates::task(gates, "next page 2", false));
  gates->letGo("avatar 1");
  EXPECT_EQ(gates->startedOnce(5),
            (std::vector<std::string>{"avatar 1", "page 1", "avatar 2", "next page 1", "next page 2"}));
  for (const char* name : {"avatar 2", "avatar 3", "avatar 4"}) gates->letGo(name);
  platform::base::drainBackground();
  EXPECT_EQ(gates->startedOnce(7).size(), 7u);
}
