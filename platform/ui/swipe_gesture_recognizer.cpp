/*
 * Tracks one stroke from its first touch to a decision. touchesBegan records where and when the
 * stroke started, and started_ keeps that start fixed while more fingers land. touchesMoved fails
 * the stroke after half a second, or once it heads more than 10 points in a direction that is not
 * allowed. It recognises the stroke when the travel along its main axis reaches 30 points, the
 * sideways drift is at most half of that, and the required number of touches is down. touchesEnded
 * fails any stroke still undecided.
 */
#include "platform/ui/swipe_gesture_recognizer.h"

#include <cmath>

namespace platform::ui {

namespace {
constexpr double kMinimumTravel = 30;
constexpr double kMaximumDuration = 0.5;
}  // namespace

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
  // Too many fingers fail at once. Fewer are allowed, so the rest can still land before
  // recognition.
  if (int(numberOfTouches()) > touchesRequired_) {
    setState(GestureState::Failed);
    return;
  }
  if (!started_) {
    started_ = true;
    start_ = locationInView(nullptr);
    startTime_ = event.timestamp();
  }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
  if (state() != GestureState::Possible) return;
  if (event.timestamp() - startTime_ > kMaximumDuration) {
    setState(GestureState::Failed);
    return;
  }
  auto p = locationInView(nullptr);
  double dx = p.x - start_.x, dy = p.y - start_.y;
  // Ties count as horizontal: dx 20, dy -20 is a Right stroke.
  bool horizontal = std::abs(dx) >= std::abs(dy);
  uint32_t dir = horizontal ? (dx > 0 ? SwipeDirection::Right : SwipeDirection::Left)
                            : (dy > 0 ? SwipeDirection::Down : SwipeDirection::Up);
  double along = horizontal ? std::abs(dx) : std::abs(dy);
  double across = horizontal ? std::abs(dy) : std::abs(dx);
  // The first 10 points are a dead zone. With only Left allowed, drifting 8 points right is
  // tolerated, but 12 points right fails the stroke.
  if (along > 10 && !(direction_ & dir)) {
    setState(GestureState::Failed);
    return;
  }
  // For dx -40, dy 15: along is 40 (at least 30) and across is 15 (at most 20), so a Left stroke
  // is recognised. With dy 25 it keeps waiting.
  if (along >= kMinimumTravel && across <= along / 2 && int(numberOfTouches()) == touchesRequired_)
    setState(GestureState::Recognized);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
  if (state() == GestureState::Possible) setState(GestureState::Failed);
}

}  // namespace platform::ui
