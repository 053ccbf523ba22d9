/*
 * Runs posted tasks and timers for the loop's thread. Other threads post() or schedule() under the
 * mutex and wake the condition variable. The loop drains posted tasks, then runs one due timer at
 * a time in (due, sequence) order, repeating until nothing runs. Invalidated timers stay in the
 * map until a pass erases them. With a VirtualClock, advanceVirtualClock steps the clock to each
 * due time in turn.
 */
#include "platform/base/run_loop.h"

#include <chrono>

#include "platform/base/clock.h"

namespace platform::base {

void Timer::invalidate() {
  valid_ = false;
  // Dropping fn_ releases what the callback captured as soon as the timer is cancelled.
  fn_ = nullptr;
}

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // lives for the whole process
  return *loop;
}

void RunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

TimerRef RunLoop::schedule(double interval, bool repeats, std::function<void()> fn) {
  auto t = std::make_shared<Timer>();
  t->fn_ = std::move(fn);
  t->interval_ = interval < 0 ? 0 : interval;
  t->repeats_ = repeats;
  double due = clock().now() + t->interval_;
  {
    std::lock_guard lock(mutex_);
    // seq_ breaks ties, so timers due at the same instant run in scheduling order.
    timers_.emplace(std::make_pair(due, seq_++), t);
  }
  wake_.notify_all();
  return t;
}

TimerRef RunLoop::postAfter(double delaySeconds, std::function<void()> fn) {
  return schedule(delaySeconds, false, std::move(fn));
}

int RunLoop::drainPosted() {
  int n = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) break;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    // Runs outside the lock, so a task may post more; those also run in this drain.
    if (fn) fn();
    ++n;
  }
  return n;
}

bool RunLoop::runOneDueTimer(double now) {
  TimerRef t;
  {
    std::lock_guard lock(mutex_);
    while (!timers_.empty()) {
      auto it = timers_.begin();
      if (!it->second->valid_) {
        timers_.erase(it);
        continue;
      }
      if (it->first.first > now) return false;
      t = it->second;
      double due = it->first.first;
      timers_.erase(it);
      if (t->repeats_) {
        // Rescheduled from the due time to keep the cadence; if already behind, it moves to now
        // plus interval instead of firing once per missed tick. E.g. interval 1, due 5, now 7.5: 6
        // is past, so next is 8.5. Zero interval repeats every millisecond.
        double next = due + (t->interval_ > 0 ? t->interval_ : 1e-3);
        if (next <= now) next = now + (t->interval_ > 0 ? t->interval_ : 1e-3);
        timers_.emplace(std::make_pair(next, seq_++), t);
      }
      break;
    }
  }
  if (!t) return false;
  auto fn = t->fn_;  // copy: the callback may invalidate its own timer
  if (!t->repeats_) t->valid_ = false;
  if (fn) fn();
  return true;
}

int RunLoop::runUntilIdle() {
  int n = 0;
  for (;;) {
    int ran = drainPosted();
    // Only one timer per pass, so tasks it posts run before the next due timer.
    if (runOneDueTimer(clock().now())) ++ran;
    if (ran == 0) break;
    n += ran;
  }
  return n;
}

double RunLoop::secondsToNextTimer() const {
  std::lock_guard lock(mutex_);
  for (auto& [key, t] : timers_)
    if (t->valid_) return std::max(0.0, key.first - clock().now());
  return -1;
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    runUntilIdle();
    if (pred()) return true;
    if (stopRequested_) return false;
    std::unique_lock lock(mutex_);
    if (!posted_.empty()) continue;
    auto wakeAt = deadline;
    // Under a virtual clock, waiting never brings a timer due, so only a post, stop() or the
    // deadline ends the wait.
    if (dynamic_cast<VirtualClock*>(&clock()) == nullptr) {
      for (auto& [key, t] : timers_) {
        if (!t->valid_) continue;
        auto at = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(std::max(0.0, key.first - clock().now())));
        if (at < wakeAt) wakeAt = at;
        break;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    wake_.wait_until(lock, wakeAt);
  }
}

void RunLoop::run() {
  stopRequested_ = false;
  runUntil([] { return false; }, 1e9);
  stopRequested_ = false;
}

void RunLoop::stop() {
  stopRequested_ = true;
  wake_.notify_all();
}

void RunLoop::reset() {
  std::lock_guard lock(mutex_);
  posted_.clear();
  for (auto& [key, t] : timers_) t->valid_ = false;
  timers_.clear();
}

void RunLoop::advanceVirtualClock(VirtualClock& vclock, double target) {
  runUntilIdle();
  for (;;) {
    double next = -1;
    {
      std::lock_guard lock(mutex_);
      for (auto it = timers_.begin(); it != timers_.end();) {
        if (!it->second->valid_) {
          it = timers_.erase(it);
          continue;
        }
        next = it->first.first;
        break;
      }
    }
    if (next < 0 || next > target) break;
    // The clock only moves forward: an overdue timer runs at the current time.
    if (next > vclock.now()) vclock.set(next);
    runUntilIdle();
  }
  if (target > vclock.now()) vclock.set(target);
  runUntilIdle();
}

}  // namespace platform::base
