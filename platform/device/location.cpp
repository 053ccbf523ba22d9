/*
 * Simulates location on one process-wide State: the device's settings, a weakly held list of every
 * manager, and the source of positions (a fixed point, a track replayed by run-loop timers, or fed
 * fixes). Changes to settings and to the source post work to the main loop, which reaches the
 * managers through LocationBroadcast; each manager then decides in deliver or resumeOrFail whether
 * its delegate hears a fix, an error or nothing. A generation counter, bumped whenever the source
 * changes, turns work posted for an earlier source into no-ops.
 */
#include "platform/device/location.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"

namespace platform::device {

namespace {

using platform::base::postMain;

constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr double kSimulatedAccuracy = 5.0;  // metres, what a good satellite fix reports

enum class Source { Fixed, Track, Feed };

// The device's settings and the simulated position: one of each per process,
// touched only on the main thread.
struct State {
  bool enabled = true;
  AuthorizationStatus status = AuthorizationStatus::NotDetermined;
  bool grants = true;
  // Weak, so registration never keeps a manager alive; dead entries are pruned by liveManagers.
  std::vector<std::weak_ptr<LocationManager>> managers;

  Source source = Source::Fixed;
  double fixedLatitude = LocationSimulator::kCityCentreLatitude;
  double fixedLongitude = LocationSimulator::kCityCentreLongitude;
  std::optional<Location> current;  // the position of a track or of fed fixes
  std::vector<platform::base::TimerRef> trackTimers;
  // Bumped at each change of source, so that a replay step or a post made for
  // an earlier source does nothing.
  uint64_t generation = 0;
};

State& state() {
  static State s;
  return s;
}

bool isAuthorised(AuthorizationStatus status) {
  return status == AuthorizationStatus::AuthorizedAlways || status == AuthorizationStatus::AuthorizedWhenInUse;
}

// NotDetermined is neither refused nor authorised: a manager in that state waits without
// delivering or failing.
bool isRefused() {
  const State& s = state();
  return !s.enabled || s.status == AuthorizationStatus::Denied || s.status == AuthorizationStatus::Restricted;
}

Location makeFix(double latitude, double longitude) {
  Location fix;
  fix.latitude = latitude;
  fix.longitude = longitude;
  fix.horizontalAccuracy = kSimulatedAccuracy;
  fix.timestamp = platform::base::clock().wallNow();
  return fix;
}

// The live managers, copied: a delegate may make or drop managers while it is called.
std::vector<std::shared_ptr<LocationManager>> liveManagers() {
  auto& list = state().managers;
  std::vector<std::shared_ptr<LocationManager>> live;
  for (auto it = list.begin(); it != list.end();) {
    if (auto m = it->lock()) {
      live.push_back(std::move(m));
      ++it;
    } else {
      it = list.erase(it);
    }
  }
  return live;
}

// Invalidating stops the points not yet due; the generation bump also silences callbacks already
// queued for the old source.
void stopTrack() {
  auto& s = state();
  for (auto& t : s.trackTimers) t->invalidate();
  s.trackTimers.clear();
  ++s.generation;
}

// NaN and infinities fail the isfinite test; the bounds themselves are valid, so latitude 90
// passes and 90.5 does not.
bool validCoordinate(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// from_chars takes no leading '+', hence the strip; the whole trimmed text must be consumed, so '
// +30.5 ' gives 30.5 while '30.5x' and an empty field give nothing.
std::optional<double> parseNumber(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// trim removes a trailing carriage return. Only the first significant line may be non-numeric;
// after it, any line that is not three numbers fails the whole track. Empty text gives an empty
// list, which parseTrack rejects.
std::optional<std::vector<TrackPoint>> parseCsvTrack(std::string_view text) {
  std::vector<TrackPoint> points;
  bool firstLine = true;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<double> fields[3];
    size_t count = 0;
    // count ends as the number of commas, so '0,30.27,120.15' gives 2; a fourth field makes count
    // 3 and the line is not numeric.
    for (std::string_view rest = line;; ++count) {
      size_t comma = rest.find(',');
      if (count < 3) fields[count] = parseNumber(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    bool numeric = count == 2 && fields[0] && fields[1] && fields[2];
    if (!numeric && firstLine) {  // a header such as "t,lat,lon"
      firstLine = false;
      continue;
    }
    if (!numeric) return std::nullopt;
    firstLine = false;
    points.push_back({*fields[0], *fields[1], *fields[2]});
  }
  return points;
}

std::optional<std::vector<TrackPoint>> parseJsonTrack(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<TrackPoint> points;
  for (const auto& item : json) {
    const nlohmann::json *t = nullptr, *lat = nullptr, *lon = nullptr;
    if (item.is_array() && item.size() == 3) {
      t = &item[0], lat = &item[1], lon = &item[2];
    } else if (item.is_object() && item.contains("t") && item.contains("lat") && item.contains("lon")) {
      t = &item["t"], lat = &item["lat"], lon = &item["lon"];
    } else {
      return std::nullopt;
    }
    // Numbers given as strings or booleans fail, as does an object missing any of the three keys;
    // extra keys are ignored.
    if (!t->is_number() || !lat->is_number() || !lon->is_number()) return std::nullopt;
    points.push_back({t->get<double>(), lat->get<double>(), lon->get<double>()});
  }
  return points;
}

}  // namespace

// Reaches the managers' private hooks from the process-wide state.
struct LocationBroadcast {
  static void fix(const Location& fix) {
    for (auto& m : liveManagers()) m->deliver(fix);
  }
  static void status(AuthorizationStatus status) {
    for (auto& m : liveManagers()) m->authorizationChanged(status);
  }
  static void servicesSwitched() {
    for (auto& m : liveManagers()) m->resumeOrFail();
  }
};

// ---- distance ----

double distanceMeters(double latitude1, double longitude1, double latitude2, double longitude2) {
  double phi1 = latitude1 * kDegrees, phi2 = latitude2 * kDegrees;
  double dPhi = (latitude2 - latitude1) * kDegrees;
  double dLambda = (longitude2 - longitude1) * kDegrees;
  // Haversine term: two points 0.001 degrees of latitude apart give h of about 7.6e-11, and 2R
  // asin(sqrt h) of about 111.2 metres.
  double h = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
             std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  h = std::min(1.0, std::max(0.0, h));  // rounding can step just outside near antipodes
  return 2 * kEarthRadiusMeters * std::asin(std::sqrt(h));
}

double distanceMeters(const Location& a, const Location& b) {
  return distanceMeters(a.latitude, a.longitude, b.latitude, b.longitude);
}

// ---- services and authorisation ----

bool LocationServices::enabled() { return state().enabled; }

void LocationServices::setEnabled(bool on) {
  // An unchanged setting posts nothing; a change reaches the managers only on a later turn of the
  // main loop.
  if (state().enabled == on) return;
  state().enabled = on;
  postMain([] { LocationBroadcast::servicesSwitched(); });
}

AuthorizationStatus LocationServices::authorizationStatus() { return state().status; }

void LocationServices::setAuthorizationStatus(AuthorizationStatus status) {
  if (state().status == status) return;
  state().status = status;
  postMain([status] { LocationBroadcast::status(status); });
}

void LocationServices::setUserGrantsAuthorization(bool grants) { state().grants = grants; }

void LocationServices::reset() {
  auto& s = state();
  s.enabled = true;
  s.status = AuthorizationStatus::NotDetermined;
  s.grants = true;
}

// ---- manager ----

std::shared_ptr<LocationManager> LocationManager::create() {
  // The constructor is private, so make_shared cannot reach it; the weak registration lets
  // broadcasts find this manager until its last owner drops it.
  std::shared_ptr<LocationManager> manager(new LocationManager());
  state().managers.push_back(manager);
  return manager;
}

namespace {
// The user sees the question and answers on a later turn of the loop.
void askUser(AuthorizationStatus wanted) {
  // Repeated requests in one turn each post, but only the first answer changes the status; a
  // refusal becomes Denied, which setAuthorizationStatus broadcasts a turn later still.
  if (!state().enabled || state().status != AuthorizationStatus::NotDetermined) return;
  postMain([wanted] {
    if (state().status != AuthorizationStatus::NotDetermined) return;  // answered meanwhile
    LocationServices::setAuthorizationStatus(state().grants ? wanted : AuthorizationStatus::Denied);
  });
}
}  // namespace

void LocationManager::requestAlwaysAuthorization() { askUser(AuthorizationStatus::AuthorizedAlways); }
void LocationManager::requestWhenInUseAuthorization() { askUser(AuthorizationStatus::AuthorizedWhenInUse); }

void LocationManager::startUpdatingLocation() {
  // A second start while updating is ignored. Clearing lastDelivered_ exempts the first fix from
  // the distance filter, and the weak capture makes the posted resume a no-op for a manager
  // dropped meanwhile.
  if (updating_) return;
  updating_ = true;
  failureReported_ = false;
  lastDelivered_.reset();
  postMain([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->resumeOrFail();
  });
}

void LocationManager::stopUpdatingLocation() { updating_ = false; }

void LocationManager::resumeOrFail() {
  if (!updating_) return;
  if (isRefused()) {
    // The error is reported once per spell of refusal; authorisation clears the flag below, so a
    // later refusal is reported again.
    if (failureReported_) return;
    failureReported_ = true;
    if (auto d = delegate_.lock())
      d->didFailWithError(*this, {LocationErrorCode::Denied, "location services are off or not allowed"});
    return;
  }
  if (!isAuthorised(state().status)) return;  // the user has not answered yet
  failureReported_ = false;
  // Several reasons to resume may come in one turn (the start, the user's
  // answer): the device has not moved for the second one.
  auto fix = LocationSimulator::currentFix();
  if (!fix) return;
  if (lastDelivered_ && lastDelivered_->latitude == fix->latitude && lastDelivered_->longitude == fix->longitude)
    return;
  deliver(*fix);
}

void LocationManager::authorizationChanged(AuthorizationStatus status) {
  if (auto d = delegate_.lock()) d->didChangeAuthorizationStatus(*this, status);
  resumeOrFail();
}

// Broadcasts reach every live manager, so each checks its own state here. With a filter of 100
// metres, a fix 80 metres from the last delivered one is dropped, and the next is still measured
// from that older fix.
void LocationManager::deliver(const Location& fix) {
  if (!updating_ || isRefused() || !isAuthorised(state().status)) return;
  if (lastDelivered_ && distanceFilter_ > 0 && distanceMeters(*lastDelivered_, fix) < distanceFilter_) return;
  lastDelivered_ = fix;
  location_ = fix;
  if (auto d = delegate_.lock()) d->didUpdateLocations(*this, {fix});
}

// ---- simulated source ----

void LocationSimulator::useFixedPosition(double latitude, double longitude) {
  // An invalid position leaves the current source and any replay untouched.
  if (!validCoordinate(latitude, longitude)) {
    platform::base::logWarning("location: fixed position out of range, ignored");
    return;
  }
  stopTrack();
  auto& s = state();
  s.source = Source::Fixed;
  s.fixedLatitude = latitude;
  s.fixedLongitude = longitude;
  s.current.reset();
  // Managers hear of the new position on a later turn, unless another source change in this turn
  // has bumped the generation.
  postMain([generation = s.generation] {
    if (generation != state().generation) return;
    if (auto fix = currentFix()) LocationBroadcast::fix(*fix);
  });
}

// Performs no checks of its own; parseTrack does. An empty track leaves the device nowhere until
// the source changes.
void LocationSimulator::useTrack(std::vector<TrackPoint> track) {
  stopTrack();
  auto& s = state();
  s.source = Source::Track;
  s.current.reset();
  for (const TrackPoint& p : track) {
    // Each point gets its own timer, offset seconds from now; nothing clears current after the
    // last point, so it stays.
    s.trackTimers.push_back(platform::base::RunLoop::main().postAfter(p.offset, [p, generation = s.generation] {
      if (generation != state().generation) return;
      state().current = makeFix(p.latitude, p.longitude);
      LocationBroadcast::fix(*state().current);
    }));
  }
}

bool LocationSimulator::useTrackFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that fails to open gives nothing; useTrack is reached only on success, so a failure
  // leaves the source as it was.
  auto track = in ? parseTrack(text.str()) : std::nullopt;
  if (!track) {
    platform::base::logWarning("location: track {} cannot be read", file.filename().string());
    return false;
  }
  useTrack(std::move(*track));
  return true;
}

std::optional<std::vector<TrackPoint>> LocationSimulator::parseTrack(std::string_view text) {
  text = trim(text);
  auto points = !text.empty() && text.front() == '[' ? parseJsonTrack(text) : parseCsvTrack(text);
  if (!points || points->empty()) return std::nullopt;
  // Starting from 0 also rejects a negative first offset: offsets 0, 5, 5, 10 pass, while 0, 5, 3
  // fail.
  double previous = 0;
  for (const TrackPoint& p : *points) {
    if (!std::isfinite(p.offset) || p.offset < previous || !validCoordinate(p.latitude, p.longitude))
      return std::nullopt;
    previous = p.offset;
  }
  return points;
}

void LocationSimulator::feed(double latitude, double longitude) {
  // Validation and the change of source both run inside the posted task, so State is touched only
  // on the main thread.
  postMain([latitude, longitude] {
    if (!validCoordinate(latitude, longitude)) {
      platform::base::logWarning("location: fed position out of range, ignored");
      return;
    }
    stopTrack();
    auto& s = state();
    s.source = Source::Feed;
    s.current = makeFix(latitude, longitude);
    LocationBroadcast::fix(*s.current);
  });
}

std::optional<Location> LocationSimulator::currentFix() {
  const auto& s = state();
  if (s.source == Source::Fixed) return makeFix(s.fixedLatitude, s.fixedLongitude);
  return s.current;
}

void LocationSimulator::reset() {
  // Unlike useFixedPosition it posts no broadcast, so managers keep their last fix until the next
  // source change.
  stopTrack();
  auto& s = state();
  s.source = Source::Fixed;
  s.fixedLatitude = kCityCentreLatitude;
  s.fixedLongitude = kCityCentreLongitude;
  s.current.reset();
}

}  // namespace platform::device
