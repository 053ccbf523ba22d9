#pragma once
// Gesture recognisers watch the touches that hit their view or its subviews.
// The window hands each touch to the recognisers of the hit view and of its
// ancestors before the view itself; a recogniser that recognises sends its
// actions and, with cancelsTouchesInView, takes the touches from the view
// (the view gets touchesCancelled and hears no more of them).
//
// States: Possible → Recognized (discrete: tap, swipe) or Possible → Began →
// Changed… → Ended / Cancelled (continuous: long press, pan); Failed when the
// touches do not make the gesture. A recogniser goes back to Possible once
// its touches have ended. Timers (long press, waiting for a second tap) run
// on the main loop's clock. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/object.h"
#include "platform/ui/touch.h"

namespace platform::ui {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// A delegate is held weakly; every question has a default answer.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
  virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& /*other*/) {
    return false;
  }
};

class GestureRecognizer : public Object {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  std::string className() const override { return "GestureRecognizer"; }

  // Actions run on each state change that reports (began, changed, ended,
  // cancelled, recognised). A target that has expired is skipped.
  void addTarget(std::weak_ptr<const void> target, Action action);
  void addAction(Action action);
  void removeTarget(const void* target);

  GestureState state() const { return state_; }
  std::shared_ptr<View> view() const { return view_.lock(); }
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in the middle of a gesture cancels it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
  // While other has touches in hand or waits for more (a double tap between
  // its taps), this recogniser holds back: it recognises once other fails
  // and fails when other recognises, so a single tap waits out a double tap.
  // other is held weakly.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  // The centroid of the touches (or of the last ones) in view's coordinates; null: the window's.
  platform::base::Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touches_.size(); }
  platform::base::Point locationOfTouch(size_t index, const View* view) const;

  // From the window: the recogniser's share of each event.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);

  // The window's bookkeeping.
  void attachTo(const std::shared_ptr<View>& view) { view_ = view; }
  void addTouch(const std::shared_ptr<Touch>& touch);
  void removeTouch(const Touch* touch);
  const TouchSet& touches() const { return touches_; }
  bool isTracking(const Touch* touch) const;
  // Back to Possible once the gesture is over and no touch remains.
  void resetIfIdle();

 protected:
  // Moves the state, doing what each change implies: a recogniser about to
  // begin asks its delegate and the touched views, fails rivals that watch
  // the same touches (unless they may recognise together), takes the touches
  // from the view, and reports.
  void setState(GestureState state);
  // Clears the subclass's gesture data (called when returning to Possible).
  virtual void reset() {}
  // Stop listening to a touch (a finger this gesture does not count).
  void ignoreTouch(const Touch* touch) { removeTouch(touch); }

 private:
  bool shouldBegin();
  bool mayRecognizeWith(GestureRecognizer& other);
  // Failed, and those that waited for this failure go ahead.
  void markFailed();
  // Whether a recogniser this one depends on still decides, or has recognised.
  bool mustWait() const;
  bool requiredRecognized() const;
  void cancelTouchesInViews();
  void sendActions();

  struct Target {
    std::weak_ptr<const void> target;
    bool hasTarget;
    Action action;
  };
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<Target> targets_;
  TouchSet touches_;
  platform::base::Point lastLocation_;
  GestureState state_ = GestureState::Possible;
  std::vector<std::weak_ptr<GestureRecognizer>> required_;  // this waits for these to fail
  std::vector<std::weak_ptr<GestureRecognizer>> waiters_;   // these wait for this to fail
  std::optional<GestureState> deferred_;                    // the state held back meanwhile
  bool engaged_ = false;                                    // has had touches since it was last Possible
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
};

}  // namespace platform::ui
