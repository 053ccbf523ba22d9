#pragma once
// The clock that timers, animations and dates read. The process uses the
// system clock; tests install a VirtualClock and advance it, never sleeping.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace platform::base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale: timers and animations.
  virtual double now() const = 0;
  // Wall-clock time: dates shown to the user and sent to servers.
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

class SystemClock : public Clock {
 public:
  double now() const override;
  std::chrono::system_clock::time_point wallNow() const override;
};

// Time moves only when a test says so. advance() moves both scales and runs,
// in order, every timer of the main run loop that falls due on the way.
// The main thread moves it; other threads (HTTP workers, a loopback server
// answering the test) may read it at the same time.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::chrono::system_clock::time_point wallStart =
                            std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600)));
  double now() const override { return now_.load(std::memory_order_acquire); }
  std::chrono::system_clock::time_point wallNow() const override;
  void advance(double seconds);
  // Moves the clock without running anything (the run loop uses this).
  void set(double monotonic) { now_.store(monotonic, std::memory_order_release); }
  void setWall(std::chrono::system_clock::time_point wall);

 private:
  std::atomic<double> now_{1000.0};
  std::atomic<double> wallOffset_{0};  // wall seconds since epoch at monotonic 0
};

// The process-wide clock. Installing a clock returns the previous one.
Clock& clock();
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock);

}  // namespace platform::base
