#include "platform/base/background_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::base {
namespace {

class Worker {
 public:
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

// Each lives for the whole process.
Worker& worker() {
  static Worker* w = new Worker();
  return *w;
}
Worker& pictures() {
  static Worker* w = new Worker();
  return *w;
}

}  // namespace

void dispatchBackground(std::function<void()> fn) { worker().push(std::move(fn)); }
void dispatchPictures(std::function<void()> fn) { pictures().push(std::move(fn)); }
void drainBackground() {
  pictures().drain();
  worker().drain();
}

}  // namespace platform::base
