/*
 * Turns server records into the nearby value types: weather, road reports and bicycle stations,
 * plus a filtered list of favourite roads. Each fromRecord passes a builder to fromObject, which
 * decides whether the record yields a value at all. Fields are read as text, through textAt or the
 * bicycle helpers for station figures and flags.
 */
#include "src/nearby/NearbyValues.h"

#include <nlohmann/json.hpp>

#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/ValueReading.h"

using platform::base::Record;
using valuereading::fromObject;
using valuereading::textAt;

namespace nearby {

std::optional<Weather> Weather::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Weather{.condition = textAt(r, "weather"),
                   .trafficTool = textAt(r, "trafficTool"),
                   .warn = textAt(r, "warn"),
                   .cityTraffic = textAt(r, "cityTraffic")};
  });
}

std::optional<Weather> Weather::ofReply(const Record& reply) {
  // A reply that is not an object, or has no "result" key, gives no weather.
  if (!reply.is_object()) return std::nullopt;
  auto result = reply.find("result");
  return result == reply.end() ? std::nullopt : fromRecord(*result);
}

std::vector<FavoriteRoad> namedRoadsOnPage(const Record& reply) {
  std::vector<FavoriteRoad> roads = favoritesOnPage<FavoriteRoad>(reply);
  // Roads with empty names are dropped, and the rest keep their order.
  std::erase_if(roads, [](const FavoriteRoad& road) { return road.name.empty(); });
  return roads;
}

std::optional<RoadReport> RoadReport::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return RoadReport{.message = textAt(r, "MSG"), .time = textAt(r, "ACTION_TIME"), .road = textAt(r, "ROADNAME")};
  });
}

std::optional<BicycleStation> BicycleStation::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    // "_address" wins; "address" is read only when it is empty.
    std::string address = textAt(r, "_address");
    return BicycleStation{.name = textAt(r, "_name"),
                          .address = address.empty() ? textAt(r, "address") : address,
                          .location = textAt(r, "_location"),
                          .code = bicycleFigure(r, "bike_site_code"),
                          .total = bicycleFigure(r, "total_num"),
                          .bikes = bicycleFigure(r, "realCount"),
                          .favourite = bicycleFlag(r, "isExist"),
                          .favouriteId = bicycleFigure(r, "coltServPosId")};
  });
}

// Falls back from the name to the address, then to the station code, which may itself be empty.
std::string BicycleStation::favouriteName() const {
  if (!name.empty()) return name;
  return address.empty() ? code : address;
}

}  // namespace nearby
