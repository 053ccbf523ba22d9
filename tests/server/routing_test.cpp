// Routes as a rider and a driver take them on 禾沙: every route meets the
// places asked for.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/geo/geo_service.h"
#include "server/methods.h"
#include "tests/support/test_env.h"

using platform::base::Record;
namespace geo = citysim::geo;

namespace {

// Monday 2026-12-14 08:20, city time.
constexpr std::int64_t kMorning = 1797206400 + 20 * 60;

std::vector<geo::LonLat> pointsOf(const Record& path) {
  std::vector<geo::LonLat> points;
  for (const auto& step : path["steps"])
    for (auto p : geo::parsePolyline(step["polyline"].get<std::string>()))
      if (points.empty() || geo::metres(points.back(), p) > 0) points.push_back(p);
  return points;
}

double lengthOf(const std::vector<geo::LonLat>& points) {
  double metres = 0;
  for (std::size_t i = 1; i < points.size(); ++i) metres += geo::metres(points[i - 1], points[i]);
  return metres;
}

// The sample city's packages.
class HeshaRouteTest : public ::testing::Test {
 protected:
  static geo::LonLat placeNamed(const geo::GeoService& service, const char* name) {
    Record pois = service.pois({name, "禾沙市", {}, 3000, 1, 20})["pois"];
    for (const auto& poi : pois)
      if (poi["name"] == name) return {poi["location"]["longitude"], poi["location"]["latitude"]};
    ADD_FAILURE() << "no place named " << name;
    return {};
  }
  geo::GeoService service_{citysim::defaultMapsDir(), 1, [] { return kMorning; }};
};

// Places that lie inside blocks, off the streets: every walk and drive between
// them starts and ends at them, and its length counts the way to the street.
TEST_F(HeshaRouteTest, RoutesMeetTheAskedPlaces) {
  const char* names[] = {"市民中心停车场", "市民中心自行车站", "一卡通服务网点(市民中心)",
                         "禾沙火车站",     "禾沙火车站停车场", "湖滨自行车站"};
  std::vector<geo::LonLat> places;
  for (const char* name : names) places.push_back(placeNamed(service_, name));
  int routes = 0;
  for (std::size_t a = 0; a < places.size(); ++a)
    for (std::size_t b = 0; b < places.size(); ++b) {
      if (a == b) continue;
      for (bool walking : {true, false}) {
        const std::string label = fmt::format("{} to {} {}", names[a], names[b], walking ? "on foot" : "by car");
        const geo::RouteQuery q{places[a], places[b], 0, "禾沙市", -1};
        Record paths = (walking ? service_.walking(q) : service_.driving(q))["route"]["paths"];
        ASSERT_FALSE(paths.empty()) << label;
        for (const auto& path : paths) {
          const auto points = pointsOf(path);
          ASSERT_GE(points.size(), 2u) << label;
          EXPECT_LT(geo::metres(points.front(), places[a]), 1) << label;
          EXPECT_LT(geo::metres(points.back(), places[b]), 1) << label;
          // The steps' rounding, a metre each, and the graph's lengths against the points'.
          EXPECT_NEAR(path["distance"].get<double>(), lengthOf(points), 1 + 0.002 * lengthOf(points)) << label;
          ++routes;
        }
      }
    }
  EXPECT_GT(routes, 60);
}

}  // namespace
