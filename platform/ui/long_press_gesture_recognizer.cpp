/*
 * Recognises a long press from touch callbacks plus a one-shot timer on the main run loop. A begin
 * with exactly the required finger count starts the timer, which moves Possible to Began if
 * fingers are still down. Moving too far before then fails the gesture; after Began, moves report
 * Changed and lifting reports Ended. Ending, cancelling and reset all invalidate the timer.
 */
#include "platform/ui/long_press_gesture_recognizer.h"

#include <cmath>

namespace platform::ui {

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
  // An extra finger fails the gesture before it has begun and cancels it afterwards.
  if (int(numberOfTouches()) > touchesRequired_) {
    if (timer_) timer_->invalidate();
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
    return;
  }
  if (int(numberOfTouches()) != touchesRequired_ || state() != GestureState::Possible) return;
  start_ = locationInView(nullptr);
  // The timer holds only a weak pointer, so a pending timer does not keep the recognizer alive.
  std::weak_ptr<GestureRecognizer> weak = sharedAs<GestureRecognizer>();
  timer_ = platform::base::RunLoop::main().postAfter(minimumDuration_, [weak] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    if (self && self->state() == GestureState::Possible && self->numberOfTouches() > 0)
      self->setState(GestureState::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
  if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
    return;
  }
  auto p = locationInView(nullptr);
  // With the default 10 points, drifting from (0, 0) to (6, 9), about 10.8 away, fails the press
  // before the timer fires.
  if (state() == GestureState::Possible && std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
    if (timer_) timer_->invalidate();
    setState(GestureState::Failed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (timer_) timer_->invalidate();
  // Lifting before the timer fires fails the gesture.
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event) {
  if (timer_) timer_->invalidate();
  GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace platform::ui
