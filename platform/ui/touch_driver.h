#pragma once
// Drives a window like a finger and a keyboard do: each gesture is built from
// touches sent through Window::sendEvent (hit test, recognisers, the view and
// its responder chain), and keys go to the first responder through the same
// operations a keyboard uses. Nothing calls an action directly. When the
// clock is a VirtualClock, gestures that take time (long press, drag) advance
// it, so timers and animations run on the way; the main loop is run after
// each step. Main thread only.
#include <memory>
#include <string_view>

#include "platform/base/geometry.h"
#include "platform/ui/touch.h"

namespace platform::ui {

class KeyInput;
class Responder;
class View;
class Window;

class TouchDriver {
 public:
  explicit TouchDriver(std::shared_ptr<Window> window);

  // Taps the centre of view (in window coordinates). False when view is not
  // in this window or is hidden; the touch goes wherever that point leads.
  bool tap(const View& view);
  void tap(platform::base::Point point);
  // Holds a finger still for seconds, then lifts it.
  void longPress(platform::base::Point point, double seconds = 1.0);
  // Moves a finger from one point to another in steps, taking seconds, then
  // holds it still for restSeconds before lifting it.
  void drag(platform::base::Point from, platform::base::Point to, int steps = 10, double seconds = 0.2,
            double restSeconds = 0);
  // A drag that comes to rest before the finger lifts, so nothing flings:
  // ten steps over half a second, then half a second still.
  void slowDrag(platform::base::Point from, platform::base::Point to);
  // A quick stroke (a tenth of a second).
  void swipe(platform::base::Point from, platform::base::Point to);

  // Two fingers side by side about center, moving from fromDistance apart to
  // toDistance apart in steps over seconds, then lifting: a spread (growing
  // distance) or a pinch. Both fingers go down, move and lift in the same events.
  void pinch(platform::base::Point center, double fromDistance, double toDistance, int steps = 10,
             double seconds = 0.3);

  // One finger, step by step.
  void touchDown(platform::base::Point point);
  void touchMove(platform::base::Point point);
  void touchUp();
  void touchCancel();

  // Keys for the first responder; false when it takes no keys. Typing and
  // backspace after the field that last took keys gave up editing (its
  // return key, a touch beside it) go back to that field while it is still
  // on screen, as a hardware keyboard's keys do: nothing typed is lost.
  bool type(std::string_view text);
  bool returnKey();
  bool backspace();

  // The window point at the centre of a view.
  static platform::base::Point centerOf(const View& view);

 private:
  void send(TouchPhase phase, platform::base::Point point);
  void sendTwo(TouchPhase phase, platform::base::Point center, double distance, TouchSet& fingers);
  void advance(double seconds);
  KeyInput* keyTarget(std::shared_ptr<Responder>& keep, bool refocus);
  std::shared_ptr<Window> window_;
  std::weak_ptr<Responder> lastInput_;
  std::shared_ptr<Touch> finger_;
};

}  // namespace platform::ui
