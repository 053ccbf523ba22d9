#pragma once
// Location: positions and the distance between them, the device's location
// services with the application's authorisation, and the location manager
// that screens and the application delegate ask for fixes. On this machine
// the position comes from one simulated source for the whole process
// (LocationSimulator): a fixed position, a replayed track, or fixes a test
// feeds.
//
// Main thread only, except LocationSimulator::feed. Delegates are held weakly
// and are called on the main loop, never inside the call that caused them.
// Fixes keep coming while the application is in the background.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

using WallTime = std::chrono::system_clock::time_point;

struct Location {
  double latitude = 0;  // degrees
  double longitude = 0;
  double altitude = 0;            // metres
  double horizontalAccuracy = 5;  // metres; negative: the fix is invalid
  double speed = -1;              // metres per second; negative: unknown
  double course = -1;             // degrees clockwise from north; negative: unknown
  WallTime timestamp{};
};

// The Earth's mean radius (IUGG), the sphere the distances are measured on.
inline constexpr double kEarthRadiusMeters = 6371008.8;

// Great-circle distance in metres by the haversine formula on a sphere of
// kEarthRadiusMeters; altitudes are ignored. Well conditioned for the short
// distances the app compares (a few hundred metres).
double distanceMeters(double latitude1, double longitude1, double latitude2, double longitude2);
double distanceMeters(const Location& a, const Location& b);

enum class AuthorizationStatus { NotDetermined, Restricted, Denied, AuthorizedAlways, AuthorizedWhenInUse };

enum class LocationErrorCode { LocationUnknown = 0, Denied = 1 };
struct LocationError {
  LocationErrorCode code = LocationErrorCode::LocationUnknown;
  std::string message;
};

// The device's settings for location. The process starts with services on,
// the application's status not determined, and a user who grants what the
// application asks for.
class LocationServices {
 public:
  static bool enabled();
  static void setEnabled(bool on);

  static AuthorizationStatus authorizationStatus();
  // As if the user changed it in the settings: every manager's delegate hears of it.
  static void setAuthorizationStatus(AuthorizationStatus status);
  // What the user answers the next time the application asks (tests script a refusal).
  static void setUserGrantsAuthorization(bool grants);

  // Back to the start state; managers already made stay registered.
  static void reset();
};

class LocationManager;

// The manager's delegate; every operation is optional.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // The newest fix is last (the stand-in delivers one at a time).
  virtual void didUpdateLocations(LocationManager&, const std::vector<Location>&) {}
  // Updates were asked for while location services are off or the application is not allowed.
  virtual void didFailWithError(LocationManager&, const LocationError&) {}
  virtual void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus) {}
};

// Fixes flow while the manager is updating, location services are on and the
// application is authorised (always or when in use). Started while the status
// is not yet determined, it waits for the user's answer; started while denied,
// restricted or with services off, its delegate hears didFailWithError.
class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static constexpr double kDistanceFilterNone = -1;
  static constexpr double kAccuracyBest = -1;

  static std::shared_ptr<LocationManager> create();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  // Kept for the caller; a simulated fix is as accurate as its source says.
  void setDesiredAccuracy(double meters) { desiredAccuracy_ = meters; }
  double desiredAccuracy() const { return desiredAccuracy_; }
  // A fix closer than this to the last one delivered is not delivered.
  void setDistanceFilter(double meters) { distanceFilter_ = meters; }
  double distanceFilter() const { return distanceFilter_; }

  // Asks the user once, while the status is not determined; the answer
  // reaches every manager's delegate on the main loop.
  void requestAlwaysAuthorization();
  void requestWhenInUseAuthorization();

  // Starting delivers the current fix (regardless of the distance filter), then each new one.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }

  // The last fix delivered by this manager, kept after it stops.
  const std::optional<Location>& location() const { return location_; }

 private:
  friend struct LocationBroadcast;
  LocationManager() = default;
  void deliver(const Location& fix);
  void resumeOrFail();
  void authorizationChanged(AuthorizationStatus status);

  std::weak_ptr<LocationManagerDelegate> delegate_;
  double desiredAccuracy_ = kAccuracyBest;
  double distanceFilter_ = kDistanceFilterNone;
  bool updating_ = false;
  bool failureReported_ = false;
  std::optional<Location> location_;
  std::optional<Location> lastDelivered_;  // since the last start: what the distance filter measures from
};

// One point of a track: where the device is offset seconds after the replay starts.
struct TrackPoint {
  double offset = 0;
  double latitude = 0;
  double longitude = 0;
};

// The simulated source of positions, one for the whole process.
class LocationSimulator {
 public:
  // The centre of the sample city: the default fixed position.
  static constexpr double kCityCentreLatitude = 30.2741;
  static constexpr double kCityCentreLongitude = 120.1551;

  // The device stands still at one position.
  static void useFixedPosition(double latitude = kCityCentreLatitude, double longitude = kCityCentreLongitude);
  // Replays the track on the run loop's clock, starting now: each point
  // becomes the position at its offset; the last one stays.
  static void useTrack(std::vector<TrackPoint> track);
  // Reads a track file and replays it. False, leaving the source as it was,
  // when the file cannot be read or parsed.
  static bool useTrackFile(const std::filesystem::path& file);
  // A track as CSV ("offset,latitude,longitude" per line; blank lines, lines
  // starting with "#" and a header line are skipped) or as JSON (an array of
  // [offset, latitude, longitude] arrays or of objects with "t", "lat" and
  // "lon"). Offsets must not go back in time; coordinates must be in range.
  static std::optional<std::vector<TrackPoint>> parseTrack(std::string_view text);
  // The position moves to (latitude, longitude); any replay stops. Safe from
  // any thread: the fix is made and delivered on the main loop.
  static void feed(double latitude, double longitude);

  // Where the device is now, if anywhere yet (a track before its first point is nowhere).
  static std::optional<Location> currentFix();
  // Back to the fixed position at the city centre.
  static void reset();
};

}  // namespace platform::device
