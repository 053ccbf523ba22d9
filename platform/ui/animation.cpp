/*
 * Runs view animations from one shared engine. View::animate runs its block with a capture pushed,
 * so each animatable setter records its old value. Afterwards, each changed property becomes a
 * track from that value, or from what is on screen, to the new model value. addAnimation and
 * addTransition build a single-track run directly. start strips older tracks of the same view and
 * property, posts an end timer and keeps a 60-per-second tick going. Each tick finishes expired or
 * orphaned runs and writes interpolated values into the views' presentation; finish holds or
 * clears them, then calls the completion once.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/ui/view.h"

namespace platform::ui {

using platform::base::Color;
using platform::base::Point;
using platform::base::Rect;

// Alpha pulses from 1 to 0 and back, easing in, repeating forever, and stays on screen instead of
// being removed.
BasicAnimation BasicAnimation::opacityForever(double duration) {
  BasicAnimation a;
  a.property = AnimatableProperty::Alpha;
  a.from = 1.0;
  a.to = 0.0;
  a.duration = duration;
  a.curve = AnimationCurve::EaseIn;
  a.autoreverses = true;
  a.repeatCount = forever();
  a.removedOnCompletion = false;
  return a;
}

// At t = 0.5, Linear gives 0.5, EaseIn 0.25, EaseOut 0.75 and EaseInOut 0.5. A t outside 0..1 is
// clamped first.
double applyCurve(AnimationCurve curve, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return t * t;
    case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
  }
  return t;
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  // Values of different kinds cannot be mixed, so the start value holds until t reaches 1.
  if (from.index() != to.index()) return t < 1 ? from : to;
  return std::visit(
      [&](const auto& a) -> AnimationValue {
        using T = std::decay_t<decltype(a)>;
        // The index check above guarantees that to holds the same kind as from.
        const T& b = std::get<T>(to);
        if constexpr (std::is_same_v<T, double>) {
          return mix(a, b);
        } else if constexpr (std::is_same_v<T, Point>) {
          return Point{mix(a.x, b.x), mix(a.y, b.y)};
        } else if constexpr (std::is_same_v<T, Rect>) {
          return Rect{mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
        } else if constexpr (std::is_same_v<T, Transform>) {
          // A turn is not animated: it takes the end value at once.
          return Transform{mix(a.sx, b.sx), mix(a.sy, b.sy), mix(a.tx, b.tx), mix(a.ty, b.ty), b.turns};
        } else {
          // The remaining kind is Color, mixed channel by channel, alpha included.
          return Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
        }
      },
      from);
}

namespace {

// Sixty ticks per second.
constexpr double kTick = 1.0 / 60;
// Finishing a hair early keeps clock().advance(duration) from missing the end
// through rounding of start + duration.
constexpr double kEndSlack = 1e-9;

// One property of one view. The weak pointer reaches the view; the raw pointer identifies it for
// matching, even after the view is gone.
struct Track {
  std::weak_ptr<View> view;
  const View* raw;
  AnimatableProperty property;
  AnimationValue from, to;
};

// One animation, block or keyed, with its timing and tracks. done marks it ended, and holding
// marks an ended run that is still shown.
struct Running {
  std::string key;  // empty for block animations
  double begin = 0;
  double duration = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  bool autoreverses = false;
  double repeatCount = 1;
  bool removedOnCompletion = true;
  std::vector<Track> tracks;
  std::function<void(bool)> completion;
  bool done = false;
  bool holding = false;  // ended but kept on screen until removed
  platform::base::TimerRef endTimer;

  // Duration 0.5 with autoreverses and repeatCount 3 lasts 0.5 × 2 × 3 = 3 seconds.
  double total() const { return duration * (autoreverses ? 2 : 1) * repeatCount; }
  // Progress along the curve at time now, 0..1.
  double progress(double now) const {
    // A zero duration jumps straight to the end value.
    if (duration <= 0) return 1;
    double t = now - begin;
    // During a delay, progress is 0, so the start value shows.
    if (t <= 0) return 0;
    // A finished run with a finite repeatCount rests at the end value, or back at the start when
    // it autoreverses.
    if (std::isfinite(repeatCount) && t >= total() - kEndSlack) return autoreverses ? 0 : 1;
    double cycle = duration * (autoreverses ? 2 : 1);
    double within = std::fmod(t, cycle);
    double f = within / duration;
    // The back half of an autoreversing cycle runs in reverse: duration 1 and t = 1.5 give f =
    // 1.5, folded to 0.5.
    if (f > 1) f = 2 - f;
    return applyCurve(curve, f);
  }
};

// Old values recorded while a block's changes run, at most one per view and property.
struct Capture {
  struct Entry {
    std::weak_ptr<View> view;
    const View* raw;
    AnimatableProperty property;
    AnimationValue old;
  };
  std::vector<Entry> entries;
};

struct Engine {
  std::vector<std::shared_ptr<Running>> running;
  std::vector<Capture*> captures;
  platform::base::TimerRef tick;
};

Engine& engine() {
  // The engine is never freed, so it stays usable during static destruction.
  static Engine* e = new Engine();
  return *e;
}

// The view's own values, used as an animation's targets.
AnimationValue modelValue(const View& v, AnimatableProperty p) {
  switch (p) {
    case AnimatableProperty::Center: return v.center();
    case AnimatableProperty::Bounds: return v.bounds();
    case AnimatableProperty::Transform: return v.transform();
    case AnimatableProperty::Alpha: return v.alpha();
    case AnimatableProperty::BackgroundColor: return v.backgroundColor();
  }
  return 0.0;
}

// What is on screen now, animated override included; used to start from mid-flight.
AnimationValue presentedValue(const View& v, AnimatableProperty p) {
  auto pr = v.presentation();
  switch (p) {
    case AnimatableProperty::Center: return pr.center;
    case AnimatableProperty::Bounds: return pr.bounds;
    case AnimatableProperty::Transform: return pr.transform;
    case AnimatableProperty::Alpha: return pr.alpha;
    case AnimatableProperty::BackgroundColor: return pr.backgroundColor;
  }
  return 0.0;
}

void applyAll(double now) {
  // Later animations of a property win over earlier ones.
  for (auto& r : engine().running) {
    // Runs that ended without holding are skipped; held runs are pinned at their end value.
    if (r->done && !r->holding) continue;
    double f = r->holding ? (r->autoreverses ? 0 : 1) : r->progress(now);
    for (auto& t : r->tracks)
      if (auto v = t.view.lock()) detail::setPresentationValue(*v, t.property, interpolate(t.from, t.to, f));
  }
}

// The presentation override is removed only when no other live or held track drives the same view
// and property, so a newer animation keeps control.
void clearTrack(const Track& t) {
  auto v = t.view.lock();
  if (!v) return;
  for (auto& r : engine().running) {
    if (r->done && !r->holding) continue;
    for (auto& other : r->tracks)
      if (&other != &t && other.raw == t.raw && other.property == t.property) return;  // still animated
  }
  detail::setPresentationValue(*v, t.property, std::nullopt);
}

void ensureTicking();

// done turns a second call into a no-op, so the end timer and the tick can both reach the same
// run.
void finish(const std::shared_ptr<Running>& r, bool finished) {
  if (r->done) return;
  r->done = true;
  if (r->endTimer) r->endTimer->invalidate();
  // A completed run that must stay on screen is kept in the list as holding and drawn at its end.
  // Any other run leaves the list and has its tracks cleared.
  if (finished && !r->removedOnCompletion) {
    r->holding = true;
    applyAll(platform::base::clock().now());
  } else {
    auto& list = engine().running;
    std::erase(list, r);
    for (auto& t : r->tracks) clearTrack(t);
  }
  if (r->completion) {
    // The completion is moved out before the call, so it runs once even if it starts or removes
    // animations.
    auto completion = std::move(r->completion);
    r->completion = nullptr;
    completion(finished);
  }
}

void onTick() {
  double now = platform::base::clock().now();
  // The loop walks a copy, since finish may erase from the live list.
  auto list = engine().running;
  for (auto& r : list) {
    if (r->done) continue;
    // A run is finished as not completed once every track's view is gone. A run with no tracks is
    // not orphaned; it ends at its time.
    bool orphaned = !r->tracks.empty() &&
                    std::all_of(r->tracks.begin(), r->tracks.end(), [](const Track& t) { return t.view.expired(); });
    if (orphaned) finish(r, false);
    else if (std::isfinite(r->repeatCount) && now >= r->begin + r->total() - kEndSlack) finish(r, true);
  }
  applyAll(now);
  bool active = std::any_of(engine().running.begin(), engine().running.end(), [](auto& r) { return !r->done; });
  // Held runs are static, so the tick stops once no run is live; ensureTicking restarts it on the
  // next start.
  if (!active && engine().tick) {
    engine().tick->invalidate();
    engine().tick.reset();
  }
}

void ensureTicking() {
  auto& e = engine();
  // A valid timer is reused, so repeated starts share one tick.
  if (e.tick && e.tick->isValid()) return;
  e.tick = platform::base::RunLoop::main().schedule(kTick, true, onTick);
}

void start(const std::shared_ptr<Running>& r) {
  auto& e = engine();
  // A property animated anew leaves its older animation.
  for (auto& t : r->tracks) {
    for (auto& old : e.running) {
      if (old->done) continue;
      // Older live runs lose these tracks but still end and complete on time. Held runs keep
      // theirs, but applyAll goes in list order, so the newer run's value is written last.
      std::erase_if(old->tracks, [&](const Track& o) { return o.raw == t.raw && o.property == t.property; });
    }
  }
  e.running.push_back(r);
  applyAll(platform::base::clock().now());
  if (std::isfinite(r->repeatCount)) {
    std::weak_ptr<Running> weak = r;
    // The timer fires a hair before the end. Its weak pointer keeps it from holding a removed run
    // alive. Runs with a non-finite repeatCount get no timer.
    r->endTimer = platform::base::RunLoop::main().postAfter(std::max(0.0, r->begin + r->total() - kEndSlack -
                                                                           platform::base::clock().now()),
                                                            [weak] {
                                                              if (auto s = weak.lock()) finish(s, true);
                                                            });
  }
  ensureTicking();
}

}  // namespace

namespace detail {

// Captures form a stack, so nested animate calls each record into their own.
bool animationCaptureActive() { return !engine().captures.empty(); }

void recordAnimatable(View& view, AnimatableProperty property, const AnimationValue& oldValue) {
  // Valid only while a capture is active; the innermost capture takes the record.
  auto* cap = engine().captures.back();
  // The first old value wins, so setting a property twice in one block animates from its value
  // before the block.
  for (auto& e : cap->entries)
    if (e.raw == &view && e.property == property) return;
  cap->entries.push_back({view.weakAs<View>(), &view, property, oldValue});
}

// The value must hold the property's kind, or std::get throws. No value clears the override.
void setPresentationValue(View& view, AnimatableProperty property, const std::optional<AnimationValue>& value) {
  auto& p = view.presentation_;
  switch (property) {
    case AnimatableProperty::Center:
      p.center = value ? std::optional(std::get<Point>(*value)) : std::nullopt;
      break;
    case AnimatableProperty::Bounds:
      p.bounds = value ? std::optional(std::get<Rect>(*value)) : std::nullopt;
      break;
    case AnimatableProperty::Transform:
      p.transform = value ? std::optional(std::get<Transform>(*value)) : std::nullopt;
      break;
    case AnimatableProperty::Alpha:
      p.alpha = value ? std::optional(std::get<double>(*value)) : std::nullopt;
      break;
    case AnimatableProperty::BackgroundColor:
      p.backgroundColor = value ? std::optional(std::get<Color>(*value)) : std::nullopt;
      break;
  }
}

}  // namespace detail

// Held runs leave the list and clear their tracks. Live runs are finished as not completed, which
// calls their completions.
void cancelAllAnimations() {
  auto list = engine().running;
  for (auto& r : list) {
    r->holding = false;
    if (r->done) {
      std::erase(engine().running, r);
      for (auto& t : r->tracks) clearTrack(t);
    } else {
      finish(r, false);
    }
  }
}

// ---- View's animation operations

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
  // No delay and default options.
  animate(duration, 0, AnimationOptions{}, changes, std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  // The capture lives on the stack and is popped right after changes run, before any early return.
  Capture capture;
  engine().captures.push_back(&capture);
  if (changes) changes();
  engine().captures.pop_back();
  // With no duration and no delay, the changes stand, no run is made, and completion gets true at
  // once.
  if (duration <= 0 && delay <= 0) {
    if (completion) completion(true);
    return;
  }
  auto r = std::make_shared<Running>();
  // The delay moves the start forward; a negative delay or duration counts as 0.
  r->begin = platform::base::clock().now() + std::max(0.0, delay);
  r->duration = std::max(0.0, duration);
  r->curve = options.curve;
  r->completion = std::move(completion);
  for (auto& e : capture.entries) {
    auto v = e.view.lock();
    if (!v) continue;
    AnimationValue to = modelValue(*v, e.property);
    // Unchanged properties get no track. A block that changes nothing still makes a run that
    // completes after its duration.
    if (to == e.old) continue;
    // What is on screen now is the starting point when the property is already moving.
    AnimationValue from = e.old;
    // If a live run already drives this property, the start is its presented value instead of the
    // captured one.
    for (auto& old : engine().running)
      for (auto& t : old->tracks)
        if (!old->done && t.raw == v.get() && t.property == e.property) from = presentedValue(*v, e.property);
    r->tracks.push_back({v, v.get(), e.property, from, to});
  }
  start(r);
}

void View::addAnimation(const std::string& key, const BasicAnimation& a, std::function<void(bool)> completion) {
  // A keyed animation replaces one with the same key on this view; an empty key replaces nothing.
  removeAnimation(key);
  auto r = std::make_shared<Running>();
  r->key = key;
  r->begin = platform::base::clock().now();
  r->duration = std::max(0.0, a.duration);
  r->curve = a.curve;
  r->autoreverses = a.autoreverses;
  // A repeatCount of 0 or less counts as one pass.
  r->repeatCount = a.repeatCount > 0 ? a.repeatCount : 1;
  r->removedOnCompletion = a.removedOnCompletion;
  r->completion = std::move(completion);
  // The model value is not changed; only the presentation moves.
  r->tracks.push_back({weakAs<View>(), this, a.property, a.from, a.to});
  start(r);
}

void View::addTransition(const Transition& transition, const std::string& key) {
  BasicAnimation a;
  a.duration = transition.duration;
  a.curve = transition.curve;
  // A fade runs alpha from 0 to the current alpha. Other types slide the transform in from an
  // offset of one full bounds size: FromTop with height 100 starts at a y offset of -100.
  if (transition.type == TransitionType::Fade) {
    a.property = AnimatableProperty::Alpha;
    a.from = 0.0;
    a.to = alpha();
  } else {
    a.property = AnimatableProperty::Transform;
    double w = bounds().width(), h = bounds().height();
    double dx = 0, dy = 0;
    switch (transition.subtype) {
      case TransitionSubtype::FromTop: dy = -h; break;
      case TransitionSubtype::FromBottom: dy = h; break;
      case TransitionSubtype::FromLeft: dx = -w; break;
      case TransitionSubtype::FromRight: dx = w; break;
    }
    a.from = transform().translated(dx, dy);
    a.to = transform();
  }
  addAnimation(key, a);
}

void View::removeAnimation(const std::string& key) {
  // Block runs have empty keys, so they are never removed by key.
  if (key.empty()) return;
  auto list = engine().running;
  for (auto& r : list) {
    // Only runs whose first track is this view count as its own.
    if (r->key != key || r->tracks.empty() || r->tracks.front().raw != this) continue;
    if (r->done) {
      std::erase(engine().running, r);
      for (auto& t : r->tracks) clearTrack(t);
    } else {
      finish(r, false);
    }
  }
}

void View::removeAllAnimations() {
  auto list = engine().running;
  for (auto& r : list) {
    // A block run shared with other views loses just this view's tracks. It is finished only once
    // it has no tracks left.
    bool mine = std::any_of(r->tracks.begin(), r->tracks.end(), [&](const Track& t) { return t.raw == this; });
    if (!mine) continue;
    std::vector<Track> removed;
    for (auto& t : r->tracks)
      if (t.raw == this) removed.push_back(t);
    std::erase_if(r->tracks, [&](const Track& t) { return t.raw == this; });
    for (auto& t : removed) clearTrack(t);
    if (r->tracks.empty()) {
      if (r->done) std::erase(engine().running, r);
      else finish(r, false);
    }
  }
}

std::vector<std::string> View::animationKeys() const {
  std::vector<std::string> keys;
  // One key per live or held run that touches this view, with block runs reported as "block".
  for (auto& r : engine().running) {
    if (r->done && !r->holding) continue;
    for (auto& t : r->tracks)
      if (t.raw == this) {
        keys.push_back(r->key.empty() ? "block" : r->key);
        break;
      }
  }
  return keys;
}

}  // namespace platform::ui
