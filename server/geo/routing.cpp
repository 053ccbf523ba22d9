/*
 * Answers walking, driving and transit requests for one city package through a private
 * implementation that is the transit planner, built once from the package. Every answer starts
 * from the same shell: the two ends, their straight distance and a taxi fare. Walking and driving
 * snap both ends onto their mode's graph and add the planner's paths, and transit adds its plans
 * with the minute they start.
 */
#include "server/geo/routing.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "server/geo/transit_search.h"

namespace citysim::geo {

using platform::base::Record;
using namespace routing;

struct Routing::Impl : TransitPlanner {
  using TransitPlanner::TransitPlanner;
};

Routing::Routing(const CityPackage& package) : impl_(std::make_unique<Impl>(package)) {}
Routing::~Routing() = default;

namespace {

Record routeShell(LonLat from, LonLat to) {
  double d = metres(from, to);
  // Taxi fare is 10 plus 2.5 per km of road beyond 3,000 m, with road taken as 1.3 times the
  // straight metres and the result rounded to tenths. For 5,000 m: 6,500 − 3,000 = 3,500, so 10 +
  // 8.75 = 18.75, which gives 18.8. Under about 2,308 m the fare stays 10.
  return {{"origin", pointRecord(from)},
          {"destination", pointRecord(to)},
          {"distance", std::lround(d)},
          {"taxiCost", std::round((10 + std::max(0.0, d * 1.3 - 3000) / 1000 * 2.5) * 10) / 10}};
}

}  // namespace

Record Routing::walking(LonLat from, LonLat to, int most) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  auto a = impl_->snap(impl_->foot, from, 1000), b = impl_->snap(impl_->foot, to, 1000);
  // An end more than 1,000 m from the foot graph leaves the paths array empty instead of failing
  // the request.
  if (!a || !b) return route;
  for (const auto& path : impl_->paths(impl_->foot, *a, *b, impl_->footLength, most))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(path, *a, *b, from, to, true), true, 0));
  return route;
}

Record Routing::driving(LonLat from, LonLat to, int strategy, int most) const {
  Record route = routeShell(from, to);
  route["paths"] = Record::array();
  const Mode& car = impl_->car;
  auto a = impl_->snap(car, from, 1000), b = impl_->snap(car, to, 1000);
  if (!a || !b) return route;
  // Any strategy other than 1 or 2, not only 0, weighs by time.
  const auto& weighing = strategy == 2 ? impl_->carLength : strategy == 1 ? impl_->carCheap : impl_->carTime;
  for (const auto& path : impl_->paths(car, *a, *b, weighing, most))
    route["paths"].push_back(impl_->pathRecord(impl_->steps(path, *a, *b, from, to, false), false, strategy));
  return route;
}

std::uint64_t Routing::transitSearches() const { return impl_->searches; }
std::uint64_t Routing::transitWalks() const { return impl_->walkSearches; }
std::uint64_t Routing::transitStreetVertices() const { return impl_->streetSettled; }

Record Routing::transit(LonLat from, LonLat to, int strategy, int minuteOfDay) const {
  Impl::Walks walks(from, to);
  auto [plans, minute] = impl_->plans(walks, strategy, minuteOfDay);
  Record route = routeShell(from, to);
  // The minute comes from the plans and may be a later service than the one asked for; minute 485
  // gives "08:05".
  route["time"] = fmt::format("{:02d}:{:02d}", minute / 60, minute % 60);
  route["transits"] = Record::array();
  for (const auto& j : plans) route["transits"].push_back(impl_->transitRecord(j));
  return route;
}

}  // namespace citysim::geo
