#pragma once
// The on-screen keyboard's comings and goings, as the phone announces them:
// kKeyboardWillShowNotification when a text input (a KeyInput: text fields
// and text views) becomes the first responder, kKeyboardWillHideNotification
// when the last one gives the keys up. Focus moving from one input to another
// keeps the keyboard up: it announces a show for the new input and no hide.
// Posted on the default centre, on the main thread, with no object and the
// user info below; screens that lift their content read it with keyboardChangeOf().
//
// The keyboard is as high as the key window says (Window::keyboardHeight):
// a phone's keyboard covers the bottom, a hardware keyboard (the desktop
// window, tests) covers nothing and is announced with a frame 0 points high.
#include <optional>

#include "platform/base/geometry.h"

namespace platform::base {
struct Notification;
}

namespace platform::ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
// User info: where the keyboard ends, in screen points ({x, y, width, height}),
// and how long its slide takes in seconds.
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr double kKeyboardAnimationDuration = 0.25;

struct KeyboardChange {
  platform::base::Rect frameEnd;
  double animationDuration = 0;
};

// The change a keyboard notification announces; nothing for any other notification.
std::optional<KeyboardChange> keyboardChangeOf(const platform::base::Notification& notification);

// Announces the keyboard sliding up (shown) or down (hidden) over the key window.
void postKeyboardChange(bool shown);

}  // namespace platform::ui
