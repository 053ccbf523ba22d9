#pragma once
// The root of a view tree on screen. It holds the root screen's view, and
// views laid over everything (alerts, sheets, presented screens) are added to
// it directly. sendEvent() is where every touch enters: hit test, gesture
// recognisers of the hit view and its ancestors, then the view and its
// responder chain. Main thread only.
#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {

class ViewController;

class Window : public View {
 public:
  // A window the size of the screen (Application::screenBounds()).
  Window();
  explicit Window(const platform::base::Rect& frame);
  std::string className() const override { return "Window"; }

  std::shared_ptr<Window> window() const override;
  // Makes this the application's key window and shows it.
  void makeKeyAndVisible();
  bool isKeyWindow() const;

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Puts the screen's view at the bottom of the window, filling it; the old
  // root disappears and the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // The height of the on-screen keyboard that covers the bottom of the
  // window while a text input edits: 0 when keys come from a hardware
  // keyboard (the desktop window, tests), kPhoneKeyboardHeight for a phone's.
  static constexpr double kPhoneKeyboardHeight = 216;
  double keyboardHeight() const { return keyboardHeight_; }
  void setKeyboardHeight(double height) { keyboardHeight_ = height > 0 ? height : 0; }

  // Delivers one step of touches (see the header comment). Touches whose
  // phase is not Began must have begun in this window.
  void sendEvent(const Event& event);
  const TouchSet& activeTouches() const { return active_; }

 private:
  bool blockedByExclusiveTouch(const View* hit) const;
  std::shared_ptr<ViewController> root_;
  TouchSet active_;
  double lastTapTime_ = -1e9;
  platform::base::Point lastTapLocation_;
  int lastTapCount_ = 0;
  double keyboardHeight_ = 0;
};

}  // namespace platform::ui
