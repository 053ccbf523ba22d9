/*
 * Keeps one watcher in a function-local static; reporting calls it when one is set and otherwise
 * does nothing.
 */
#include "platform/ui/shown_messages.h"

namespace platform::ui {

namespace {
std::function<void(const ShownMessage&)>& watcher() {
  static std::function<void(const ShownMessage&)> w;
  return w;
}
}  // namespace

void watchShownMessages(std::function<void(const ShownMessage&)> w) { watcher() = std::move(w); }

void reportShownMessage(const ShownMessage& message) {
  if (auto& w = watcher()) w(message);
}

}  // namespace platform::ui
