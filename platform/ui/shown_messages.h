#pragma once
// What the user was told: every alert and every text-only overlay (a toast)
// as it shows. A headless run watches it to see that a screen answered a
// failed request. One watcher at a time; main thread only.
#include <functional>
#include <string>

namespace platform::ui {

struct ShownMessage {
  enum class Kind { Alert, Toast };
  Kind kind = Kind::Alert;
  std::string title;  // empty for a toast
  std::string message;
};

// Replaces the watcher; an empty function removes it.
void watchShownMessages(std::function<void(const ShownMessage&)> watcher);
// Called by the alert and the overlay as they show.
void reportShownMessage(const ShownMessage& message);

}  // namespace platform::ui
