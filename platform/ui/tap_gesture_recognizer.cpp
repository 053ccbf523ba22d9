/*
 * Recognises taps by counting fingers and taps across touch phases. touchesBegan records where the
 * first finger of a tap lands and the most fingers seen; touchesMoved fails once any finger strays
 * too far. When all fingers lift, touchesEnded checks the finger count and then either recognises
 * the gesture or starts a timer that waits for the next tap. reset cancels that timer and clears
 * the counters.
 */
#include "platform/ui/tap_gesture_recognizer.h"

#include <cmath>

namespace platform::ui {

namespace {
constexpr double kSlop = 10;
constexpr double kTapInterval = 0.35;
}  // namespace

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
  // A new touch cancels the pending timer that would fail the gesture.
  if (waiting_) waiting_->invalidate();
  // Only the first finger of each tap sets the start point, so movement is measured from there.
  if (fingersDown_ == 0 && !touches.empty()) start_ = touches.front()->locationInWindow();
  fingersDown_ += int(touches.size());
  maxFingers_ = std::max(maxFingers_, size_t(fingersDown_));
  if (fingersDown_ > touchesRequired_) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
  for (auto& t : touches) {
    auto p = t->locationInWindow();
    if (std::hypot(p.x - start_.x, p.y - start_.y) > kSlop) {
      setState(GestureState::Failed);
      return;
    }
  }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  fingersDown_ -= int(touches.size());
  if (fingersDown_ > 0 || state() != GestureState::Possible) return;
  // A two-finger recogniser fails if only one finger touched down during the tap.
  if (maxFingers_ != size_t(touchesRequired_)) {
    setState(GestureState::Failed);
    return;
  }
  maxFingers_ = 0;
  if (++tapsSeen_ >= taps_) {
    setState(GestureState::Recognized);
    return;
  }
  waitForNextTap();
}

void TapGestureRecognizer::waitForNextTap() {
  std::weak_ptr<GestureRecognizer> weak = sharedAs<GestureRecognizer>();
  // If the next tap does not begin within 0.35 s of the fingers lifting, the gesture fails and
  // resets.
  waiting_ = platform::base::RunLoop::main().postAfter(kTapInterval, [weak] {
    auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
    if (!self || self->state() != GestureState::Possible) return;
    self->setState(GestureState::Failed);
    self->resetIfIdle();
  });
}

void TapGestureRecognizer::reset() {
  if (waiting_) waiting_->invalidate();
  waiting_.reset();
  tapsSeen_ = 0;
  fingersDown_ = 0;
  maxFingers_ = 0;
}

}  // namespace platform::ui
