/*
 * Synthesises input for a window. send and sendTwo create or update Touch objects, deliver them in
 * one Event through Window::sendEvent, then run the main loop until idle. The single finger_
 * persists across touchDown, touchMove and touchUp. Multi-step gestures interpolate positions and
 * advance a virtual clock between steps. The key methods pick a KeyInput responder through
 * keyTarget, which can refocus the last responder that took keys.
 */
#include "platform/ui/touch_driver.h"

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/ui/responder.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Point;

TouchDriver::TouchDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

Point TouchDriver::centerOf(const View& view) {
  auto b = view.bounds();
  // Takes the centre of the bounds into window coordinates.
  return view.convert(b.center(), nullptr);
}

void TouchDriver::advance(double seconds) {
  if (seconds <= 0) return;
  // Only a VirtualClock is moved. With any other clock, timed gestures finish without time
  // passing. Zero and negative durations are ignored.
  if (auto* vc = dynamic_cast<platform::base::VirtualClock*>(&platform::base::clock())) vc->advance(seconds);
}

void TouchDriver::send(TouchPhase phase, Point point) {
  double now = platform::base::clock().now();
  if (phase == TouchPhase::Began) {
    // Began always starts a fresh Touch. Other phases update the finger already down, or are
    // dropped when none is.
    finger_ = std::make_shared<Touch>(point, now);
  } else {
    if (!finger_) return;
    finger_->update(point, now, phase);
  }
  // The local copy keeps the touch alive through sendEvent even after finger_ is reset.
  auto touch = finger_;
  window_->sendEvent(Event({touch}, now));
  // After Ended or Cancelled there is no finger, so later touchMove and touchUp calls do nothing.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) finger_.reset();
  // Work posted while handling the event, such as layout passes and zero-delay timers, runs before
  // the next step.
  platform::base::RunLoop::main().runUntilIdle();
}

void TouchDriver::touchDown(Point point) {
  touchCancel();  // one finger: a new press ends one left down
  send(TouchPhase::Began, point);
}

void TouchDriver::touchMove(Point point) { send(TouchPhase::Moved, point); }

void TouchDriver::touchUp() {
  if (finger_) send(TouchPhase::Ended, finger_->locationInWindow());
}

void TouchDriver::touchCancel() {
  if (finger_) send(TouchPhase::Cancelled, finger_->locationInWindow());
}

bool TouchDriver::tap(const View& view) {
  if (view.window() != window_) {
    platform::base::logWarning("TouchDriver: {} is not in the window", view.className());
    return false;
  }
  // Any hidden ancestor also counts as hidden, and then no touch is sent.
  for (const View* v = &view; v; v = v->superview().get())
    if (v->isHidden()) return false;
  // The touch goes wherever hit testing at that point leads, which may be a view in front of this
  // one.
  tap(centerOf(view));
  return true;
}

void TouchDriver::tap(Point point) {
  touchDown(point);
  touchUp();
}

void TouchDriver::longPress(Point point, double seconds) {
  touchDown(point);
  advance(seconds);
  touchUp();
}

void TouchDriver::drag(Point from, Point to, int steps, double seconds, double restSeconds) {
  // At least one step, so the divisions below never divide by zero.
  if (steps < 1) steps = 1;
  touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    // Time moves before each step, and positions advance linearly so the last step lands exactly
    // on to. From (0,0) to (100,0) in 4 steps, the moves go to 25, 50, 75 and 100.
    advance(seconds / steps);
    double f = double(i) / steps;
    touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  advance(restSeconds);
  touchUp();
}

void TouchDriver::sendTwo(TouchPhase phase, Point center, double distance, TouchSet& fingers) {
  double now = platform::base::clock().now();
  // Two fingers on a horizontal line through center, distance apart.
  Point at[2] = {{center.x - distance / 2, center.y}, {center.x + distance / 2, center.y}};
  if (phase == TouchPhase::Began) {
    fingers = {std::make_shared<Touch>(at[0], now), std::make_shared<Touch>(at[1], now)};
  } else {
    // Moved and Ended update both fingers, so fingers must have been filled by a Began call first.
    for (int i = 0; i < 2; ++i) fingers[size_t(i)]->update(at[i], now, phase);
  }
  window_->sendEvent(Event(fingers, now));
  platform::base::RunLoop::main().runUntilIdle();
}

void TouchDriver::pinch(Point center, double fromDistance, double toDistance, int steps, double seconds) {
  if (steps < 1) steps = 1;
  // A single finger left down is cancelled before the two go down.
  touchCancel();
  TouchSet fingers;
  sendTwo(TouchPhase::Began, center, fromDistance, fingers);
  for (int i = 1; i <= steps; ++i) {
    advance(seconds / steps);
    sendTwo(TouchPhase::Moved, center, fromDistance + (toDistance - fromDistance) * double(i) / steps, fingers);
  }
  // The lift happens at the final distance, repeating the last move's positions.
  sendTwo(TouchPhase::Ended, center, toDistance, fingers);
}

void TouchDriver::slowDrag(Point from, Point to) { drag(from, to, 10, 0.5, 0.5); }

void TouchDriver::swipe(Point from, Point to) { drag(from, to, 5, 0.1); }

KeyInput* TouchDriver::keyTarget(std::shared_ptr<Responder>& keep, bool refocus) {
  // keep holds the responder alive while its raw KeyInput pointer is in use.
  keep = Responder::firstResponder();
  if (auto* input = dynamic_cast<KeyInput*>(keep.get())) {
    // The last responder that took keys is remembered weakly.
    lastInput_ = keep;
    return input;
  }
  if (!refocus) return nullptr;
  auto last = lastInput_.lock();
  auto* input = dynamic_cast<KeyInput*>(last.get());
  auto* view = dynamic_cast<View*>(last.get());
  // Refocusing needs the remembered responder to be a View that is still in this window, with no
  // hidden ancestor, and that accepts becoming first responder.
  if (!input || !view || view->window() != window_) return nullptr;
  for (const View* v = view; v; v = v->superview().get())
    if (v->isHidden()) return nullptr;
  if (!last->becomeFirstResponder()) return nullptr;
  keep = last;
  return input;
}

bool TouchDriver::type(std::string_view text) {
  // The target is looked up again for each character, since handling one character can move focus.
  for (auto& ch : splitCharacters(text)) {
    std::shared_ptr<Responder> keep;
    auto* input = keyTarget(keep, true);
    // A false return stops part way through. Characters already typed stay in place.
    if (!input) return false;
    input->insertText(ch);
    platform::base::RunLoop::main().runUntilIdle();
  }
  return true;
}

bool TouchDriver::returnKey() {
  std::shared_ptr<Responder> keep;
  auto* input = keyTarget(keep, false);  // a stray return opens no editing
  if (!input) return false;
  input->returnKey();
  platform::base::RunLoop::main().runUntilIdle();
  return true;
}

bool TouchDriver::backspace() {
  std::shared_ptr<Responder> keep;
  auto* input = keyTarget(keep, true);
  if (!input) return false;
  input->deleteBackward();
  platform::base::RunLoop::main().runUntilIdle();
  return true;
}

}  // namespace platform::ui
