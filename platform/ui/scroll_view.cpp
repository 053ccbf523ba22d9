/*
 * Moves a scroll view's content offset, which is its bounds origin, from three sources: direct
 * setters, its own pan recogniser, and motions driven by the clock. A drag maps the pan's
 * translation onto the offset where the drag started, with rubber banding past the edges. On lift,
 * onPan picks a resting target (spring back, page, fling or none), lets the subclass and then the
 * delegate adjust it, and hands it to startMotion. A motion has a repeating ticker that eases from
 * motionFrom_ to motionTo_ and an end timer that calls finishMotion; stopMotion cancels both
 * before any new offset or motion. applyOffset is the one path that moves the content: it runs
 * contentOffsetDidChange, then the indicators, then the delegate.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/pan_gesture_recognizer.h"

namespace platform::ui {

using platform::base::EdgeInsets;
using platform::base::Point;
using platform::base::Rect;
using platform::base::Size;

namespace {

// Ticker period: about 60 frames per second.
constexpr double kTick = 1.0 / 60;
// A fling runs on for about half its speed in points (a decay of 0.998 per millisecond).
constexpr double kFlingReach = 0.5;
// Slower lifts than this (points per second) do not fling.
constexpr double kMinimumFling = 50;
// A flick at this speed turns a page even short of half way.
constexpr double kPagingFlick = 300;
// A finger resting this long before lifting has no speed left.
constexpr double kRestBeforeLift = 0.1;
// Durations in seconds: spring back from past an edge, settle onto a page or after a slow lift,
// and setContentOffset(animated).
constexpr double kSpringBack = 0.4;
constexpr double kPageSettle = 0.3;
constexpr double kAnimatedScroll = 0.3;

// All drag timestamps and motion timing read this shared clock, so a virtual clock drives them
// too.
double now() { return platform::base::clock().now(); }

// Past an edge the content follows the finger less and less: x points of
// finger travel give this much, never more than the view's own size.
double rubber(double x, double dimension) {
  // A zero or negative size gives no stretch at all.
  if (dimension <= 0) return 0;
  // Example: dimension 100 and x 100 give (1 - 1/1.55) × 100 ≈ 35.5 points; as x grows the result
  // nears 100.
  return (1 - 1 / (x * 0.55 / dimension + 1)) * dimension;
}

// Slope 2 at the start and 0 at the end, so a deceleration starts fast and comes smoothly to rest.
double easeOut(double t) { return 1 - (1 - t) * (1 - t); }
// Slope 0 at both ends and 0.5 at the midpoint.
double easeInOut(double t) { return t * t * (3 - 2 * t); }

}  // namespace

// The scroll view's own pan: a finger that comes down on moving content
// stops it, and one that lifts without dragging lets stretched content spring back.
class ScrollPanRecognizer : public PanGestureRecognizer {
 public:
  std::string className() const override { return "ScrollViewPanGestureRecognizer"; }
  void touchesBegan(const TouchSet& touches, const Event& event) override {
    // Runs before the base handler, so the motion is frozen at the current offset when tracking
    // begins.
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(view())) sv->touchDownDuringMotion();
    PanGestureRecognizer::touchesBegan(touches, event);
  }
  void touchesEnded(const TouchSet& touches, const Event& event) override {
    // Sampled before the base handler, which may move the state on.
    bool dragged = state() == GestureState::Began || state() == GestureState::Changed;
    PanGestureRecognizer::touchesEnded(touches, event);
    auto sv = std::dynamic_pointer_cast<ScrollView>(view());
    // Acts only when no pan began, no motion runs and the lifting touches cover all remaining
    // ones; a drag's end is handled in onPan instead.
    if (!dragged && sv && !sv->isScrollingByItself() && numberOfTouches() <= touches.size()) {
      Point at = sv->contentOffset(), rest = sv->clamp(at);
      // A tap on content left outside the range settles it back to the nearest offset inside.
      if (rest != at) sv->settleAt(rest);
    }
  }
};

// A thin bar that shows where the visible part lies while the content moves.
class ScrollIndicator : public View {
 public:
  // Starts hidden and ignores touches; updateIndicators shows and places it.
  ScrollIndicator() {
    setUserInteractionEnabled(false);
    setBackgroundColor(platform::base::Color::black().withAlpha(0.35));
    setCornerRadius(1.25);
    setHidden(true);
  }
  std::string className() const override { return "ScrollIndicator"; }
};

ScrollView::ScrollView() : pan_(std::make_shared<ScrollPanRecognizer>()) { setMasksToBounds(true); }

// Cancels both timers of a motion still running.
ScrollView::~ScrollView() {
  if (ticker_) ticker_->invalidate();
  if (endTimer_) endTimer_->invalidate();
}

// The pan is attached once the view is owned (a constructor has no shared self yet).
void ScrollView::ensurePan() const {
  // A pan that already has a view is already attached and wired.
  if (pan_->view()) return;
  auto self = sharedAs<ScrollView>();
  // An unowned view gives up quietly; a later call tries again.
  if (!self) return;
  std::weak_ptr<ScrollView> weak = self;
  // Weak capture avoids a cycle, since this view owns the recogniser that holds the action.
  pan_->addAction([weak](GestureRecognizer&) {
    if (auto s = weak.lock()) s->onPan();
  });
  // Carries over any setScrollEnabled made before attachment.
  pan_->setEnabled(scrollEnabled_);
  self->addGestureRecognizer(pan_);
}

std::shared_ptr<PanGestureRecognizer> ScrollView::panGestureRecognizer() const {
  // Attaches first, so an owned view hands out a pan already wired to it.
  ensurePan();
  return pan_;
}

void ScrollView::didMoveToSuperview() {
  View::didMoveToSuperview();
  ensurePan();
}

void ScrollView::setContentSize(Size size) {
  // An equal size changes nothing and skips the indicator update.
  if (size == contentSize_) return;
  contentSize_ = size;
  updateIndicators();
}

// Does not move the content; the new range takes effect at the next clamp or drag.
void ScrollView::setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }

Point ScrollView::minContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Example: content height 1000, bottom inset 20, view height 400 give 620; content shorter than
// the view gives -top inset, so the range shrinks to its minimum.
Point ScrollView::maxContentOffset() const {
  Size b = bounds().size;
  return {std::max(contentSize_.width + contentInset_.right - b.width, -contentInset_.left),
          std::max(contentSize_.height + contentInset_.bottom - b.height, -contentInset_.top)};
}

Point ScrollView::clamp(Point p) const {
  Point lo = minContentOffset(), hi = maxContentOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
  // Scrolls when content plus both insets is wider than the view, or when bouncing and
  // alwaysBounceHorizontal are both on; disabled scrolling rules out both.
  return scrollEnabled_ && (contentSize_.width + contentInset_.left + contentInset_.right > bounds().width() ||
                            (bounces_ && alwaysBounceHorizontal_));
}

bool ScrollView::canScrollVertically() const {
  return scrollEnabled_ && (contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() ||
                            (bounces_ && alwaysBounceVertical_));
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  pan_->setEnabled(enabled);
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
  showsHorizontal_ = shows;
  updateIndicators();
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
  showsVertical_ = shows;
  updateIndicators();
}

// ---- Offsets

void ScrollView::applyOffset(Point offset) {
  // An unchanged offset fires no hook and no didScroll.
  if (offset == contentOffset()) return;
  // Keeps the view alive while the delegate runs, in case it drops its last owner.
  auto keep = sharedAs<ScrollView>();
  Rect b = bounds();
  setBounds({offset, b.size});
  // Runs before the indicators and the delegate, so cells are in place when didScroll arrives.
  contentOffsetDidChange();
  updateIndicators();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset) {
  // Stopping first keeps a running ticker from overwriting this offset on its next tick.
  stopMotion();
  applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  stopMotion();
  // An animated scroll to the current offset starts no motion and sends no delegate calls.
  if (offset == contentOffset()) return;
  startMotion(Motion::Animating, offset, kAnimatedScroll);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
  Rect visible = bounds();
  Point target = visible.origin;
  // Per axis: lo and hi are the rect's edges, origin and extent the visible span.
  auto axis = [](double& origin, double extent, double lo, double hi) {
    // Example: a view 400 tall at origin 0 and a rect from 500 to 600 give origin 200, so the rect
    // ends at the view's bottom.
    if (hi - lo > extent) {
      origin = lo;  // taller than the view: show its start
    } else if (lo < origin) {
      origin = lo;
    } else if (hi > origin + extent) {
      origin = hi - extent;
    }
  };
  axis(target.x, visible.width(), rect.minX(), rect.maxX());
  axis(target.y, visible.height(), rect.minY(), rect.maxY());
  // Clamped, so a rect near an edge never pulls the content out of range.
  setContentOffset(clamp(target), animated);
}

// ---- Dragging

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer != pan_.get()) return View::gestureRecognizerShouldBegin(recognizer);
  // Along the view's own axes: a turned scroll view scrolls along its rows.
  Point t = pan_->translationInView(this);
  // Picks the axis of larger movement; equal parts count as vertical.
  bool horizontal = std::abs(t.x) > std::abs(t.y);
  return horizontal ? canScrollHorizontally() : canScrollVertically();
}

Point ScrollView::rubberBand(Point raw) const {
  Point lo = minContentOffset(), hi = maxContentOffset();
  Size b = bounds().size;
  auto axis = [this](double v, double min, double max, double dimension) {
    // Example: min 0, v -100, width 100 give about -35.5; without bounces the offset stops at min.
    if (v < min) return bounces_ ? min - rubber(min - v, dimension) : min;
    if (v > max) return bounces_ ? max + rubber(v - max, dimension) : max;
    return v;
  };
  return {axis(raw.x, lo.x, hi.x, b.width), axis(raw.y, lo.y, hi.y, b.height)};
}

// Keeps the view alive through delegate calls that might release it.
void ScrollView::onPan() {
  auto keep = sharedAs<ScrollView>();
  GestureState state = pan_->state();
  if (state == GestureState::Began) {
    stopMotion();
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    dragDidBegin();
  }
  if (state == GestureState::Began || state == GestureState::Changed) {
    // Changes without a Began seen here are ignored.
    if (!dragging_) return;
    Point t = pan_->translationInView(this);
    Point raw = dragStartOffset_;
    // Axes the content cannot scroll on stay at the start offset.
    if (canScrollHorizontally()) raw.x -= t.x;
    if (canScrollVertically()) raw.y -= t.y;
    // Time of the last move, read on lift to tell a fling from a resting finger.
    lastDragMoveTime_ = now();
    applyOffset(rubberBand(raw));
    return;
  }
  if (state != GestureState::Ended && state != GestureState::Cancelled) return;
  if (!dragging_) return;
  dragging_ = false;

  Point v{};
  // Velocity counts only on Ended with a move in the last 0.1 s; a cancel or a pause before
  // lifting gives zero.
  if (state == GestureState::Ended && now() - lastDragMoveTime_ <= kRestBeforeLift) {
    Point finger = pan_->velocityInView(this);
    // Negated: the content offset moves opposite to the finger.
    if (canScrollHorizontally()) v.x = -finger.x;
    if (canScrollVertically()) v.y = -finger.y;
  }
  Point at = contentOffset();
  Point target = clamp(at);
  // Stretched means the lift left the content outside the range, so it must spring back.
  bool stretched = target != at;
  double speed = std::hypot(v.x, v.y);
  if (pagingEnabled_) {
    Size page = bounds().size;
    Point lo = minContentOffset(), hi = maxContentOffset();
    auto axis = [](double cur, double vel, double size, double min, double max) {
      if (size <= 0) return cur;
      // Example: page 320 wide at offset 500 (i ≈ 1.56): speed 400 gives page 2 (640), speed 0
      // rounds to 640, speed -400 gives page 1 (320).
      double i = cur / size;
      double n = vel > kPagingFlick ? std::floor(i) + 1 : vel < -kPagingFlick ? std::ceil(i) - 1 : std::round(i);
      return std::clamp(n * size, min, max);
    };
    target = {axis(at.x, v.x, page.width, lo.x, hi.x), axis(at.y, v.y, page.height, lo.y, hi.y)};
  } else if (!stretched && speed >= kMinimumFling) {
    // Example: 1000 points per second carries the content 500 points on, then clamped to the
    // range.
    target = clamp({at.x + v.x * kFlingReach, at.y + v.y * kFlingReach});
  }
  // The subclass hook runs first; then the delegate may move the target through its reference.
  target = restingOffsetForDragEnd(v, target);
  if (auto d = delegate()) d->scrollViewWillEndDragging(*this, v, target);

  double distance = std::hypot(target.x - at.x, target.y - at.y);
  // Under 0.01 points of travel counts as already at rest: no motion and no deceleration calls.
  bool willDecelerate = distance > 0.01;
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
  if (!willDecelerate) {
    updateIndicators();
    scrollingDidStop();
    return;
  }
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  double duration;
  if (stretched) {
    duration = kSpringBack;
  } else if (pagingEnabled_ || speed < kMinimumFling) {
    duration = kPageSettle;
  } else {
    // Eased out, the motion starts at the finger's speed.
    duration = std::clamp(2 * distance / speed, 0.2, 1.0);
  }
  startMotion(Motion::Decelerating, target, duration);
}

Point ScrollView::restingOffsetForDragEnd(Point, Point proposed) { return proposed; }

// The delegate hears willBeginDecelerating and didEndDecelerating, but no dragging calls.
void ScrollView::settleAt(Point offset) {
  stopMotion();
  if (offset == contentOffset()) return;
  if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
  startMotion(Motion::Decelerating, offset, kPageSettle);
}

void ScrollView::touchDownDuringMotion() {
  if (motion_ == Motion::None) return;
  stopMotion();
  updateIndicators();
}

// ---- Motion on the clock

void ScrollView::startMotion(Motion kind, Point target, double duration) {
  // Replaces any running motion; its timers are cancelled before new ones start.
  stopMotion();
  motion_ = kind;
  motionFrom_ = contentOffset();
  motionTo_ = target;
  motionStart_ = now();
  motionDuration_ = duration;
  std::weak_ptr<ScrollView> weak = sharedAs<ScrollView>();
  // A tick that arrives after the view is gone does nothing.
  ticker_ = platform::base::RunLoop::main().schedule(kTick, true, [weak] {
    if (auto s = weak.lock()) s->tick();
  });
  // The end on its own timer, a hair early, so advance(duration) always finishes.
  endTimer_ = platform::base::RunLoop::main().postAfter(std::max(0.0, duration - 1e-9), [weak] {
    if (auto s = weak.lock()) s->finishMotion();
  });
  // Shows the indicators now that motion_ is set.
  updateIndicators();
}

void ScrollView::tick() {
  if (motion_ == Motion::None) return;
  // A zero duration jumps straight to the end.
  double t = motionDuration_ > 0 ? (now() - motionStart_) / motionDuration_ : 1;
  // A tick that reaches the end finishes at once, with the same delegate calls as the end timer.
  if (t >= 1) {
    finishMotion();
    return;
  }
  // Decelerations ease out to follow the lift; animated offsets ease in and out.
  double f = motion_ == Motion::Decelerating ? easeOut(t) : easeInOut(t);
  applyOffset({motionFrom_.x + (motionTo_.x - motionFrom_.x) * f, motionFrom_.y + (motionTo_.y - motionFrom_.y) * f});
}

void ScrollView::finishMotion() {
  // Whichever of tick and end timer comes second finds motion_ None and returns.
  if (motion_ == Motion::None) return;
  auto keep = sharedAs<ScrollView>();
  // Saved because stopMotion resets motion_ before the delegate is told.
  Motion kind = motion_;
  // Lands exactly on the target, whatever the last tick reached.
  applyOffset(motionTo_);
  stopMotion();
  // After stopMotion, so unless a drag runs the indicators hide.
  updateIndicators();
  if (auto d = delegate()) {
    if (kind == Motion::Decelerating) d->scrollViewDidEndDecelerating(*this);
    else d->scrollViewDidEndScrollingAnimation(*this);
  }
  scrollingDidStop();
}

void ScrollView::stopMotion() {
  // Leaves the offset wherever the last tick put it.
  motion_ = Motion::None;
  if (ticker_) ticker_->invalidate();
  if (endTimer_) endTimer_->invalidate();
  ticker_.reset();
  endTimer_.reset();
}

// ---- Indicators

void ScrollView::updateIndicators() {
  // Indicators show only while a finger drags or a motion runs.
  bool moving = dragging_ || motion_ != Motion::None;
  Rect b = bounds();
  Point lo = minContentOffset(), hi = maxContentOffset();
  auto place = [&](std::shared_ptr<View>& bar, bool wanted, bool vertical) {
    if (!wanted) {
      if (bar) bar->setHidden(true);
      return;
    }
    if (!bar) {
      bar = std::make_shared<ScrollIndicator>();
      addSubview(bar);
    }
    double extent = vertical ? b.height() : b.width();
    double content = vertical ? contentSize_.height : contentSize_.width;
    // Example: view 400 tall, content 1000: length 400 × 0.4 = 160, never under 7; content under 1
    // point counts as 1.
    double length = std::max(7.0, extent * std::min(1.0, extent / std::max(content, 1.0)));
    double range = vertical ? hi.y - lo.y : hi.x - lo.x;
    double at = vertical ? b.y() - lo.y : b.x() - lo.x;
    // An empty range pins the bar at the start; past an edge f clamps to 0 or 1, keeping the bar
    // inside the view.
    double f = range > 0 ? std::clamp(at / range, 0.0, 1.0) : 0;
    double pos = f * (extent - length);
    // Adding the bounds origin keeps the bar fixed in the visible area while the content scrolls.
    if (vertical) bar->setFrame({b.maxX() - 3.5, b.y() + pos, 2.5, length});
    else bar->setFrame({b.x() + pos, b.maxY() - 3.5, length, 2.5});
    bar->setHidden(false);
    // Kept above any content subviews added after it.
    bringSubviewToFront(bar.get());
  };
  // Content no taller than the view gets no vertical bar.
  place(verticalIndicator_, moving && showsVertical_ && contentSize_.height > b.height(), true);
  place(horizontalIndicator_, moving && showsHorizontal_ && contentSize_.width > b.width(), false);
}

// ---- Interface files

PropertyResult ScrollView::applyProperty(const std::string& key, const platform::base::Record& value) {
  // Boolean keys share this path: a value that is not a flag leaves the setter uncalled.
  auto setFlag = [&](void (ScrollView::*setter)(bool)) {
    auto b = nibvalue::flag(value);
    if (!b) return PropertyResult::Invalid;
    (this->*setter)(*b);
    return PropertyResult::Applied;
  };
  if (key == "scrollEnabled") return setFlag(&ScrollView::setScrollEnabled);
  if (key == "pagingEnabled") return setFlag(&ScrollView::setPagingEnabled);
  if (key == "bounces") return setFlag(&ScrollView::setBounces);
  if (key == "alwaysBounceVertical") return setFlag(&ScrollView::setAlwaysBounceVertical);
  if (key == "alwaysBounceHorizontal") return setFlag(&ScrollView::setAlwaysBounceHorizontal);
  if (key == "showsVerticalScrollIndicator") return setFlag(&ScrollView::setShowsVerticalScrollIndicator);
  if (key == "showsHorizontalScrollIndicator") return setFlag(&ScrollView::setShowsHorizontalScrollIndicator);
  if (key == "contentSize") {
    // Must be a two-element array of numbers, width then height.
    if (value.is_array() && value.size() == 2) {
      auto w = nibvalue::number(value[0]), h = nibvalue::number(value[1]);
      if (!w || !h) return PropertyResult::Invalid;
      setContentSize({*w, *h});
      return PropertyResult::Applied;
    }
    return PropertyResult::Invalid;
  }
  if (key == "contentInset") {
    auto i = nibvalue::insets(value);
    if (!i) return PropertyResult::Invalid;
    setContentInset(*i);
    return PropertyResult::Applied;
  }
  return View::applyProperty(key, value);
}

}  // namespace platform::ui
