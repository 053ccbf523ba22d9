/*
 * Builds and reads the keyboard's show and hide notifications. keyboardChangeOf accepts only those
 * two names, with user info holding a four-number frame and a numeric duration, and returns
 * nothing otherwise. postKeyboardChange derives the frame from the screen size and the key
 * window's keyboard height, with height 0 when there is no key window.
 */
#include "platform/ui/keyboard.h"

#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace platform::ui {

using platform::base::Record;
using platform::base::Rect;

std::optional<KeyboardChange> keyboardChangeOf(const platform::base::Notification& notification) {
  if (notification.name != kKeyboardWillShowNotification && notification.name != kKeyboardWillHideNotification)
    return std::nullopt;
  if (!notification.userInfo) return std::nullopt;
  const Record& info = *notification.userInfo;
  const auto frame = info.find(kKeyboardFrameEndUserInfoKey);
  const auto duration = info.find(kKeyboardAnimationDurationUserInfoKey);
  if (frame == info.end() || !frame->is_array() || frame->size() != 4 || duration == info.end() ||
      !duration->is_number())
    return std::nullopt;
  // Every frame entry must be a number before the get<double> calls read them.
  for (const auto& value : *frame)
    if (!value.is_number()) return std::nullopt;
  return KeyboardChange{
      Rect{(*frame)[0].get<double>(), (*frame)[1].get<double>(), (*frame)[2].get<double>(), (*frame)[3].get<double>()},
      duration->get<double>()};
}

void postKeyboardChange(bool shown) {
  const auto screen = Application::shared().screenSize();
  auto window = Application::shared().keyWindow();
  const double height = window ? window->keyboardHeight() : 0;
  // Shown: resting on the bottom edge; hidden: just below it.
  const double top = shown ? screen.height - height : screen.height;
  const Record info = {{kKeyboardFrameEndUserInfoKey, {0.0, top, screen.width, height}},
                       {kKeyboardAnimationDurationUserInfoKey, kKeyboardAnimationDuration}};
  platform::base::NotificationCenter::defaultCenter().post(
      shown ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, {}, info);
}

}  // namespace platform::ui
