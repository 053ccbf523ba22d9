// The get-off alarm: a fix within 300 m of the stored stop (rounded to the
// metre) fires it once; what it plays, shows or schedules by the reminder
// type and the application's state; and what it leaves behind.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/local_notifications.h"
#include "platform/device/location.h"
#include "platform/device/sounds.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "tests/src/app/support/launch_test_env.h"

namespace hesha::test {
namespace {

using platform::device::LocationSimulator;
using platform::device::SoundKind;

// The stored get-off stop. Every position in these tests has this longitude, so the distance to
// the stop runs north-south only.
constexpr double kStopLatitude = 30.2741;
constexpr double kStopLongitude = 120.1551;

// The latitude the given distance north of the stop.
double latitudeNorthBy(double meters) {
  // Converts metres to degrees of latitude on a sphere: 300 m gives 300 / kEarthRadiusMeters × 180
  // / π degrees north of the stop.
  return kStopLatitude + meters / platform::device::kEarthRadiusMeters * 180.0 / M_PI;
}

// Launches a returning user 5 km from the stop, with location allowed, and counts every get-off
// notice posted.
class GetOffAlarmTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    registerFrameScreens();
    storeReturningUser();
    platform::device::LocationServices::setAuthorizationStatus(platform::device::AuthorizationStatus::AuthorizedAlways);
    // Fixes during launch come from 5 km away, well beyond the alarm's 300 m.
    LocationSimulator::useFixedPosition(latitudeNorthBy(5000), kStopLongitude);
    launch();
    passLoadingPage();
    auto& center = platform::base::NotificationCenter::defaultCenter();
    center.addObserver(kNoticeBusOffReminded, [this](const platform::base::Notification&) { ++reminded_; });
  }

  // The real-time bus screen sets a get-off stop and starts the updates.
  void armAlarm(const std::string& type) {
    // Stored as text. An empty type removes the key, which covers a reminder with no type stored.
    setKeyValue("BUSREMIND_OFF_Lat", std::to_string(kStopLatitude));
    setKeyValue("BUSREMIND_OFF_Long", std::to_string(kStopLongitude));
    if (type.empty())
      removeKeyValue("BUS_REMIND_TYPE");
    else
      setKeyValue("BUS_REMIND_TYPE", type);
    // A far fix is fed first, so the updates started next do not begin at the stop.
    LocationSimulator::feed(latitudeNorthBy(5000), kStopLongitude);
    drain();
    delegate()->startCLLocationUpdating();
    drain();
  }

  void moveTo(double metersNorth) {
    LocationSimulator::feed(latitudeNorthBy(metersNorth), kStopLongitude);
    drain();
  }

  std::vector<std::string> sounds() const {
    std::vector<std::string> out;
    for (auto& e : platform::device::SoundRecorder::events())
      out.push_back(e.kind == SoundKind::Vibration ? "vibrate" : e.name);
    return out;
  }

  int reminded_ = 0;
};

TEST_F(GetOffAlarmTest, FiresWithin300RoundedMetres) {
  struct Case {
    double meters;
    bool fires;
  };
  // The distance is rounded to the metre first: 300.6 rounds to 301 and stays silent, while 300.4
  // rounds to 300 and fires.
  const Case cases[] = {{1200, false}, {300.6, false}, {300.4, true}, {300, true}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meters);
    reminded_ = 0;
    armAlarm("ling");
    // A fix 2 km away comes before the tested distance, so that distance is the one that decides.
    moveTo(2000);
    moveTo(c.meters);
    EXPECT_EQ(reminded_, c.fires ? 1 : 0);
    // Updates stop only when the alarm fires.
    EXPECT_EQ(delegate()->locationManager()->isUpdating(), !c.fires);
    delegate()->stopCLLocationUpdating();
    // Alerts left by a case are removed so they do not carry over into the next one.
    for (auto& alert : alerts()) alert->removeFromSuperview();
  }
}

TEST_F(GetOffAlarmTest, FiresOnceAndStopsWatching) {
  armAlarm("ling");
  // A line id is stored too, so the test can check that it is cleared along with the stop.
  setKeyValue("BUSREMIND_OFF_LineID", "L12");
  moveTo(100);
  moveTo(50);
  moveTo(10);
  // Three fixes inside 300 m produce a single notice.
  EXPECT_EQ(reminded_, 1);
  EXPECT_FALSE(delegate()->locationManager()->isUpdating());
  // Spent, whether or not a bus screen heard the notice.
  for (const char* key : {"BUSREMIND_OFF_Lat", "BUSREMIND_OFF_Long", "BUSREMIND_OFF_LineID"})
    EXPECT_FALSE(keyValue(key)) << key;
}

TEST_F(GetOffAlarmTest, WithoutAStoredStopNothingFires) {
  armAlarm("ling");
  // Without a longitude there is no stop: nothing fires, and updates keep running.
  removeKeyValue("BUSREMIND_OFF_Long");
  moveTo(0);
  EXPECT_EQ(reminded_, 0);
  EXPECT_TRUE(delegate()->locationManager()->isUpdating());
  EXPECT_TRUE(sounds().empty());
}

// What the alarm plays, and whether it shows an alert (in front) or a local
// notification (in the background), by the reminder type.
TEST_F(GetOffAlarmTest, OutputsByReminderTypeAndState) {
  struct Case {
    std::string type;
    std::vector<std::string> sounds;
    bool notificationSound;
  };
  // "ling" plays sound 1007, "zhen" vibrates, and "lingandzhen" does both. "noremind" and a
  // missing type play nothing, and their notification carries no sound.
  const Case cases[] = {
      {"ling", {"1007"}, true},
      {"zhen", {"vibrate"}, true},
      {"lingandzhen", {"1007", "vibrate"}, true},
      {"noremind", {}, false},
      {"", {}, false},
  };
  for (bool inFront : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type + (inFront ? " in front" : " in the background"));
      platform::device::SoundRecorder::reset();
      platform::device::LocalNotifications::shared().reset();
      // Active gets an alert; Background gets a local notification instead.
      platform::ui::Application::shared().setState(inFront ? platform::ui::ApplicationState::Active
                                                           : platform::ui::ApplicationState::Background);
      armAlarm(c.type);
      moveTo(2000);
      moveTo(100);
      drain();
      EXPECT_EQ(sounds(), c.sounds);
      auto& delivered = platform::device::LocalNotifications::shared().delivered();
      if (inFront) {
        EXPECT_TRUE(delivered.empty());
        EXPECT_EQ(alertTexts(), (std::vector<std::string>{"提示", "车辆接近设置的下车站点，请准备好下车", "下车提醒"}));
        // Tapping the alert's first button dismisses it.
        ASSERT_TRUE(tapAlertButton(0));
        EXPECT_TRUE(alerts().empty());
      } else {
        EXPECT_TRUE(alerts().empty());
        ASSERT_EQ(delivered.size(), 1u);
        const auto& n = delivered[0].notification;
        EXPECT_EQ(n.alertBody, "车辆接近设置的下车站点，请准备好下车");
        EXPECT_EQ(n.soundName, c.notificationSound ? platform::device::kDefaultNotificationSound : "");
        // Only background delivery is checked here, and its badge number is 1.
        EXPECT_EQ(n.badgeNumber, 1);
        EXPECT_EQ(n.userInfo(), (platform::base::Record{{"key", "下车提醒"}}));
      }
    }
  }
}

// A reminder that survives into the next start of the app.
class GetOffRelaunchTest : public LaunchTest {
 protected:
  // The stop and line are stored before launch, so the new start finds a reminder left over from a
  // previous run.
  void relaunchWithServices(bool on) {
    registerFrameScreens();
    storeReturningUser();
    platform::device::LocationServices::setEnabled(on);
    platform::device::LocationServices::setAuthorizationStatus(platform::device::AuthorizationStatus::AuthorizedAlways);
    setKeyValue("BUSREMIND_OFF_Lat", std::to_string(kStopLatitude));
    setKeyValue("BUSREMIND_OFF_Long", std::to_string(kStopLongitude));
    setKeyValue("BUSREMIND_OFF_LineID", "L12");
    LocationSimulator::useFixedPosition(latitudeNorthBy(5000), kStopLongitude);
    launch();
    drain();
  }
};

TEST_F(GetOffRelaunchTest, AStoredReminderIsWatchedAgain) {
  relaunchWithServices(true);
  ASSERT_TRUE(delegate()->locationManager());
  EXPECT_TRUE(delegate()->locationManager()->isUpdating());
  EXPECT_EQ(keyValue("BUSREMIND_OFF_LineID"), "L12");
}

TEST_F(GetOffRelaunchTest, WithServicesOffItIsDeletedAndAStartMakesTheManager) {
  relaunchWithServices(false);
  // With location services off at launch, no location manager is made and the stored reminder is
  // deleted.
  EXPECT_FALSE(delegate()->locationManager());
  for (const char* key : {"BUSREMIND_OFF_Lat", "BUSREMIND_OFF_Long", "BUSREMIND_OFF_LineID"})
    EXPECT_FALSE(keyValue(key)) << key;
  platform::device::LocationServices::setEnabled(true);
  drain();
  // After services come back, a start creates the manager and begins updates.
  delegate()->startCLLocationUpdating();
  ASSERT_TRUE(delegate()->locationManager());
  EXPECT_TRUE(delegate()->locationManager()->isUpdating());
}

}  // namespace
}  // namespace hesha::test
