#pragma once
// Animations run on the main run loop against platform::base::clock(), so a
// test's VirtualClock drives them: clock().advance(duration) finishes an
// animation and runs its completion.
//
// Block animations (View::animate) change a view's model values at once and
// animate what is drawn: the view's presentation moves from the old values to
// the new ones on a ~60 Hz timer. Keyed animations (View::addAnimation) animate
// one property of one view, may repeat and reverse, and stay until they end or
// are removed; transitions are keyed animations of the whole view.
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/ui/transform.h"

namespace platform::ui {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
  AnimationCurve curve = AnimationCurve::EaseInOut;
  // Start from what is on screen rather than the model's old value when the
  // property is already animating (always done; kept for callers that ask).
  bool beginFromCurrentState = false;
};

enum class AnimatableProperty { Center, Bounds, Transform, Alpha, BackgroundColor };

using AnimationValue =
    std::variant<double, platform::base::Point, platform::base::Rect, Transform, platform::base::Color>;

// One property of one view, from one value to another.
struct BasicAnimation {
  AnimatableProperty property = AnimatableProperty::Alpha;
  AnimationValue from = 1.0;
  AnimationValue to = 1.0;
  double duration = 0.25;
  AnimationCurve curve = AnimationCurve::Linear;
  bool autoreverses = false;
  // Cycles to run; infinity() repeats for as long as the animation stays attached.
  double repeatCount = 1;
  // When false the end value stays on screen after the last cycle until the
  // animation is removed.
  bool removedOnCompletion = true;

  static constexpr double forever() { return std::numeric_limits<double>::infinity(); }
  // Blinking: opacity 1 → 0 and back, ease-in, for as long as it is attached.
  static BasicAnimation opacityForever(double duration);
};

enum class TransitionType { Fade, Push };
enum class TransitionSubtype { FromTop, FromBottom, FromLeft, FromRight };

// The whole view's content changes with a slide from one edge (Push) or a fade.
struct Transition {
  TransitionType type = TransitionType::Push;
  TransitionSubtype subtype = TransitionSubtype::FromRight;
  double duration = 0.25;
  AnimationCurve curve = AnimationCurve::EaseInOut;
};

// Stops every running animation; completions run with false (tests start clean with it).
void cancelAllAnimations();

// Eases t in [0, 1] along a curve.
double applyCurve(AnimationCurve curve, double t);
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);

namespace detail {
// Inside an animation block the view setters report each old value here.
bool animationCaptureActive();
void recordAnimatable(View& view, AnimatableProperty property, const AnimationValue& oldValue);
// The engine's hook into a view's presentation: a value, or nothing for the model's.
void setPresentationValue(View& view, AnimatableProperty property, const std::optional<AnimationValue>& value);
}  // namespace detail

}  // namespace platform::ui
