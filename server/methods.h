#pragma once
// The server methods, one group per function; each adds its handlers to the
// router by configuration key.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/account_support.h"
#include "server/mailbox.h"
#include "server/router.h"
#include "server/sample_city.h"
#include "server/sessions.h"
#include "server/store.h"

namespace citysim {

namespace traffic {
class Simulation;
}

// The key fetches of start-up: one system parameter by name (the DES key) and
// the map-cloud access key with its table ids.
void addSystemMethods(Router& router, Store& store);

// The map-cloud table search over the sample city's points.
void addMapSearch(Router& router, Store& store, const SampleCity& city);

// What the account methods need beside the store.
struct AccountContext {
  Store& store;
  Sessions& sessions;
  Mailbox& mailbox;
  WallSeconds now;
  // Secret that social-network access tokens are signed with; empty refuses
  // every social-network login.
  std::string shareIssuerSecret;
  AccountLimits limits{};
};

// Login (also through a social network), logout, registration, profile change
// and password recovery by a mailed code.
void addAccountMethods(Router& router, AccountContext context);

// The message box and the three favourites lists with their deletes; road
// favourites are listed with their road's live state when `roadState` is given.
void addInboxMethods(Router& router, Store& store, WallSeconds now,
                     std::function<std::string(const platform::base::Record&)> roadState = {});

// The app frame: version check, service functions, click counts, weather,
// feedback, and the dispatch-method score and advert click count.
void addFrameMethods(Router& router, Store& store, std::uint32_t seed, WallSeconds now);

// The geographic service over the city packages of a folder: places, reverse
// geocoding, bus lines, routes, traffic, the offline catalogue and package
// downloads. Every endpoint needs the configuration's MapSdk_Formal_Key.
void addGeoMethods(Router& router, const platform::base::Record& config, const std::filesystem::path& mapsDir,
                   std::uint32_t seed, WallSeconds now);

// Intercity travel: train sale days and tickets, flight schedules, an
// airport's arrivals and departures, airport and long-distance coaches.
void addIntercityMethods(Router& router, std::uint32_t seed, WallSeconds now);

// What the bus methods need: the live buses run on the city package of
// `mapsDir`/hesha.citypack, opened at the first request that needs it.
struct BusContext {
  Store& store;
  const SampleCity& city;
  std::filesystem::path mapsDir;
  std::uint32_t seed;
  WallSeconds now;
  std::string desIv;  // the DES initialisation vector shared with the app (its DES_IV)
};

// Real-time buses, bus-stop search and favourites, the bicycle live counts,
// the service-point favourites by feature and the bus service page.
void addBusMethods(Router& router, BusContext context);

// The package's roads as road favourites know them.
struct RoadLookup {
  // The road id of a district and name; "" for no such road.
  std::function<std::string(const std::string& district, const std::string& name)> roadId;
  // The live state ("A"–"E") of a road favourite's road; "" for an unknown road.
  std::function<std::string(const platform::base::Record& favourite)> state;
};

// What the trip-planning methods need: `roads` matches saved roads to the package's.
struct TripContext {
  Store& store;
  WallSeconds now;
  RoadLookup roads;
};

// Home and office places, the two daily trips, road favourites from a plan,
// common addresses and the bicycle ride in place of a plan's walk.
void addTripPlanningMethods(Router& router, TripContext context);

// The traffic simulation over the city package `file` (no roads when it
// cannot be read).
std::shared_ptr<const traffic::Simulation> loadTraffic(const std::filesystem::path& file, std::uint32_t seed);
RoadLookup roadLookupOf(std::shared_ptr<const traffic::Simulation> sim, WallSeconds now);

struct TrafficContext {
  Store& store;
  std::shared_ptr<const traffic::Simulation> sim;
  std::uint32_t seed;
  WallSeconds now;
};

// The traffic alerts, the violation lookup of the dispatch method and the two
// outside lookup pages (at the paths configured under DriverPeiEbikeAddr and
// DriverPeiPartsAddr).
void addTrafficMethods(Router& router, TrafficContext context);

struct ParkingContext {
  const SampleCity& city;
  std::filesystem::path mapsDir;  // the taxi points lie on the roads of its hesha.citypack
  std::uint32_t seed;
  WallSeconds now;
};

// The live free spaces of the car parks and the best taxi points.
void addParkingMethods(Router& router, ParkingContext context);
// The district whose best taxi points the server knows: the package's district
// holding the sample city's centre ("" without the package).
std::string taxiDistrict(const std::filesystem::path& mapsDir);

// The courier site in the folder of `address` (the app's ExpressSiteAddr,
// ".../express/index.html": "/express/") and its home page /index_all.html;
// nothing when that folder is the root.
void addCourierSite(Router& router, const std::string& address);

// The city packages the build makes for the server (<build>/generated/citysim-maps).
std::filesystem::path defaultMapsDir();

}  // namespace citysim
