#pragma once
// Routes within one city package: walking and driving paths by A* over the
// road graph (up to three, the best first), and transit plans by rounds over
// the package's bus lines (rides, changes within 300 m, headways).
#include <cstdint>
#include <memory>

#include "platform/base/record.h"
#include "server/geo/package.h"

namespace citysim::geo {

class Routing {
 public:
  explicit Routing(const CityPackage& package);
  ~Routing();
  Routing(const Routing&) = delete;
  Routing& operator=(const Routing&) = delete;

  // The `route` record of docs/city-package.md; no paths or transits when
  // the ends cannot be joined. Up to `most` paths, the best first.
  platform::base::Record walking(LonLat from, LonLat to, int most = 3) const;
  // strategy: 0 fastest, 1 cheapest (no toll roads when there is a way around them), 2 shortest.
  platform::base::Record driving(LonLat from, LonLat to, int strategy, int most = 3) const;
  // strategy: 0 quickest, 2 fewest changes, 3 least walking; minuteOfDay: city time (when no line
  // takes the rider there then, the plans of the next service; the route's `time` says which).
  platform::base::Record transit(LonLat from, LonLat to, int strategy, int minuteOfDay) const;
  // The searches over the bus lines run so far: what transit plans have cost.
  std::uint64_t transitSearches() const;
  // The walks along the streets worked out for transit plans so far: what their walks have cost.
  std::uint64_t transitWalks() const;
  // The street vertices settled so far by transit's searches for stops past the ends' reach: what
  // those have cost.
  std::uint64_t transitStreetVertices() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace citysim::geo
