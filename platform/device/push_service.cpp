/*
 * Plays the push-service client in memory. Every public operation appends a PushCall to calls_ for
 * tests, and the state fields hold what the service would report. Registration stores the settings
 * and, through answerRegistration, posts a main-loop task that marks the service registered and
 * hands the delegate the device token. deliver() likewise posts a payload to the delegate, but
 * only while the service is registered. Both tasks capture registration_ when they are posted and
 * do nothing if an unregister, a reset or a later registration has raised it since.
 */
#include "platform/device/push_service.h"

#include <nlohmann/json.hpp>
#include <random>

#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/crypto/crypto.h"

namespace platform::device {

using platform::base::Record;

namespace {

// Each of the 32 bytes is the low byte of one draw from std::random_device, so every draw of a
// token is new and a reset changes the device's token.
DeviceToken drawToken() {
  std::random_device random;
  DeviceToken token;
  token.bytes.resize(32);
  for (char& c : token.bytes) c = static_cast<char>(random() & 0xff);
  return token;
}

std::string describe(const NotificationSettings& settings) {
  // For types 7 with a category "chat" whose actions are "reply" and "mute", the text is "7
  // chat(reply,mute)"; with no categories it is just "7".
  std::string text = std::to_string(settings.types);
  for (const auto& category : settings.categories) {
    text += " " + category.identifier + "(";
    for (size_t i = 0; i < category.actions.size(); ++i) text += (i ? "," : "") + category.actions[i].identifier;
    text += ")";
  }
  return text;
}

}  // namespace

std::string DeviceToken::hex() const { return platform::crypto::hexEncode(bytes); }

std::string DeviceToken::description() const {
  std::string digits = hex(), text = "<";
  // Splits the 64 hex digits into eight groups of eight, giving "<" + group + " " + … + group +
  // ">" with a blank only between groups.
  for (size_t i = 0; i < digits.size(); i += 8) {
    if (i) text += ' ';
    text += digits.substr(i, 8);
  }
  return text + ">";
}

Record launchOptionsWithRemoteNotification(const Record& payload) {
  return Record{{kLaunchRemoteNotificationKey, payload}};
}

PushService& PushService::shared() {
  // Never deleted, so the tasks that capture this stay valid however late they run.
  static PushService* service = new PushService();  // lives for the whole process
  return *service;
}

PushService::PushService() : token_(drawToken()) {}

void PushService::record(std::string name, std::string detail) {
  calls_.push_back({std::move(name), std::move(detail)});
}

void PushService::startWithAppKey(std::string_view appKey, const Record& launchOptions) {
  started_ = true;
  // The call record stays in memory for tests; the key is never logged.
  record("start", std::string(appKey));
  // The payload is recorded only when the options are an object that carries the
  // remote-notification key; anything else records the start alone.
  if (launchOptions.is_object() && launchOptions.contains(kLaunchRemoteNotificationKey))
    record("launchNotification", launchOptions[kLaunchRemoteNotificationKey].dump());
}

void PushService::setAutoAlert(bool on) {
  autoAlert_ = on;
  record("setAutoAlert", on ? "on" : "off");
}

void PushService::setLogEnabled(bool on) { record("setLogEnabled", on ? "on" : "off"); }

void PushService::registerForRemoteNotifications(int types) {
  registerForRemoteNotifications(NotificationSettings{types, {}});
}

void PushService::registerForRemoteNotifications(const NotificationSettings& settings) {
  settings_ = settings;
  record("register", describe(settings));
  answerRegistration();
}

void PushService::answerRegistration() {
  // Each registration gets the next number, so when register is called twice before the loop runs,
  // only the second answer reaches the delegate.
  uint64_t registration = ++registration_;
  platform::base::postMain([this, registration] {
    if (registration != registration_) return;  // unregistered or reset meanwhile
    registered_ = true;
    if (auto d = delegate_.lock()) d->didRegisterForRemoteNotifications(token_);
  });
}

void PushService::unregisterForRemoteNotifications() {
  ++registration_;
  registered_ = false;
  settings_.reset();
  record("unregister");
}

void PushService::registerDeviceToken(const DeviceToken& token) { record("registerDeviceToken", token.hex()); }

void PushService::handleRemoteNotification(const Record& payload) {
  record("handleRemoteNotification", payload.dump());
}

void PushService::sendClickReport(const Record& payload) { record("clickReport", payload.dump()); }

void PushService::setBadge(int number) {
  // A negative number is clamped, so setBadge(-3) stores and shows 0.
  badge_ = number < 0 ? 0 : number;
  setIconBadgeNumber(badge_);
  record("setBadge", std::to_string(badge_));
}

bool PushService::deliver(const Record& payload) {
  if (!registered_ || !payload.is_object()) {
    platform::base::logInfo("push: payload not delivered ({})", registered_ ? "not an object" : "not registered");
    return false;
  }
  record("deliver", payload.dump());
  // The payload is copied into the task. registration_ is read but not raised, so several
  // deliveries all land unless the service unregisters or resets first.
  platform::base::postMain([this, payload, registration = registration_] {
    if (registration != registration_) return;
    if (auto d = delegate_.lock()) d->didReceiveRemoteNotification(payload, applicationState());
  });
  return true;
}

void PushService::reset() {
  // Raising the counter first drops any registration answer or delivery still queued on the main
  // loop.
  ++registration_;
  delegate_.reset();
  token_ = drawToken();
  started_ = false;
  autoAlert_ = true;
  registered_ = false;
  settings_.reset();
  badge_ = 0;
  calls_.clear();
}

}  // namespace platform::device
