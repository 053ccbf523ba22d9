// Push registration and payloads, local notifications, sounds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/platform/device/device_test.h"

namespace {

using namespace platform::device;
using hesha::test::DeviceTest;
using platform::base::Record;

// Each payload is stored with the application state passed along with it, so a test can compare
// that state with the one at send time.
struct PushRecorder : PushServiceDelegate {
  std::vector<DeviceToken> tokens;
  std::vector<std::pair<Record, ApplicationState>> payloads;
  void didRegisterForRemoteNotifications(const DeviceToken& t) override { tokens.push_back(t); }
  void didReceiveRemoteNotification(const Record& p, ApplicationState s) override { payloads.emplace_back(p, s); }
};

// "<" + eight groups of eight lowercase hex digits separated by blanks + ">".
bool looksLikeTokenDescription(const std::string& text) {
  if (text.size() != 2 + 8 * 8 + 7 || text.front() != '<' || text.back() != '>') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    bool blank = i % 9 == 0;
    char c = text[i];
    if (blank ? c != ' ' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The three type flags combined compare equal to 7 in the checks below. The second action is the
// one that the registration test expects to be destructive.
NotificationSettings settingsWithCategory() {
  NotificationAction accept{"action1_identifier", "Accept", NotificationAction::Activation::Foreground, false, false};
  NotificationAction reject{"action2_identifier", "Reject", NotificationAction::Activation::Background, true, true};
  return {kNotificationBadge | kNotificationSound | kNotificationAlert, {{"category1", {accept, reject}}}};
}

class NotificationsTest : public DeviceTest {
 protected:
  // The delegate is set after DeviceTest::SetUp has reset the push service, because the reset
  // would otherwise drop it.
  void SetUp() override {
    DeviceTest::SetUp();
    PushService::shared().setDelegate(push);
  }
  std::shared_ptr<PushRecorder> push = std::make_shared<PushRecorder>();
  // The state provider in the payload test reads this field, so the test can change the app's
  // state between sending a message and its arrival.
  ApplicationState state = ApplicationState::Active;
};

TEST_F(NotificationsTest, RegistrationAnswersTheSameTokenOnTheMainLoop) {
  auto& service = PushService::shared();
  service.registerForRemoteNotifications(settingsWithCategory());
  EXPECT_TRUE(push->tokens.empty()) << "the token comes on the loop, not inside the call";
  EXPECT_FALSE(service.isRegistered());
  runLoop();
  ASSERT_EQ(push->tokens.size(), 1u);
  const DeviceToken token = push->tokens[0];
  // 32 bytes make the 64 hex characters that the stripped description must match.
  EXPECT_EQ(token.bytes.size(), 32u);

  // The description is what the app strips to store the token as hex.
  std::string description = token.description();
  EXPECT_TRUE(looksLikeTokenDescription(description)) << description;
  std::string stripped;
  for (char c : description)
    if (c != '<' && c != '>' && c != ' ') stripped += c;
  EXPECT_EQ(stripped, token.hex());
  EXPECT_EQ(stripped.size(), 64u);

  ASSERT_TRUE(service.registeredSettings());
  const auto& categories = service.registeredSettings()->categories;
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].identifier, "category1");
  ASSERT_EQ(categories[0].actions.size(), 2u);
  EXPECT_TRUE(categories[0].actions[1].destructive);
  EXPECT_EQ(service.registeredSettings()->types, 7);

  // Registering again (the push switch turned back on) answers the same token.
  service.unregisterForRemoteNotifications();
  EXPECT_FALSE(service.isRegistered());
  service.registerForRemoteNotifications(7);
  runLoop();
  ASSERT_EQ(push->tokens.size(), 2u);
  EXPECT_EQ(push->tokens[1].bytes, token.bytes);

  // An unregister before the answer arrives cancels it.
  service.registerForRemoteNotifications(7);
  service.unregisterForRemoteNotifications();
  runLoop();
  EXPECT_EQ(push->tokens.size(), 2u);
  EXPECT_FALSE(service.isRegistered());
}

TEST_F(NotificationsTest, PayloadReachesTheAppWithItsStateAtThatMoment) {
  auto& service = PushService::shared();
  const Record payload = {{"aps", {{"alert", "您有一条新消息"}}}, {"jumpId", 1}};
  // deliver returns false and queues nothing while the service is not registered.
  EXPECT_FALSE(service.deliver(payload)) << "not registered: nothing arrives";
  runLoop();
  EXPECT_TRUE(push->payloads.empty());

  service.registerForRemoteNotifications(settingsWithCategory());
  runLoop();
  setApplicationStateProvider([this] { return state; });
  for (ApplicationState s : {ApplicationState::Active, ApplicationState::Inactive, ApplicationState::Background}) {
    SCOPED_TRACE(applicationStateName(s));
    // The state is Background when deliver is called and s when the loop runs. The recorded state
    // must equal s, which shows the state is read on arrival.
    state = ApplicationState::Background;  // when the message was sent ...
    push->payloads.clear();
    ASSERT_TRUE(service.deliver(payload));
    EXPECT_TRUE(push->payloads.empty());
    state = s;  // ... and when it reaches the app
    runLoop();
    ASSERT_EQ(push->payloads.size(), 1u);
    EXPECT_EQ(push->payloads[0].first, payload);
    EXPECT_EQ(push->payloads[0].second, s);
  }
  // A payload that is not a JSON object is refused.
  EXPECT_FALSE(service.deliver(Record("not an object")));

  // The delegate has gone: a payload reaches nobody.
  push.reset();
  EXPECT_TRUE(service.deliver(payload));
  runLoop();
}

TEST_F(NotificationsTest, ColdStartLaunchOptionsAndTheCallRecord) {
  auto& service = PushService::shared();
  const Record payload = {{"aps", {{"alert", "公交到站"}}}, {"jumpId", "101"}};
  // The launch options hold the payload under kLaunchRemoteNotificationKey, as a cold start from a
  // notification would.
  Record options = launchOptionsWithRemoteNotification(payload);
  EXPECT_EQ(options[kLaunchRemoteNotificationKey], payload);

  service.startWithAppKey("push-app-key", options);
  service.setAutoAlert(false);
  service.registerForRemoteNotifications(settingsWithCategory());
  service.setLogEnabled(true);
  runLoop();
  service.registerDeviceToken(push->tokens.at(0));
  service.handleRemoteNotification(payload);
  service.sendClickReport(payload);
  service.setBadge(3);

  std::vector<std::string> names;
  for (const auto& call : service.calls()) names.push_back(call.name);
  // Every call is logged by name in call order. Starting with launch options adds a
  // launchNotification entry right after start, and its detail is the payload as JSON text.
  EXPECT_EQ(names,
            (std::vector<std::string>{"start", "launchNotification", "setAutoAlert", "register", "setLogEnabled",
                                      "registerDeviceToken", "handleRemoteNotification", "clickReport", "setBadge"}));
  EXPECT_EQ(service.calls()[0].detail, "push-app-key");
  EXPECT_EQ(Record::parse(service.calls()[1].detail), payload);
  // Register details list the type mask, then each category with its action identifiers in
  // parentheses.
  EXPECT_EQ(service.calls()[3].detail, "7 category1(action1_identifier,action2_identifier)");
  EXPECT_EQ(service.calls()[5].detail, push->tokens[0].hex());
  EXPECT_TRUE(service.isStarted());
  EXPECT_FALSE(service.autoAlert());
  EXPECT_EQ(service.badge(), 3);
  EXPECT_EQ(iconBadgeNumber(), 3);
  // Logging is turned on, yet the app key must not reach the log sink.
  EXPECT_FALSE(loggedAnything("push-app-key"));
}

TEST_F(NotificationsTest, LocalNotificationsFireAtTheirDateOnTheClock) {
  auto& center = LocalNotifications::shared();
  std::vector<std::string> banners;
  center.setPresentationHook([&](const DeliveredNotification& d) { banners.push_back(d.notification.alertBody); });
  setApplicationStateProvider([] { return ApplicationState::Background; });

  auto at = [&](double seconds, const char* body) {
    LocalNotification n;
    n.alertBody = body;
    n.fireDate = clock().wallNow() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    return n;
  };
  LocalNotification alarm = at(0, "车辆接近设置的下车站点，请准备好下车");
  alarm.soundName = kDefaultNotificationSound;
  alarm.badgeNumber = 1;
  alarm.setUserInfo({{"key", "下车提醒"}});
  center.schedule(at(60, "later"));
  center.schedule(at(30, "sooner"));
  center.schedule(at(-5, "overdue"));
  center.schedule(alarm);

  // scheduled() is sorted by fire date: overdue at -5 s, the alarm at 0, sooner at 30, later at
  // 60.
  auto scheduled = center.scheduled();
  ASSERT_EQ(scheduled.size(), 4u);
  EXPECT_EQ(scheduled[0].alertBody, "overdue");
  EXPECT_EQ(scheduled[3].alertBody, "later");
  EXPECT_TRUE(center.delivered().empty()) << "nothing fires inside the call";

  // Running the loop fires everything due now, in date order, through the presentation hook.
  runLoop();
  EXPECT_EQ(banners, (std::vector<std::string>{"overdue", alarm.alertBody}));
  const DeliveredNotification& fired = center.delivered()[1];
  EXPECT_EQ(fired.notification.soundName, "default");
  EXPECT_EQ(fired.notification.userInfo(), (Record{{"key", "下车提醒"}}));
  EXPECT_EQ(fired.state, ApplicationState::Background);
  // The badge comes from the alarm's badgeNumber.
  EXPECT_EQ(iconBadgeNumber(), 1);
  // A notification with no userInfo gives an empty object, not null.
  EXPECT_EQ(center.delivered()[0].notification.userInfo(), Record::object());

  // 29.9 s is 0.1 s short of the 30 s notification, so only the extra 0.1 s brings it.
  clock().advance(29.9);
  EXPECT_EQ(banners.size(), 2u);
  clock().advance(0.1);
  EXPECT_EQ(banners.back(), "sooner");
  EXPECT_EQ(center.scheduled().size(), 1u);

  // Cancelling removes the 60 s notification, so an hour passes with no new banner.
  center.cancelAll();
  clock().advance(3600);
  EXPECT_EQ(banners.size(), 3u);
  EXPECT_TRUE(center.scheduled().empty());

  // presentNow shows at once, inside the call and without the loop, whatever its fire date says.
  center.presentNow(at(600, "now"));
  EXPECT_EQ(banners.back(), "now");
}

TEST_F(NotificationsTest, SoundsAndVibrationsAreRecordedWithTheirTime) {
  std::vector<SoundKind> cues;
  SoundRecorder::setHook([&](const SoundEvent& e) { cues.push_back(e.kind); });
  double t0 = clock().now();
  // Each event is stamped with the virtual clock's now() and, for system sounds, named by the
  // sound's number as text.
  playSystemSound(1007);
  clock().advance(2);
  playSystemSound(kSystemSoundVibrate);
  vibrate();
  playSound("tip.caf");

  const auto& events = SoundRecorder::events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, SoundKind::SystemSound);
  EXPECT_EQ(events[0].name, "1007");
  EXPECT_EQ(events[0].time, t0);
  EXPECT_EQ(events[1].kind, SoundKind::Vibration) << "system sound 4095 vibrates";
  EXPECT_EQ(events[1].time, t0 + 2);
  EXPECT_EQ(events[2].kind, SoundKind::Vibration);
  EXPECT_EQ(events[3].kind, SoundKind::NamedSound);
  EXPECT_EQ(events[3].name, "tip.caf");
  // The hook sees the same events, in the same order, as the recorded list.
  EXPECT_EQ(cues, (std::vector<SoundKind>{SoundKind::SystemSound, SoundKind::Vibration, SoundKind::Vibration,
                                          SoundKind::NamedSound}));
}

}  // namespace
