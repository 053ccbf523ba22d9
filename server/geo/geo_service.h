#pragma once
// The stand-in server's geographic service over the city packages of one
// folder: places, reverse geocoding, bus lines, walking, driving and transit
// routes, traffic, and the offline catalogue. Packages are opened at the
// first question; a package that is not whole is left out (and logged).
// Every answer is a JSON record in the shape of docs/city-package.md.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "server/geo/package.h"

namespace citysim::traffic {
class Simulation;
}

namespace citysim::geo {

class Routing;

struct PoiQuery {
  std::string keywords;
  std::string city;              // ranks first, never filters
  std::optional<LonLat> centre;  // around a point: within radius, nearest first
  double radius = 3000;
  int page = 1;
  int pageSize = 20;
};

struct RouteQuery {
  LonLat origin, destination;
  int strategy = 0;
  std::string city;
  int minuteOfDay = -1;  // transit: city time; -1 the server's clock
};

// A package of the catalogue, with what a client needs to check its download.
struct CatalogueEntry {
  std::string code, name, province;
  int version;
  std::uintmax_t size;
  std::string sha256;  // hex of the whole file
  std::filesystem::path file;
};

class GeoService {
 public:
  // seed: chooses the traffic; now: the server's clock (seconds since the epoch).
  GeoService(std::filesystem::path folder, std::uint32_t seed, std::function<std::int64_t()> now);
  ~GeoService();

  platform::base::Record pois(const PoiQuery& query) const;
  // The same answer as JSON text, written straight from the package: a page
  // of places is the service's most asked answer.
  std::string poisJson(const PoiQuery& query) const;
  platform::base::Record regeocode(LonLat at) const;
  platform::base::Record buslines(const std::string& keywords, const std::string& city) const;
  platform::base::Record walking(const RouteQuery& query) const;
  platform::base::Record driving(const RouteQuery& query) const;
  platform::base::Record transit(const RouteQuery& query) const;
  platform::base::Record traffic(LonLat min, LonLat max, int level) const;
  std::vector<CatalogueEntry> catalogue() const;

  const std::vector<std::unique_ptr<CityPackage>>& packages() const;

  // City time (UTC+8) of the server's clock, in minutes of the day.
  int minuteOfDay() const;

 private:
  void load() const;
  const CityPackage* packageAt(LonLat p, const std::string& preferredCity = {}) const;

  std::filesystem::path folder_;
  std::uint32_t seed_;
  std::function<std::int64_t()> now_;
  mutable std::once_flag loaded_;
  mutable std::vector<std::unique_ptr<CityPackage>> packages_;
  mutable std::vector<CatalogueEntry> catalogue_;
  mutable std::vector<std::unique_ptr<Routing>> routing_;              // one per package, in the same order
  mutable std::vector<std::unique_ptr<traffic::Simulation>> traffic_;  // one per package, in the same order
};

}  // namespace citysim::geo
