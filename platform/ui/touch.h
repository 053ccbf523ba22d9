#pragma once
// A finger on the screen and the event that carries it. One Touch object
// follows a finger from Began to Ended or Cancelled; the window fills in the
// view it hit and the recognisers that watch it. Main thread only.
#include <memory>
#include <vector>

#include "platform/base/geometry.h"

namespace platform::ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  Touch(platform::base::Point locationInWindow, double timestamp);

  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  // Taps in quick succession at the same place: 1, 2, ...
  int tapCount() const { return tapCount_; }
  // The view hit when the touch began; it keeps the touch wherever it moves.
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // In view's coordinates; with no view, in the window's.
  platform::base::Point locationInView(const View* view) const;
  platform::base::Point previousLocationInView(const View* view) const;
  platform::base::Point locationInWindow() const { return location_; }
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;

  // For the window and the touch driver.
  void update(platform::base::Point locationInWindow, double timestamp, TouchPhase phase);
  void setPhase(TouchPhase phase) { phase_ = phase; }
  void setTapCount(int count) { tapCount_ = count; }
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void setWindow(const std::shared_ptr<Window>& window) { window_ = window; }
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  // A recogniser took this touch: the view got touchesCancelled and hears no more of it.
  bool isCancelledForView() const { return cancelledForView_; }
  void setCancelledForView() { cancelledForView_ = true; }

 private:
  platform::base::Point location_;
  platform::base::Point previous_;
  double timestamp_;
  TouchPhase phase_ = TouchPhase::Began;
  int tapCount_ = 1;
  std::weak_ptr<View> view_;
  std::weak_ptr<Window> window_;
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
  bool cancelledForView_ = false;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// One step of the touch sequence: the touches that changed in it.
class Event {
 public:
  Event() = default;
  Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}
  const TouchSet& allTouches() const { return touches_; }
  double timestamp() const { return timestamp_; }
  TouchSet touchesForView(const View* view) const;

 private:
  TouchSet touches_;
  double timestamp_ = 0;
};

}  // namespace platform::ui
