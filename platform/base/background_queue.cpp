/*
 * Runs work off the caller's thread in two process-wide pools. One thread takes general tasks in
 * first-in, first-out order. kPictureWorkers threads take picture tasks grouped by a key, where a
 * group runs at most one task at a time and groups take turns. Ungrouped picture tasks share the
 * null key, so they run one after another. Each pool counts tasks queued and done under its mutex,
 * so drainBackground waits only for what was queued when each drain began.
 */
#include "platform/base/background_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace platform::base {
namespace {

class Worker {
 public:
  // thread_ is declared last, so the mutex, condition variables and deque exist before the
  // detached thread starts looping.
  Worker() : thread_([this] { loop(); }) { thread_.detach(); }
  void push(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(fn));
      ++queued_;
    }
    cv_.notify_all();
  }
  void drain() {
    std::unique_lock lock(mutex_);
    auto target = queued_;
    // Snapshots queued_ under the lock, so tasks pushed after this call are not waited for.
    done_cv_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !tasks_.empty(); });
        fn = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // An empty function is skipped but still counted as done, so drain() still returns.
      if (fn) fn();
      {
        std::lock_guard lock(mutex_);
        ++done_;
      }
      done_cv_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_, done_cv_;
  std::deque<std::function<void()>> tasks_;
  unsigned long long queued_ = 0, done_ = 0;
  std::thread thread_;
};

// The pictures' workers, fair between groups (see the header).
class PictureWorkers {
 public:
  PictureWorkers() {
    for (int i = 0; i < kPictureWorkers; ++i) std::thread([this] { loop(); }).detach();
  }
  void push(const void* group, std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(groups_.begin(), groups_.end(), [group](const Group& g) { return g.key == group; });
      // A key seen for the first time gets a new group at the end, last in turn.
      if (it == groups_.end()) it = groups_.insert(groups_.end(), Group{group, {}, 0});
      it->tasks.push_back(std::move(fn));
      ++queued_;
    }
    cv_.notify_one();
  }
  void drain() {
    std::unique_lock lock(mutex_);
    auto target = queued_;
    done_cv_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  struct Group {
    const void* key;
    std::deque<std::function<void()>> tasks;
    int running;
  };
  // The next group in turn with a task waiting and none of its own running.
  // groups_ is kept in turn order: a group served goes last.
  std::list<Group>::iterator next() {
    return std::find_if(groups_.begin(), groups_.end(),
                        [](const Group& g) { return !g.tasks.empty() && g.running == 0; });
  }
  void loop() {
    for (;;) {
      std::function<void()> fn;
      const void* key = nullptr;
      {
        std::unique_lock lock(mutex_);
        std::list<Group>::iterator group;
        // The predicate stores the eligible group in `group` while it holds the lock.
        cv_.wait(lock, [&] { return (group = next()) != groups_.end(); });
        fn = std::move(group->tasks.front());
        group->tasks.pop_front();
        ++group->running;
        key = group->key;
        // Moving the served group to the back gives the others the next turns. With groups A and B
        // waiting, A is served and moved behind B, so B comes next.
        groups_.splice(groups_.end(), groups_, group);
      }
      if (fn) fn();
      fn = nullptr;  // what the task held goes before it counts as done
      {
        std::lock_guard lock(mutex_);
        // The group is still listed because a running count above zero keeps it from being erased.
        // It is removed only when it is idle and empty, so the list holds just groups with work.
        auto it = std::find_if(groups_.begin(), groups_.end(), [key](const Group& g) { return g.key == key; });
        if (--it->running == 0 && it->tasks.empty()) groups_.erase(it);
        ++done_;
      }
      // A group no longer running may have what another worker waits for.
      cv_.notify_all();
      done_cv_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_, done_cv_;
  std::list<Group> groups_;
  unsigned long long queued_ = 0, done_ = 0;
};

// Each lives for the whole process.
Worker& worker() {
  // Never deleted, so the endlessly looping detached threads never touch a destroyed pool.
  static Worker* w = new Worker();
  return *w;
}
PictureWorkers& pictures() {
  static PictureWorkers* w = new PictureWorkers();
  return *w;
}

}  // namespace

void dispatchBackground(std::function<void()> fn) { worker().push(std::move(fn)); }
void dispatchPictures(const void* group, std::function<void()> fn) { pictures().push(group, std::move(fn)); }
void dispatchPictures(std::function<void()> fn) { pictures().push(nullptr, std::move(fn)); }
// Pictures are drained first. The worker's target is taken afterwards, so it also covers
// background tasks queued by picture tasks before then.
void drainBackground() {
  pictures().drain();
  worker().drain();
}

}  // namespace platform::base
