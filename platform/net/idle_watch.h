#pragma once
// The idle time of one transfer, as the platform's request time-outs count
// it: the time since a byte last went either way, on a clock (the system's
// monotonic one, or a test's virtual one). The HTTP client's requests and
// file downloads both end on it, each from its own transfer loop, which polls
// no longer than millisecondsLeft() so that the time-out ends a transfer when
// it falls due. A transfer may also have a bound on its whole time, counted
// from when the watch was made (the request asked for), so that a server
// sending a byte now and then cannot hold it without end. One thread only:
// the transfer's.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/base/clock.h"

namespace platform::net {

class IdleWatch {
 public:
  IdleWatch() = default;
  // totalSeconds 0: no bound on the whole time.
  IdleWatch(std::shared_ptr<const base::Clock> clock, double timeoutSeconds, double totalSeconds = 0)
      : clock_(std::move(clock)), timeout_(timeoutSeconds), total_(totalSeconds), begun_(clock_->now()) {}

  // A transfer (re)starts: nothing has moved yet, and now counts as activity.
  void start() {
    moved_ = -1;
    last_ = clock_->now();
  }
  // bytesMoved is the transfer's count so far, both ways: a change is activity.
  void saw(std::int64_t bytesMoved) {
    if (bytesMoved == moved_) return;
    moved_ = bytesMoved;
    last_ = clock_->now();
  }
  bool expired() const { return secondsLeft() <= 0; }
  // How long a poll may wait before the time-out may fall due: at least 1 ms
  // and at most 1 s (on a virtual clock, that much real time, after which the
  // loop looks at the clock again).
  long millisecondsLeft() const {
    const double left = secondsLeft() * 1000.0;
    return std::max(1L, static_cast<long>(std::clamp(left, 0.0, 1000.0)) + 1);
  }

 private:
  double secondsLeft() const {
    const double now = clock_->now();
    double left = timeout_ - (now - last_);
    if (total_ > 0) left = std::min(left, total_ - (now - begun_));
    return left;
  }

  std::shared_ptr<const base::Clock> clock_ = std::make_shared<base::SystemClock>();
  double timeout_ = 60;
  double total_ = 0;
  double begun_ = 0;
  std::int64_t moved_ = -1;
  double last_ = 0;
};

}  // namespace platform::net
