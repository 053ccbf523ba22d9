/*
 * Window puts the root screen's view at the bottom of its subviews and wraps the swap in disappear
 * and appear transitions, and it routes every touch. A touch that begins is hit tested, given a
 * tap count from the last touch that ended, and enrolled with the enabled recognisers of the hit
 * view and its ancestors. Each event is then delivered phase by phase, recognisers before views. A
 * touch stays in active_ from Began until it ends or is cancelled, and only touches in active_ get
 * later phases.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

namespace {
// A new touch is a repeat tap when it begins within this many seconds of the last ended touch, and
// within kMultiTapDistance points of where that touch ended.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 30;

// A recogniser in one of these states takes no new touches and gets no further deliveries.
bool isOver(GestureState s) {
  return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}
}  // namespace

Window::Window() : Window(Application::shared().screenBounds()) {}

Window::Window(const platform::base::Rect& frame) { setFrame(frame); }

std::shared_ptr<Window> Window::window() const { return sharedAs<Window>(); }

void Window::makeKeyAndVisible() {
  setHidden(false);
  Application::shared().setKeyWindow(sharedAs<Window>());
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  // Setting the current root again does nothing, so it gets no extra transition pair.
  if (controller == root_) return;
  auto old = root_;
  // Checking isViewLoaded first keeps an old root whose view was never loaded from loading it just
  // to be removed.
  if (old && old->isViewLoaded()) old->beginAppearanceTransition(false, false);
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  root_ = controller;
  if (controller) {
    auto v = controller->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Index 0 keeps the root view under anything laid over the window.
    insertSubview(v, 0);
    controller->beginAppearanceTransition(true, false);
  }
  // Both transitions end only after both have begun, so old willDisappear and new willAppear both
  // come before either did call.
  if (old && old->isViewLoaded()) old->endAppearanceTransition();
  if (controller) controller->endAppearanceTransition();
}

// A touch on the hit view itself never blocks; with a null hit only the other views' exclusivity
// counts.
bool Window::blockedByExclusiveTouch(const View* hit) const {
  for (auto& t : active_) {
    auto v = t->view();
    if (!v || v.get() == hit) continue;
    if (v->isExclusiveTouch() || (hit && hit->isExclusiveTouch())) return true;
  }
  return false;
}

void Window::sendEvent(const Event& event) {
  auto self = sharedAs<Window>();
  if (!self) return;
  // Layout runs first so the hit test sees current frames.
  layoutIfNeeded();

  TouchSet touches;
  for (auto& t : event.allTouches()) {
    bool known = std::find(active_.begin(), active_.end(), t) != active_.end();
    if (t->phase() == TouchPhase::Began && !known) {
      auto hit = hitTest(t->locationInWindow(), &event);
      // A dropped touch never enters active_, so its later phases are ignored as unknown.
      if (!hit || blockedByExclusiveTouch(hit.get())) continue;
      t->setView(hit);
      t->setWindow(self);
      auto p = t->locationInWindow();
      // Example: the last tap ended at 10.0 s at (100,100), and this touch begins at 10.2 s at
      // (110,120); the distance is about 22.4, so the count is the last one plus 1. With
      // lastTapTime_ at -1e9, the first tap counts 1.
      bool repeat = event.timestamp() - lastTapTime_ <= kMultiTapInterval &&
                    std::hypot(p.x - lastTapLocation_.x, p.y - lastTapLocation_.y) <= kMultiTapDistance;
      t->setTapCount(repeat ? lastTapCount_ + 1 : 1);
      for (auto v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
          if (!r->isEnabled() || isOver(r->state())) continue;
          // The recogniser's delegate may refuse this touch, leaving it to the others.
          if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, *t)) continue;
          r->addTouch(t);
          t->addGestureRecognizer(r);
        }
      }
      active_.push_back(t);
      touches.push_back(t);
    } else if (known) {
      touches.push_back(t);
    }
  }
  if (touches.empty()) return;

  // The fixed order delivers Began before Moved, Ended and Cancelled within one event.
  for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
    TouchSet inPhase;
    for (auto& t : touches)
      if (t->phase() == phase) inPhase.push_back(t);
    if (inPhase.empty()) continue;
    Event step(inPhase, event.timestamp());

    // Recognisers first: they may take the touches from the view.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Deduplicating gives a recogniser that tracks several touches one call per phase.
    for (auto& t : inPhase)
      for (auto& r : t->gestureRecognizers())
        if (std::find(recognizers.begin(), recognizers.end(), r) == recognizers.end()) recognizers.push_back(r);
    for (auto& r : recognizers) {
      if (isOver(r->state())) continue;
      TouchSet mine;
      for (auto& t : inPhase)
        if (r->isTracking(t.get())) mine.push_back(t);
      if (mine.empty()) continue;
      switch (phase) {
        case TouchPhase::Began: r->touchesBegan(mine, step); break;
        case TouchPhase::Moved: r->touchesMoved(mine, step); break;
        case TouchPhase::Ended: r->touchesEnded(mine, step); break;
        default: r->touchesCancelled(mine, step); break;
      }
    }

    // Then each view with the touches still its own.
    std::vector<std::shared_ptr<View>> views;
    for (auto& t : inPhase) {
      auto v = t->view();
      // A touch cancelled for its view has been taken by a recogniser, so the view no longer hears
      // of it.
      if (v && !t->isCancelledForView() && std::find(views.begin(), views.end(), v) == views.end())
        views.push_back(v);
    }
    for (auto& v : views) {
      TouchSet forView;
      for (auto& t : inPhase)
        if (t->view() == v && !t->isCancelledForView()) forView.push_back(t);
      switch (phase) {
        case TouchPhase::Began: v->touchesBegan(forView, step); break;
        case TouchPhase::Moved: v->touchesMoved(forView, step); break;
        case TouchPhase::Ended: v->touchesEnded(forView, step); break;
        default: v->touchesCancelled(forView, step); break;
      }
    }

    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
      for (auto& r : recognizers) {
        for (auto& t : inPhase) r->removeTouch(t.get());
        r->resetIfIdle();
      }
      for (auto& t : inPhase) {
        std::erase(active_, t);
        // Only ended touches feed the next tap count; cancelled ones leave it unchanged.
        if (phase == TouchPhase::Ended) {
          lastTapTime_ = event.timestamp();
          lastTapLocation_ = t->locationInWindow();
          lastTapCount_ = t->tapCount();
        }
      }
    }
  }
}

}  // namespace platform::ui
