#pragma once
// What the window-covering overlays (ActionSheet, AlertView) share: laying
// one over a whole window, and the list of those on screen. Each overlay
// class keeps its own list. Internal to platform/ui; main thread only.
#include <memory>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui::overlay {

// Weak: a dismissed overlay that nobody holds goes; the list is pruned on each show.
template <class T>
std::vector<std::weak_ptr<T>>& shownList() {
  static auto* list = new std::vector<std::weak_ptr<T>>();
  return *list;
}

// Covers window with the overlay (following its size), records it as shown
// and lays it out, ready for its entrance transition.
template <class T>
void coverWindow(T& overlay, Window& window) {
  overlay.setFrame(window.bounds());
  overlay.setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  window.addSubview(overlay.template sharedAs<View>());
  auto& list = shownList<T>();
  std::erase_if(list, [](auto& w) { return w.expired(); });
  list.push_back(overlay.template weakAs<T>());
  overlay.layoutIfNeeded();
}

// The recorded overlays still on screen, oldest first.
template <class T>
std::vector<std::shared_ptr<T>> visible() {
  std::vector<std::shared_ptr<T>> out;
  for (auto& w : shownList<T>())
    if (auto o = w.lock(); o && o->isVisible()) out.push_back(o);
  return out;
}

}  // namespace platform::ui::overlay
