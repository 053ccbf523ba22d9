/*
 * Tracks a drag in window coordinates: the first touch after reset sets start_, each move updates
 * last_, lastTime_ and velocity_ from the step since the previous event, and the state goes from
 * Possible to Began once the finger is 10 points from start_ with enough touches, then to Changed
 * on each further move. Lifting the last fingers ends a recognised pan or fails one that never
 * began. Translation and velocity are converted into a view's coordinates only when asked for.
 */
#include "platform/ui/pan_gesture_recognizer.h"

#include <cmath>

#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Point;

namespace {
// Distance in window points from start_ that a touch must travel before the pan begins.
constexpr double kHysteresis = 10;
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  Point now = locationInView(nullptr);
  if (!view) return {now.x - start_.x, now.y - start_.y};
  // Both ends are converted and subtracted, so the view's own offset cancels and only the travel
  // remains.
  Point a = view->convertFrom(start_, nullptr), b = view->convertFrom(now, nullptr);
  return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  Point now = locationInView(nullptr);
  Point inWindow = translation;
  if (view) {
    Point o = view->convert(Point{0, 0}, nullptr), t = view->convert(translation, nullptr);
    inWindow = {t.x - o.x, t.y - o.y};
  }
  // Moves start_ so that the current location minus start_ equals the requested translation;
  // passing {0, 0} restarts measuring from here.
  start_ = {now.x - inWindow.x, now.y - inWindow.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (!view) return velocity_;
  // Velocity is a vector, not a position: converting the origin as well and subtracting removes
  // the view's offset.
  Point o = view->convertFrom(Point{0, 0}, nullptr), v = view->convertFrom(velocity_, nullptr);
  return {v.x - o.x, v.y - o.y};
}

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
  // Too many fingers fail a pan that has not begun; one already under way just ignores the extra
  // touch.
  if (int(numberOfTouches()) > maxTouches_) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    return;
  }
  // Only the first touch since reset fixes start_; later fingers leave it alone.
  if (!tracking_) {
    tracking_ = true;
    start_ = locationInView(nullptr);
  }
  last_ = locationInView(nullptr);
  lastTime_ = event.timestamp();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
  Point p = locationInView(nullptr);
  double dt = event.timestamp() - lastTime_;
  // A zero or negative time step keeps the previous velocity instead of dividing by it.
  if (dt > 0) velocity_ = {(p.x - last_.x) / dt, (p.y - last_.y) / dt};
  last_ = p;
  lastTime_ = event.timestamp();
  if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  } else if (state() == GestureState::Possible && int(numberOfTouches()) >= minTouches_ &&
             std::hypot(p.x - start_.x, p.y - start_.y) >= kHysteresis) {
    setState(GestureState::Began);
  }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
  // Acts only when the touches being lifted are all that remain down.
  if (numberOfTouches() > touches.size()) return;  // fingers remain
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
  else if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void PanGestureRecognizer::reset() {
  // Clearing tracking_ makes the next gesture take a new start point; start_ and last_ are
  // overwritten then.
  tracking_ = false;
  velocity_ = {};
}

}  // namespace platform::ui
