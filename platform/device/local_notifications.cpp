/*
 * Keeps scheduled notifications as Pending entries keyed by an increasing id, each with a
 * main-loop timer that calls fire with that id. fire removes the entry and hands its notification
 * to present, which sets the badge, records a DeliveredNotification with the application's state
 * and the time, and calls the hook. cancelAll invalidates the timers, and an id that is no longer
 * pending makes fire return without showing anything.
 */
#include "platform/device/local_notifications.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"

namespace platform::device {

using platform::base::Record;

void LocalNotification::setUserInfo(const Record& info) { userInfo_ = std::make_shared<const Record>(info); }

const Record& LocalNotification::userInfo() const {
  static const Record empty = Record::object();
  return userInfo_ ? *userInfo_ : empty;
}

struct LocalNotifications::Pending {
  uint64_t id;
  LocalNotification notification;
  platform::base::TimerRef timer;
};

LocalNotifications& LocalNotifications::shared() {
  static LocalNotifications* center = new LocalNotifications();  // lives for the whole process
  return *center;
}

void LocalNotifications::schedule(const LocalNotification& notification) {
  using namespace std::chrono;
  // Seconds until the fire date on the process clock; a past date gives a negative delay, clamped
  // to 0 so it fires as soon as the loop runs due timers.
  double delay = duration<double>(notification.fireDate - platform::base::clock().wallNow()).count();
  auto pending = std::make_shared<Pending>(Pending{nextId_++, notification, nullptr});
  pending->timer =
      platform::base::RunLoop::main().postAfter(std::max(0.0, delay), [this, id = pending->id] { fire(id); });
  pending_.push_back(std::move(pending));
}

void LocalNotifications::presentNow(const LocalNotification& notification) { present(notification); }

void LocalNotifications::fire(uint64_t id) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [id](const auto& p) { return p->id == id; });
  if (it == pending_.end()) return;
  // Copied before erase, which destroys the Pending that holds it.
  LocalNotification notification = (*it)->notification;
  pending_.erase(it);
  present(notification);
}

void LocalNotifications::present(const LocalNotification& notification) {
  if (notification.badgeNumber > 0) setIconBadgeNumber(notification.badgeNumber);
  delivered_.push_back({notification, applicationState(), platform::base::clock().wallNow()});
  if (hook_) {
    auto hook = hook_;                                // the hook may replace itself,
    DeliveredNotification shown = delivered_.back();  // or present another one
    hook(shown);
  }
}

void LocalNotifications::cancelAll() {
  for (auto& p : pending_) p->timer->invalidate();
  pending_.clear();
}

std::vector<LocalNotification> LocalNotifications::scheduled() const {
  auto order = pending_;
  // Sorts a copy of the pointers so pending_ keeps its order; a stable sort leaves notifications
  // with equal dates in the order they were scheduled.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a->notification.fireDate < b->notification.fireDate; });
  std::vector<LocalNotification> list;
  for (const auto& p : order) list.push_back(p->notification);
  return list;
}

void LocalNotifications::reset() {
  cancelAll();
  delivered_.clear();
  hook_ = nullptr;
}

}  // namespace platform::device
