#pragma once
// Keeps every worker of the pictures' queue busy from its making until let
// go (release(), or its end): what is queued meanwhile, a picture's decode,
// waits. Made once each worker is in its hold, so that nothing queued after
// it can slip past on a worker not yet held.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/background_queue.h"

namespace hesha::test {

class PicturesHold {
 public:
  PicturesHold() {
    // Each in a group of its own: a group's tasks run one at a time.
    for (int i = 0; i < platform::base::kPictureWorkers; ++i)
      platform::base::dispatchPictures(&state_->groups[i], [state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
      });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->holding == platform::base::kPictureWorkers; });
  }
  ~PicturesHold() { release(); }
  PicturesHold(const PicturesHold&) = delete;
  PicturesHold& operator=(const PicturesHold&) = delete;
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
    char groups[platform::base::kPictureWorkers] = {};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace hesha::test
