/*
 * Tests the device location layer against a simulated position source: great-circle distances, the
 * distance filter, fixed positions, replayed track files, track parsing and authorisation. Each
 * test sets the authorisation through LocationServices, moves the device with LocationSimulator (a
 * fed fix, a fixed position or a track) and watches a LocationManager through a Recorder delegate
 * that appends every callback. Fixes, errors and status changes arrive only when the main loop
 * runs, through runLoop() or the virtual clock's advance(), so every step pairs a change with one
 * of those before it counts callbacks. The DeviceTest fixture resets every device service before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "tests/platform/device/device_test.h"

namespace {

using namespace platform::device;
using hesha::test::DeviceTest;

// The simulator's starting position; FixedPositionIsTheCityCentreUntilMoved expects 30.2741,
// 120.1551 before anything is fed.
constexpr double kCentreLat = LocationSimulator::kCityCentreLatitude;
constexpr double kCentreLon = LocationSimulator::kCityCentreLongitude;
constexpr double kPi = std::numbers::pi;

// The latitude metres north of a point on the same meridian (a great circle).
double latitudeNorthBy(double latitude, double meters) { return latitude + meters / kEarthRadiusMeters * 180 / kPi; }

// Records what a manager tells its delegate, in order.
struct Recorder : LocationManagerDelegate {
  // One entry per fix, flattened across batches, so a batch of two fixes counts as two in the size
  // checks.
  std::vector<Location> fixes;
  std::vector<LocationErrorCode> errors;
  std::vector<AuthorizationStatus> statuses;
  void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
    fixes.insert(fixes.end(), l.begin(), l.end());
  }
  void didFailWithError(LocationManager&, const LocationError& e) override { errors.push_back(e.code); }
  void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override { statuses.push_back(s); }
};

class LocationTest : public DeviceTest {
 protected:
  // Each call makes a new manager with its own recorder, which lets a test compare a filtered and
  // an unfiltered manager on the same fixes, or drop one of them.
  std::shared_ptr<LocationManager> managerWith(std::shared_ptr<Recorder> recorder) {
    auto m = LocationManager::create();
    m->setDelegate(recorder);
    return m;
  }
};

// Expected values are arcs on a sphere of radius kEarthRadiusMeters, so one degree on any great
// circle is R·π/180 and a half turn is R·π. In the off-equator antipodes case the longitudes
// differ by exactly 180 (120.1551 + 59.8449) and the latitudes are opposite. In the date-line case
// the naive longitude gap is 359 degrees but the true one is 1.
TEST_F(LocationTest, DistanceAtKnownPairs) {
  const double R = kEarthRadiusMeters;
  struct Case {
    double lat1, lon1, lat2, lon2, meters;
  } cases[] = {
      {kCentreLat, kCentreLon, kCentreLat, kCentreLon, 0},
      {0, 0, 1, 0, R * kPi / 180},             // one degree along a meridian
      {0, 0, 0, 1, R * kPi / 180},             // one degree along the equator
      {0, 120, 90, 0, R * kPi / 2},            // equator to pole, whatever the pole's longitude
      {0, 0, 0, 180, R * kPi},                 // antipodes
      {30, 120.1551, -30, -59.8449, R * kPi},  // antipodes off the equator
      {0, 179.5, 0, -179.5, R * kPi / 180},    // across the date line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
    // The tolerance is one part in a million of the distance, but never below 1e-6 m, so the
    // zero-distance case still has a margin. Both call orders are checked to show the distance is
    // symmetric.
    EXPECT_NEAR(distanceMeters(c.lat1, c.lon1, c.lat2, c.lon2), c.meters, 1e-6 * std::max(1.0, c.meters));
    EXPECT_NEAR(distanceMeters(c.lat2, c.lon2, c.lat1, c.lon1), c.meters, 1e-6 * std::max(1.0, c.meters));
  }
}

// The get-off alarm rounds the distance to whole metres (halves away from zero)
// and fires at 300 or less: the distance must be exact to well under a millimetre there.
TEST_F(LocationTest, DistanceAtTheGetOffThresholdRoundsTheRightWay) {
  struct Case {
    double meters;
    long rounded;
  } cases[] = {{299.5001, 300}, {300.0, 300}, {300.4, 300}, {300.4999, 300}, {300.5001, 301}, {301.0, 301}};
  // The stop and the test point share a meridian, so the arc between them is exactly the metres
  // moved north.
  Location stop;
  stop.latitude = kCentreLat;
  stop.longitude = kCentreLon;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meters);
    Location here = stop;
    here.latitude = latitudeNorthBy(stop.latitude, c.meters);
    double d = distanceMeters(stop, here);
    EXPECT_NEAR(d, c.meters, 1e-6);
    // lround sends halves away from zero: 300.4999 becomes 300 and 300.5001 becomes 301. The two
    // cases sit 0.1 mm either side of 300.5, so an error of that size in distanceMeters would turn
    // the alarm's rounded distance the wrong way.
    EXPECT_EQ(std::lround(d), c.rounded);
  }
}

TEST_F(LocationTest, DistanceFilterDropsFixesCloseToTheLastDelivered) {
  LocationServices::setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
  // Feeding before any manager exists sets the device's current position, which starting a manager
  // then delivers as its first fix.
  LocationSimulator::feed(kCentreLat, kCentreLon);
  runLoop();
  auto filtered = std::make_shared<Recorder>(), unfiltered = std::make_shared<Recorder>();
  auto m = managerWith(filtered);
  m->setDesiredAccuracy(5.0);
  m->setDistanceFilter(5.0);
  auto all = managerWith(unfiltered);
  m->startUpdatingLocation();
  all->startUpdatingLocation();
  runLoop();
  ASSERT_EQ(filtered->fixes.size(), 1u) << "starting delivers the current fix";

  // Metres north of the centre, and whether a 5 m filter lets the fix through.
  struct Step {
    double north;
    bool delivered;
  } steps[] = {{3, false}, {4.99, false}, {5.01, true}, {9, false}, {10.02, true}, {0, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.north);
    size_t before = filtered->fixes.size();
    LocationSimulator::feed(latitudeNorthBy(kCentreLat, s.north), kCentreLon);
    runLoop();
    EXPECT_EQ(filtered->fixes.size(), before + (s.delivered ? 1 : 0));
  }
  // The unfiltered manager gets the start fix plus all six fed fixes, 7 in all.
  EXPECT_EQ(unfiltered->fixes.size(), 1u + std::size(steps)) << "no filter: every fix";
  ASSERT_TRUE(m->location());
  EXPECT_DOUBLE_EQ(m->location()->latitude, kCentreLat);

  // Stopped: nothing more, the last fix stays. Restarted: the current fix comes again.
  m->stopUpdatingLocation();
  // Fed while stopped: the simulator moves 100 m, but the stopped manager must neither deliver it
  // nor update location().
  LocationSimulator::feed(latitudeNorthBy(kCentreLat, 100), kCentreLon);
  runLoop();
  // Four is the start fix plus the three steps that passed the filter.
  EXPECT_EQ(filtered->fixes.size(), 4u);
  EXPECT_DOUBLE_EQ(m->location()->latitude, kCentreLat);
  m->startUpdatingLocation();
  runLoop();
  // Restarting delivers the current position, the point 100 m north, as a fifth fix.
  EXPECT_EQ(filtered->fixes.size(), 5u);
}

TEST_F(LocationTest, FixedPositionIsTheCityCentreUntilMoved) {
  LocationServices::setAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
  auto rec = std::make_shared<Recorder>();
  auto m = managerWith(rec);
  m->startUpdatingLocation();
  // startUpdatingLocation only queues the first fix; it reaches the delegate when the loop runs.
  EXPECT_TRUE(rec->fixes.empty()) << "fixes come on the main loop, not inside the call";
  runLoop();
  ASSERT_EQ(rec->fixes.size(), 1u);
  EXPECT_DOUBLE_EQ(rec->fixes[0].latitude, 30.2741);
  EXPECT_DOUBLE_EQ(rec->fixes[0].longitude, 120.1551);
  EXPECT_GT(rec->fixes[0].horizontalAccuracy, 0);

  LocationSimulator::useFixedPosition(30.25, 120.17);
  // Advancing the virtual clock also runs what falls due on the loop, so the move arrives as one
  // fix, and sixty seconds at a fixed position add nothing more.
  clock().advance(60);
  ASSERT_EQ(rec->fixes.size(), 2u) << "standing still gives no further fixes";
  EXPECT_DOUBLE_EQ(rec->fixes[1].latitude, 30.25);
}

// The track's points fall at 0, 10 and 20.5 seconds. The comment line, the header and the blank
// line are skipped, so three points remain. The replay follows the virtual clock from the moment
// the manager starts.
TEST_F(LocationTest, TrackReplaysOnTheClockAlsoInTheBackground) {
  LocationServices::setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
  std::string file = sandbox.file("ride.csv");
  std::ofstream(file) << "# bus 7 towards the station\n"
                         "t,lat,lon\n"
                         "0,30.2741,120.1551\n"
                         "\n"
                         "10,30.2760,120.1551\n"
                         "20.5,30.2780,120.1560\n";
  ASSERT_TRUE(LocationSimulator::useTrackFile(file));
  auto rec = std::make_shared<Recorder>();
  auto m = managerWith(rec);
  m->startUpdatingLocation();
  runLoop();
  ASSERT_EQ(rec->fixes.size(), 1u);
  auto startWall = rec->fixes[0].timestamp;

  // 9.9 s is just short of the second point's offset; the next 0.1 s reaches it exactly.
  clock().advance(9.9);
  EXPECT_EQ(rec->fixes.size(), 1u);
  clock().advance(0.1);
  ASSERT_EQ(rec->fixes.size(), 2u);
  EXPECT_DOUBLE_EQ(rec->fixes[1].latitude, 30.2760);
  // Fix timestamps follow the virtual wall clock, so the gap equals the track's 10-second offset.
  EXPECT_EQ(rec->fixes[1].timestamp - startWall, std::chrono::seconds(10));

  setApplicationStateProvider([] { return ApplicationState::Background; });
  // The third point, at 20.5 s, is still delivered while the app reports Background.
  clock().advance(10.5);
  ASSERT_EQ(rec->fixes.size(), 3u);
  EXPECT_DOUBLE_EQ(rec->fixes[2].longitude, 120.1560);

  // The track has ended: the last point stays where the device is.
  clock().advance(600);
  EXPECT_EQ(rec->fixes.size(), 3u);
  ASSERT_TRUE(LocationSimulator::currentFix());
  EXPECT_DOUBLE_EQ(LocationSimulator::currentFix()->latitude, 30.2780);

  // A fed fix replaces a replay still running.
  ASSERT_TRUE(LocationSimulator::useTrackFile(file));
  LocationSimulator::feed(30.3, 120.2);
  clock().advance(60);
  EXPECT_DOUBLE_EQ(rec->fixes.back().latitude, 30.3);
}

// Accepted tracks come as CSV, with an optional header and CRLF line ends, or as JSON: an array of
// [t, lat, lon] triples or of objects with numeric t, lat and lon. A refusal gives an empty
// optional, counted here as 0. A file with no points, times that go backwards, a latitude beyond
// 90, a short row, a non-numeric line, a string time or broken JSON are all refused.
TEST_F(LocationTest, TrackFilesInBothFormatsAndWhatIsRefused) {
  struct Case {
    const char* text;
    size_t points;  // 0: refused
  } cases[] = {
      {"0,30.27,120.15\n5,30.28,120.16\n", 2},
      {"offset,latitude,longitude\r\n0,30.27,120.15\r\n", 1},
      {"[[0,30.27,120.15],[3.5,30.28,120.16]]", 2},
      {R"([{"t":0,"lat":30.27,"lon":120.15},{"t":1,"lat":30.271,"lon":120.15}])", 2},
      {"", 0},
      {"# only a comment\n", 0},
      {"5,30.27,120.15\n2,30.28,120.16\n", 0},  // back in time
      {"0,91,120.15\n", 0},                     // latitude out of range
      {"0,30.27,120.15\n1,30.27\n", 0},         // a field missing
      {"0,30.27,120.15\nx,30.27,120.15\n", 0},  // junk after the first line
      {"[[0,30.27]]", 0},
      {R"([{"t":"0","lat":30.27,"lon":120.15}])", 0},
      {"[not json", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto track = LocationSimulator::parseTrack(c.text);
    EXPECT_EQ(track ? track->size() : 0u, c.points);
  }
  // A file that cannot be read makes useTrackFile return false.
  EXPECT_FALSE(LocationSimulator::useTrackFile(sandbox.file("missing.csv")));
}

// Each case starts from reset services. The answer to the request is queued, so the status stays
// NotDetermined until the loop runs. A manager that was started before the answer then gets one
// fix when access is granted, or one Denied error when access is refused or location services are
// off. With services off no status change is reported and the status stays NotDetermined.
TEST_F(LocationTest, AuthorisationAskedOnceAndAnsweredOnTheLoop) {
  struct Case {
    const char* name;
    bool servicesOn;
    bool userGrants;
    bool always;
    AuthorizationStatus expected;
    bool fixes;
  } cases[] = {
      {"granted always", true, true, true, AuthorizationStatus::AuthorizedAlways, true},
      {"granted in use", true, true, false, AuthorizationStatus::AuthorizedWhenInUse, true},
      {"refused", true, false, true, AuthorizationStatus::Denied, false},
      {"services off", false, true, true, AuthorizationStatus::NotDetermined, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the shared services between cases, so one case's status and user answer do not carry
    // into the next.
    resetDevice();
    LocationServices::setEnabled(c.servicesOn);
    LocationServices::setUserGrantsAuthorization(c.userGrants);
    auto rec = std::make_shared<Recorder>();
    auto m = managerWith(rec);
    m->startUpdatingLocation();  // before the answer: waits for it
    c.always ? m->requestAlwaysAuthorization() : m->requestWhenInUseAuthorization();
    EXPECT_EQ(LocationServices::authorizationStatus(), AuthorizationStatus::NotDetermined);
    runLoop();
    EXPECT_EQ(LocationServices::authorizationStatus(), c.expected);
    if (c.servicesOn) {
      EXPECT_EQ(rec->statuses, std::vector<AuthorizationStatus>{c.expected});
    } else {
      EXPECT_TRUE(rec->statuses.empty());
    }
    EXPECT_EQ(rec->fixes.size(), c.fixes ? 1u : 0u);
    EXPECT_EQ(rec->errors,
              c.fixes ? std::vector<LocationErrorCode>{} : std::vector<LocationErrorCode>{LocationErrorCode::Denied});

    // Asking again changes nothing once the user has answered.
    LocationServices::setUserGrantsAuthorization(!c.userGrants);
    m->requestAlwaysAuthorization();
    runLoop();
    if (c.servicesOn) {
      EXPECT_EQ(LocationServices::authorizationStatus(), c.expected);
    }
  }
}

// The status change is broadcast to every manager, but only the one that is updating turns it into
// a Denied error and stops getting fixes. The simulator keeps moving meanwhile, so re-enabling
// delivers the position fed while access was restricted.
TEST_F(LocationTest, SettingsChangesReachEveryManager) {
  LocationServices::setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
  runLoop();
  auto rec = std::make_shared<Recorder>(), other = std::make_shared<Recorder>();
  auto m = managerWith(rec);
  auto idle = managerWith(other);
  m->startUpdatingLocation();
  runLoop();
  ASSERT_EQ(rec->fixes.size(), 1u);

  // The user turns the app's permission off in the settings: the updating manager fails once.
  LocationServices::setAuthorizationStatus(AuthorizationStatus::Restricted);
  LocationSimulator::feed(30.28, 120.16);
  runLoop();
  EXPECT_EQ(rec->statuses, std::vector<AuthorizationStatus>{AuthorizationStatus::Restricted});
  EXPECT_EQ(other->statuses, std::vector<AuthorizationStatus>{AuthorizationStatus::Restricted});
  EXPECT_EQ(rec->errors, std::vector<LocationErrorCode>{LocationErrorCode::Denied});
  EXPECT_TRUE(other->errors.empty()) << "a manager that is not updating does not fail";
  EXPECT_EQ(rec->fixes.size(), 1u);

  // And on again: fixes resume from where the device is now.
  LocationServices::setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
  runLoop();
  ASSERT_EQ(rec->fixes.size(), 2u);
  // 30.28 is the position fed while access was restricted, delivered now that access is back.
  EXPECT_DOUBLE_EQ(rec->fixes[1].latitude, 30.28);

  // Location services switched off altogether.
  LocationServices::setEnabled(false);
  LocationSimulator::feed(30.29, 120.16);
  runLoop();
  EXPECT_EQ(rec->fixes.size(), 2u);
  // Turning location services off adds a second Denied error and withholds the fed fix.
  EXPECT_EQ(rec->errors.size(), 2u);

  // A manager whose delegate has gone, or that has gone itself, is simply skipped.
  rec.reset();
  m.reset();
  LocationServices::setEnabled(true);
  LocationSimulator::feed(30.30, 120.16);
  runLoop();
}

}  // namespace
