#pragma once
// The slide-in of panels and sheets, and a blinking opacity animation.
// Stateless; main thread only.
#include <memory>

#include "platform/ui/animation.h"

namespace platform::ui {
class Object;
}

class UICustomPush {
 public:
  // The key the slide is added under; a newer slide replaces a running one.
  static constexpr const char* kTransitionKey = "DDLocateView";
  static constexpr double kDuration = 0.5;

  // The caller changes the view around the call (shows, hides, refills it);
  // the change slides in from the top (up) or from the bottom (down) over
  // 0.5 s, easing in and out. The view's alpha becomes 1. Anything that is
  // not a view (or nothing) is left alone.
  static void pushPageUp(const std::shared_ptr<platform::ui::Object>& view);
  static void pushPageDown(const std::shared_ptr<platform::ui::Object>& view);

  // Opacity 1 → 0, reversing, easing in, for duration per half cycle,
  // repeating for as long as it stays attached and keeping its last value.
  // Not attached: the caller adds it to a view.
  static platform::ui::BasicAnimation opacityForever_Animation(float duration);
};
