/*
 * Builds two animation recipes. One is a push transition added straight to a view, which slides
 * its new contents in from the top or the bottom. The other is a blinking opacity animation that
 * is returned for the caller to attach.
 */
#include "src/Utility/Customm/Widgets/UICustomPush.h"

#include <limits>

#include "platform/ui/view.h"

using platform::ui::Transition;
using platform::ui::TransitionSubtype;

namespace {

void slide(const std::shared_ptr<platform::ui::Object>& object, TransitionSubtype subtype) {
  // Only a view can carry the transition, so anything else, or null, returns here untouched.
  auto view = std::dynamic_pointer_cast<platform::ui::View>(object);
  if (!view) return;
  Transition transition;
  transition.type = platform::ui::TransitionType::Push;
  transition.subtype = subtype;
  transition.duration = UICustomPush::kDuration;
  transition.curve = platform::ui::AnimationCurve::EaseInOut;
  // Alpha is forced to 1 so that a hidden or faded view is visible while it slides.
  view->setAlpha(1);
  view->addTransition(transition, UICustomPush::kTransitionKey);
}

}  // namespace

void UICustomPush::pushPageUp(const std::shared_ptr<platform::ui::Object>& view) {
  slide(view, TransitionSubtype::FromTop);
}

void UICustomPush::pushPageDown(const std::shared_ptr<platform::ui::Object>& view) {
  slide(view, TransitionSubtype::FromBottom);
}

platform::ui::BasicAnimation UICustomPush::opacityForever_Animation(float duration) {
  platform::ui::BasicAnimation animation;
  animation.property = platform::ui::AnimatableProperty::Alpha;
  animation.from = 1.0;
  animation.to = 0.0;
  // Because it autoreverses, one blink takes twice the duration: 0.5 gives 0.5 s fading out and
  // 0.5 s fading back.
  animation.autoreverses = true;
  animation.duration = duration;
  // The largest finite count: it never runs out while attached.
  animation.repeatCount = std::numeric_limits<float>::max();
  animation.removedOnCompletion = false;
  animation.curve = platform::ui::AnimationCurve::EaseIn;
  return animation;
}
