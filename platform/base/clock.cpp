/*
 * Implements the system clock, the virtual clock and the process-wide slot holding the current
 * clock. VirtualClock keeps its monotonic value and its wall offset in atomics, so other threads
 * may read them while the main thread moves it. advance() hands the stepping to the main run loop.
 * setClock swaps the owning pointer under a mutex and publishes a raw pointer that clock() reads
 * without locking.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <mutex>

#include "platform/base/run_loop.h"

namespace platform::base {

double SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wallStart) { setWall(wallStart); }

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
  using namespace std::chrono;
  // Wall time is the offset plus the monotonic value, so moving now_ moves both scales; e.g.
  // offset 1,767,224,600 at now 1000 gives 1,767,225,600 seconds.
  auto secs = duration<double>(wallOffset_.load(std::memory_order_acquire) + now());
  return system_clock::time_point(duration_cast<system_clock::duration>(secs));
}

void VirtualClock::setWall(std::chrono::system_clock::time_point wall) {
  using namespace std::chrono;
  wallOffset_.store(duration<double>(wall.time_since_epoch()).count() - now(), std::memory_order_release);
}

void VirtualClock::advance(double seconds) { RunLoop::main().advanceVirtualClock(*this, now() + seconds); }

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock> gClock = std::make_shared<SystemClock>();
std::atomic<Clock*> gClockRaw{gClock.get()};
}  // namespace

Clock& clock() { return *gClockRaw.load(std::memory_order_acquire); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c) {
  std::lock_guard lock(gClockMutex);
  // A null clock becomes a fresh system clock, so the published pointer is never null.
  if (!c) c = std::make_shared<SystemClock>();
  auto old = gClock;
  gClock = std::move(c);
  gClockRaw.store(gClock.get(), std::memory_order_release);
  return old;
}

}  // namespace platform::base
