/*
 * Keeps observers in one mutex-guarded list and calls them on the main thread. Delivery copies
 * matching entries out of the lock, then before each call locks the owner and rechecks that the
 * token is still registered, so observers may post or add and remove observers, themselves
 * included, while being called. Posts from other threads copy the user info and go through the
 * main run loop.
 */
#include "platform/base/notification_center.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/run_loop.h"

namespace platform::base {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Allocated and never deleted, so it stays usable during static destruction.
  static NotificationCenter* c = new NotificationCenter();
  return *c;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, std::function<void(const Notification&)> fn,
                                              std::weak_ptr<const void> owner) {
  std::lock_guard lock(mutex_);
  bool hasOwner = !owner.expired();
  // The raw owner pointer is saved now so removeObserver(owner) still matches after the weak
  // pointer expires.
  const void* raw = owner.lock().get();
  entries_.push_back({next_, name, std::move(fn), std::move(owner), raw, hasOwner});
  return next_++;
}

void NotificationCenter::removeObserver(ObserverToken token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.hasOwner && e.ownerRaw == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.hasOwner && e.ownerRaw == owner && e.name == name; });
}

int NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // Entries with an expired owner are not counted, even before deliver() drops them.
    return e.name == name && (!e.hasOwner || !e.owner.expired());
  }));
}

void NotificationCenter::removeAll() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void NotificationCenter::deliver(const Notification& n) {
  std::vector<Entry> targets;
  {
    std::lock_guard lock(mutex_);
    // Entries with expired owners are pruned at each delivery.
    std::erase_if(entries_, [](const Entry& e) { return e.hasOwner && e.owner.expired(); });
    for (auto& e : entries_)
      if (e.name.empty() || e.name == n.name) targets.push_back(e);
  }
  for (auto& e : targets) {
    std::shared_ptr<const void> keep;
    if (e.hasOwner) {
      // keep holds the owner alive until the call returns.
      keep = e.owner.lock();
      if (!keep) continue;
    }
    {
      // An observer removed by an earlier one in this round is not called.
      std::lock_guard lock(mutex_);
      if (std::none_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.token == e.token; }))
        continue;
    }
    e.fn(n);
  }
}

void NotificationCenter::post(const std::string& name, std::any object, const Record* userInfo) {
  if (RunLoop::main().isMainThread()) {
    deliver(Notification{name, std::move(object), userInfo});
    return;
  }
  // The caller's Record may be gone when the main loop runs the task, so a shared copy travels
  // with it.
  std::shared_ptr<Record> info = userInfo ? std::make_shared<Record>(*userInfo) : nullptr;
  RunLoop::main().post([this, name, object = std::move(object), info] {
    deliver(Notification{name, object, info.get()});
  });
}

void NotificationCenter::post(const std::string& name, std::any object, const Record& userInfo) {
  post(name, std::move(object), &userInfo);
}

}  // namespace platform::base
