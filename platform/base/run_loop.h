#pragma once
// The main run loop. All toolkit and screen code runs on the thread that
// owns it; other threads hand work over with post(). Delayed calls and timers
// fire against platform::base::clock(), so a VirtualClock drives them in tests.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::base {

class VirtualClock;

// A timer handle. Destroying the handle does not stop the timer; invalidate() does.
class Timer {
 public:
  void invalidate();
  bool isValid() const { return valid_; }
  double interval() const { return interval_; }
  bool repeats() const { return repeats_; }

 private:
  friend class RunLoop;
  std::function<void()> fn_;
  double interval_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
};
using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
 public:
  // The loop of the main thread (the thread that first asks for it).
  static RunLoop& main();
  bool isMainThread() const { return std::this_thread::get_id() == owner_; }

  // Thread-safe: runs fn on the loop's thread, after what is already queued.
  void post(std::function<void()> fn);
  // Runs fn on the loop's thread once delay seconds have passed on the clock.
  TimerRef postAfter(double delaySeconds, std::function<void()> fn);
  // One-shot or repeating timer on the loop (call from the loop's thread).
  TimerRef schedule(double interval, bool repeats, std::function<void()> fn);

  // Runs what is due now (posted work, due timers) until nothing more is; returns how many ran.
  int runUntilIdle();
  // Runs until pred() holds or timeoutSeconds of real time pass, waiting for
  // work posted from other threads and for timers on a real clock. True when pred held.
  bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 10.0);
  // Runs until stop() is called (the desktop window uses its own loop and runUntilIdle instead).
  void run();
  void stop();

  // Seconds until the next timer falls due, or a negative value when there is none.
  double secondsToNextTimer() const;
  // Drops all queued work and timers (tests start from a clean loop).
  void reset();

  // Used by VirtualClock::advance: fire timers in due order up to target.
  void advanceVirtualClock(VirtualClock& clock, double target);

 private:
  RunLoop();
  bool runOneDueTimer(double now);
  int drainPosted();

  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  std::multimap<std::pair<double, uint64_t>, TimerRef> timers_;
  uint64_t seq_ = 0;
  std::atomic<bool> stopRequested_{false};
};

// Conveniences for the main loop.
inline void postMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }
inline TimerRef afterDelay(double seconds, std::function<void()> fn) {
  return RunLoop::main().postAfter(seconds, std::move(fn));
}

}  // namespace platform::base
