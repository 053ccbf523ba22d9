#pragma once
// The push-service client: registration for remote notifications, the
// device token, and the payloads that arrive. On this machine nothing comes
// over the air: the desktop window's key or a test calls deliver() with a
// payload, and a cold start from a notification is played by handing the
// application launch options made with launchOptionsWithRemoteNotification().
//
// Main thread only. The delegate is held weakly and is called on the main
// loop: the token after a registration, a payload when it is delivered.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "platform/device/application_state.h"

namespace platform::device {

// Notification types, combined as bits (badge | sound | alert is 7).
enum NotificationType : int { kNotificationBadge = 1, kNotificationSound = 2, kNotificationAlert = 4 };

struct NotificationAction {
  enum class Activation { Foreground, Background };
  std::string identifier;
  std::string title;
  Activation activation = Activation::Foreground;
  bool authenticationRequired = false;
  bool destructive = false;
};

// Actions offered with a notification of this category (in the default context).
struct NotificationCategory {
  std::string identifier;
  std::vector<NotificationAction> actions;
};

struct NotificationSettings {
  int types = 0;
  std::vector<NotificationCategory> categories;
};

// The 32 bytes that address this device and application at the push service.
struct DeviceToken {
  std::string bytes;
  // The platform's description text: "<" + eight groups of eight hex digits
  // separated by blanks + ">". The app strips "<", ">" and blanks to store it.
  std::string description() const;
  // 64 lowercase hex digits.
  std::string hex() const;
};

// Launch options: a record; a start from a remote notification carries its
// payload under kLaunchRemoteNotificationKey. A start by another
// application's link carries kLaunchUrlKey and kLaunchSourceApplicationKey.
inline constexpr const char* kLaunchRemoteNotificationKey = "remoteNotification";
inline constexpr const char* kLaunchUrlKey = "url";
inline constexpr const char* kLaunchSourceApplicationKey = "sourceApplication";
platform::base::Record launchOptionsWithRemoteNotification(const platform::base::Record& payload);

// The application's side of push: every operation is optional.
class PushServiceDelegate {
 public:
  virtual ~PushServiceDelegate() = default;
  virtual void didRegisterForRemoteNotifications(const DeviceToken&) {}
  // A payload arrived; state is the application's state at that moment
  // (not active: the user opened the notification from outside).
  virtual void didReceiveRemoteNotification(const platform::base::Record& /*payload*/, ApplicationState /*state*/) {}
};

// One call the application made on the service, for tests to read. detail
// holds the call's argument as text (a payload as compact JSON).
struct PushCall {
  std::string name;
  std::string detail;
};

class PushService {
 public:
  static PushService& shared();

  void setDelegate(std::weak_ptr<PushServiceDelegate> delegate) { delegate_ = std::move(delegate); }

  // The service's own start with the application key and the launch options.
  void startWithAppKey(std::string_view appKey, const platform::base::Record& launchOptions);
  bool isStarted() const { return started_; }
  // The service's own alert for payloads that arrive in front (the app shows its own).
  void setAutoAlert(bool on);
  bool autoAlert() const { return autoAlert_; }
  void setLogEnabled(bool on);

  // Registration: types only, or settings with categories. The token reaches
  // the delegate on the main loop; a device has the same token every time.
  void registerForRemoteNotifications(int types);
  void registerForRemoteNotifications(const NotificationSettings& settings);
  void unregisterForRemoteNotifications();
  bool isRegistered() const { return registered_; }
  const std::optional<NotificationSettings>& registeredSettings() const { return settings_; }

  // Hand-overs from the application: the token it received, a payload it
  // received, and the report that the user acted on a payload.
  void registerDeviceToken(const DeviceToken& token);
  void handleRemoteNotification(const platform::base::Record& payload);
  void sendClickReport(const platform::base::Record& payload);

  // The badge the service keeps for the application (and shows on its icon).
  void setBadge(int number);
  int badge() const { return badge_; }

  // A payload arrives (the window's key, a test). Not delivered, and false,
  // while the application is not registered.
  bool deliver(const platform::base::Record& payload);

  const std::vector<PushCall>& calls() const { return calls_; }
  // The token this device answers with.
  const DeviceToken& deviceToken() const { return token_; }

  // Forgets everything, delegate included; a new device token is drawn.
  void reset();

 private:
  PushService();
  void record(std::string name, std::string detail = {});
  void answerRegistration();

  std::weak_ptr<PushServiceDelegate> delegate_;
  DeviceToken token_;
  bool started_ = false;
  bool autoAlert_ = true;
  bool registered_ = false;
  uint64_t registration_ = 0;  // an unregister cancels an answer still on its way
  std::optional<NotificationSettings> settings_;
  int badge_ = 0;
  std::vector<PushCall> calls_;
};

}  // namespace platform::device
