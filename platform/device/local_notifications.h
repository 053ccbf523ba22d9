#pragma once
// Local notifications: the application schedules a message for a date, and
// the device shows it when the date comes. Here "shows" means: recorded in
// delivered() and handed to the presentation hook, where the desktop window
// puts up a banner. Dates are on the process clock, so a test's virtual
// clock decides when they fire.
//
// Main thread only; notifications fire on the main loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/device/application_state.h"

namespace platform::device {

// The sound name that asks for the device's default notification sound.
inline constexpr const char* kDefaultNotificationSound = "default";

struct LocalNotification {
  std::string alertBody;
  std::string soundName;  // kDefaultNotificationSound, a sound of the app, or empty for silence
  std::chrono::system_clock::time_point fireDate{};  // wall time; a date already past fires at once
  int badgeNumber = 0;  // put on the application's icon when it fires; 0 leaves the icon as it is

  // The record handed back with the notification; an empty object when none was set.
  void setUserInfo(const platform::base::Record& info);
  const platform::base::Record& userInfo() const;

 private:
  std::shared_ptr<const platform::base::Record> userInfo_;  // shared: notifications are copied around
};

struct DeliveredNotification {
  LocalNotification notification;
  ApplicationState state = ApplicationState::Active;  // the application's state when it fired
  std::chrono::system_clock::time_point time{};
};

class LocalNotifications {
 public:
  static LocalNotifications& shared();

  void schedule(const LocalNotification& notification);
  // Shows it at once, whatever its fire date.
  void presentNow(const LocalNotification& notification);
  void cancelAll();

  // Those still to fire, earliest first.
  std::vector<LocalNotification> scheduled() const;
  const std::vector<DeliveredNotification>& delivered() const { return delivered_; }

  // Called for each notification as it fires (the window's banner).
  using PresentationHook = std::function<void(const DeliveredNotification&)>;
  void setPresentationHook(PresentationHook hook) { hook_ = std::move(hook); }

  // Cancels what is scheduled and forgets what was delivered and the hook.
  void reset();

 private:
  struct Pending;
  LocalNotifications() = default;
  void fire(uint64_t id);
  void present(const LocalNotification& notification);

  std::vector<std::shared_ptr<Pending>> pending_;
  std::vector<DeliveredNotification> delivered_;
  PresentationHook hook_;
  uint64_t nextId_ = 1;
};

}  // namespace platform::device
