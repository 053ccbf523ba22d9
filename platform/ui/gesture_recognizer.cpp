/*
 * Holds a recogniser's state machine, the touches it follows and its action list. Touches arrive
 * through addTouch and leave through removeTouch, and subclasses move the state through setState.
 * A start (Possible to Began or Ended) first passes failure requirements, then delegate and view
 * vetoes, then rivals sharing the same touches. Once started, it fails its rivals and waiters, may
 * cancel the touches in their views, and sends actions. markFailed replays the state of
 * recognisers deferred behind this one. resetIfIdle returns to Possible and calls reset once no
 * touches remain and the state is terminal.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Point;

void GestureRecognizer::addTarget(std::weak_ptr<const void> target, Action action) {
  targets_.push_back({std::move(target), true, std::move(action)});
}

void GestureRecognizer::addAction(Action action) { targets_.push_back({{}, false, std::move(action)}); }

void GestureRecognizer::removeTarget(const void* target) {
  std::erase_if(targets_, [&](const Target& t) { return t.hasTarget && t.target.lock().get() == target; });
}

void GestureRecognizer::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) return;
  // Disabling cancels a gesture under way, fails a possible one, drops the touches and resets.
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
  else if (state_ == GestureState::Possible) setState(GestureState::Failed);
  touches_.clear();
  resetIfIdle();
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point sum;
  // With no touches it uses where the last removed touch was. Otherwise it takes their average in
  // window coordinates: (0,0) and (10,20) give (5,10). A null view returns window coordinates.
  if (touches_.empty()) {
    sum = lastLocation_;
  } else {
    for (auto& t : touches_) {
      sum.x += t->locationInWindow().x;
      sum.y += t->locationInWindow().y;
    }
    sum = {sum.x / double(touches_.size()), sum.y / double(touches_.size())};
  }
  if (!view) return sum;
  return view->convertFrom(sum, nullptr);
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
  // An index past the touches gives the origin.
  if (index >= touches_.size()) return {};
  return touches_[index]->locationInView(view);
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
  else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::addTouch(const std::shared_ptr<Touch>& touch) {
  // engaged_ marks that touches were seen, and mustWait only waits on engaged recognisers. A touch
  // already followed is not added twice.
  engaged_ = true;
  if (!isTracking(touch.get())) touches_.push_back(touch);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  // A null or self requirement is ignored, and a repeated one is stored once.
  if (!other || other.get() == this) return;
  for (auto& r : required_)
    if (r.lock() == other) return;
  required_.push_back(other);
  // waiters_ is the back link markFailed walks; expired entries are pruned before adding.
  std::erase_if(other->waiters_, [](auto& w) { return w.expired(); });
  other->waiters_.push_back(sharedAs<GestureRecognizer>());
}

bool GestureRecognizer::mustWait() const {
  for (auto& w : required_)
    if (auto r = w.lock(); r && r->enabled_ && r->engaged_ && r->state_ == GestureState::Possible) return true;
  return false;
}

bool GestureRecognizer::requiredRecognized() const {
  for (auto& w : required_)
    if (auto r = w.lock(); r && (r->state_ == GestureState::Began || r->state_ == GestureState::Changed ||
                                 r->state_ == GestureState::Ended))
      return true;
  return false;
}

void GestureRecognizer::markFailed() {
  // The state is set directly, so failing sends no actions.
  state_ = GestureState::Failed;
  deferred_.reset();
  // The loop runs over a copy because setState on a waiter can run actions that change this list.
  for (auto& w : std::vector(waiters_)) {
    auto waiter = w.lock();
    // Skips waiters that hold nothing or still wait on another requirement.
    if (!waiter || !waiter->deferred_ || waiter->mustWait()) continue;
    if (!waiter->touches_.empty()) {  // a new gesture under way: the held one is stale
      waiter->markFailed();
      continue;
    }
    GestureState held = *waiter->deferred_;
    waiter->deferred_.reset();
    // The held state goes through setState again, so it still faces the start checks.
    waiter->setState(held);
    waiter->resetIfIdle();
  }
}

void GestureRecognizer::removeTouch(const Touch* touch) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](auto& t) { return t.get() == touch; });
  if (it == touches_.end()) return;
  // Remembered for locationInView once no touches remain.
  lastLocation_ = (*it)->locationInWindow();
  touches_.erase(it);
}

bool GestureRecognizer::isTracking(const Touch* touch) const {
  return std::any_of(touches_.begin(), touches_.end(), [&](auto& t) { return t.get() == touch; });
}

void GestureRecognizer::resetIfIdle() {
  if (!touches_.empty()) return;
  // Only Ended, Cancelled and Failed reset; Began and Changed stay put.
  if (state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed) {
    state_ = GestureState::Possible;
    engaged_ = false;
    reset();
  }
}

bool GestureRecognizer::shouldBegin() {
  // The delegate is asked first, then the recogniser's view, then each touch's view, and each view
  // is asked only once.
  if (auto d = delegate_.lock(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
  std::vector<View*> asked;
  auto ask = [&](View* v) {
    if (!v || std::find(asked.begin(), asked.end(), v) != asked.end()) return true;
    asked.push_back(v);
    return v->gestureRecognizerShouldBegin(*this);
  };
  if (!ask(view_.lock().get())) return false;
  for (auto& t : touches_)
    if (!ask(t->view().get())) return false;
  return true;
}

bool GestureRecognizer::mayRecognizeWith(GestureRecognizer& other) {
  auto mine = delegate_.lock();
  // Either side's delegate can let both run.
  if (mine && mine->gestureRecognizerShouldRecognizeSimultaneously(*this, other)) return true;
  auto theirs = other.delegate_.lock();
  return theirs && theirs->gestureRecognizerShouldRecognizeSimultaneously(other, *this);
}

void GestureRecognizer::setState(GestureState state) {
  auto keep = sharedAs<GestureRecognizer>();
  GestureState old = state_;
  bool over = old == GestureState::Ended || old == GestureState::Cancelled || old == GestureState::Failed;
  // Once over, only a return to Possible is accepted; any other change is ignored.
  if (over && state != GestureState::Possible) return;
  if (state == GestureState::Failed) {
    markFailed();
    return;
  }
  bool starting = old == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended);
  if (starting) {
    // A required recogniser that already succeeded makes this one fail.
    if (requiredRecognized()) {
      markFailed();
      return;
    }
    if (mustWait()) {
      // Held until the required ones fail, when markFailed replays it. If one succeeds instead,
      // its waiters loop fails this one.
      deferred_ = state;
      return;
    }
    if (!shouldBegin()) {
      markFailed();
      return;
    }
    // Rivals on the same touches: one under way wins; the waiting ones fail.
    std::vector<std::shared_ptr<GestureRecognizer>> rivals;
    for (auto& t : touches_)
      for (auto& r : t->gestureRecognizers())
        if (r.get() != this && std::find(rivals.begin(), rivals.end(), r) == rivals.end()) rivals.push_back(r);
    for (auto& r : rivals) {
      if (mayRecognizeWith(*r)) continue;
      // A non-simultaneous rival already under way wins, and this one fails.
      if (r->state_ == GestureState::Began || r->state_ == GestureState::Changed) {
        markFailed();
        return;
      }
    }
    for (auto& r : rivals)
      if (r->state_ == GestureState::Possible && !mayRecognizeWith(*r)) r->markFailed();
    state_ = state;
    // Those waiting for this one to fail will not get their turn.
    for (auto& w : waiters_)
      if (auto waiter = w.lock(); waiter && waiter->state_ == GestureState::Possible && waiter->engaged_) {
        waiter->markFailed();
        waiter->resetIfIdle();
      }
    if (cancelsTouchesInView_) cancelTouchesInViews();
    sendActions();
    return;
  }
  // Other changes are stored directly, and actions go out for every state but Possible.
  state_ = state;
  if (state != GestureState::Possible) sendActions();
}

void GestureRecognizer::cancelTouchesInViews() {
  double now = platform::base::clock().now();
  // Each touch is cancelled for its view once. Its phase is set to Cancelled only for that call
  // and then restored, so recognisers still see the real phase.
  for (auto& t : TouchSet(touches_)) {
    if (t->isCancelledForView()) continue;
    t->setCancelledForView();
    if (auto v = t->view()) {
      TouchPhase phase = t->phase();
      t->setPhase(TouchPhase::Cancelled);
      v->touchesCancelled({t}, Event({t}, now));
      t->setPhase(phase);
    }
  }
}

void GestureRecognizer::sendActions() {
  // The list is copied so actions can change it; expired targets are skipped, and locking holds a
  // target alive for its call.
  auto targets = targets_;
  for (auto& t : targets) {
    if (t.hasTarget && t.target.expired()) continue;
    auto alive = t.target.lock();
    if (t.action) t.action(*this);
  }
}

}  // namespace platform::ui
