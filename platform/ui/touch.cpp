/*
 * Implements Touch and Event. A Touch keeps its current and previous window locations and updates
 * them together, so the previous one is always the location before the last update. Conversion to
 * a view goes through convertFrom from window coordinates. Recognisers are held weakly, and
 * gestureRecognizers returns only those still alive. touchesForView filters an event's touches by
 * the view each one hit.
 */
#include "platform/ui/touch.h"

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Point;

Touch::Touch(Point locationInWindow, double timestamp)
    : location_(locationInWindow), previous_(locationInWindow), timestamp_(timestamp) {}

void Touch::update(Point locationInWindow, double timestamp, TouchPhase phase) {
  // previous_ must be copied before location_ is overwritten.
  previous_ = location_;
  location_ = locationInWindow;
  timestamp_ = timestamp;
  phase_ = phase;
}

Point Touch::locationInView(const View* view) const { return view ? view->convertFrom(location_, nullptr) : location_; }

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertFrom(previous_, nullptr) : previous_;
}

std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (auto& w : recognizers_)
    if (auto r = w.lock()) out.push_back(r);
  return out;
}

void Touch::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  recognizers_.push_back(recognizer);
}

TouchSet Event::touchesForView(const View* view) const {
  TouchSet out;
  for (auto& t : touches_)
    if (t->view().get() == view) out.push_back(t);
  return out;
}

}  // namespace platform::ui
