// Trip planning on the stand-in server: the session user's home and office
// (one place per `roadType`), the two daily trips (one per `tripType`), road
// favourites saved from a plan, the common addresses (road favourites with
// coordinates and the city's hot spots) and the public-bicycle ride that can
// stand in for a plan's walk. Rows are read and written only for the user of
// the session; a user id that a client sends is ignored.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "server/bicycle_leg.h"
#include "server/citydata/city.h"
#include "server/citydata/geo.h"
#include "server/method_support.h"
#include "server/methods.h"
#include "server/sample_users.h"

namespace citysim {

using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;

namespace {

// ---- Home and office -------------------------------------------------------

struct SampleHomeOffice {
  std::int64_t id;
  std::int64_t user;
  const char* roadType;  // "A" home, "B" office
  const char* district;
  const char* road;
  double lon, lat;
};
// The citizen's home and office lie about 9 km apart, so that the quickest
// transit plan between them changes once; the walker has neither, so the
// schedule's offer to set them up shows for a real account.
constexpr SampleHomeOffice kHomeOffice[] = {
    {6001, kCitizenId, "A", "湖西区", "古荡路", 120.1025, 30.2415},
    {6002, kCitizenId, "B", "禾中区", "建国路", 120.1800, 30.2890},
};

Record homeOfficeRecord(std::string_view type, const Request* request, const SampleHomeOffice* sample, double lon,
                        double lat) {
  auto text = [&](const char* key, const char* fallback) {
    return request ? std::string(request->param(key)) : std::string(fallback);
  };
  return {{"roadType", type},
          {"provinceName", text("provinceName", "禾江省")},
          {"cityName", text("cityName", "禾沙市")},
          {"districtName", text("districtName", sample ? sample->district : "")},
          {"roadName", text("roadName", sample ? sample->road : "")},
          {"geoLat", degreesText(lat)},
          {"geoLon", degreesText(lon)}};
}

void seedHomeOffice(Store& store) {
  auto guard = store.lock();
  store.exec(
      "CREATE TABLE IF NOT EXISTS home_office ("
      " id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " road_type TEXT NOT NULL, payload TEXT NOT NULL CHECK (json_valid(payload)));"
      // Found by user: every account adds up to two, and a look-up reads only its own.
      "CREATE INDEX IF NOT EXISTS home_office_user ON home_office(user_id, road_type)");
  if (store.systemParam("HOME_OFFICE_SEEDED")) return;
  for (const auto& p : kHomeOffice)
    store.prepare("INSERT OR IGNORE INTO home_office (id, user_id, road_type, payload) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, p.id)
        .bind(2, p.user)
        .bind(3, p.roadType)
        .bind(4, homeOfficeRecord(p.roadType, nullptr, &p, p.lon, p.lat).dump())
        .run();
  store.setSystemParam("HOME_OFFICE_SEEDED", "1");
}

// The id of the session user's place or trip of one type, if any.
std::optional<std::int64_t> rowIdOf(Store& store, const char* sql, std::int64_t user, std::string_view type) {
  auto query = store.prepare(sql);
  query.bind(1, user).bind(2, type);
  if (!query.step()) return std::nullopt;
  return query.integer(0);
}

void addHomeOfficeMethods(Router& router, Store& store) {
  seedHomeOffice(store);
  // The address picker sets the home ("A") or office ("B"): one of each; a
  // later save replaces the place and keeps its id. A delete names the place
  // by its id and type, which must both be the session user's.
  router.on("Hesha_Daily_HomeOfficeMsgAddOrDelete", [&store](const Request& request) {
    if (!request.user) return loginLapsed({{"success", false}});
    std::string type(trimmed(request.param("roadType")));
    if (type != "A" && type != "B") return Reply::failure("地址类型须为A（家）或B（单位）");
    std::string edit(trimmed(request.param("editType")));
    auto guard = store.lock();
    if (edit == "del") {
      auto id = parseInteger(request.param("coltRoadId"));
      if (!id) return Reply::failure("地址不存在或已删除");
      store.prepare("DELETE FROM home_office WHERE id = ?1 AND user_id = ?2 AND road_type = ?3")
          .bind(1, *id)
          .bind(2, *request.user)
          .bind(3, type)
          .run();
      if (store.changes() == 0) return Reply::failure("地址不存在或已删除");
      return Reply::json({{"success", 1}});
    }
    if (edit != "add" && edit != "update") return Reply::failure("操作类型须为add、update或del");
    auto lat = parseDegrees(request.param("geoLat"), 90);
    auto lon = parseDegrees(request.param("geoLon"), 180);
    // A failed look-up must not overwrite the user's saved place.
    if (!lat || !lon || isNullIsland(*lat, *lon)) return Reply::failure("地点的经纬度无效");
    if (trimmed(request.param("roadName")).empty()) return Reply::failure("地点名称不能为空");
    for (const char* key : {"provinceName", "cityName", "districtName", "roadName"})
      if (storedTextFault(request.param(key), kLongestName, key == std::string_view("roadName")) != TextFault::None)
        return Reply::failure("地点名称为空、过长或含有无效的字符");
    const std::string payload = homeOfficeRecord(type, &request, nullptr, *lon, *lat).dump();
    if (auto id = rowIdOf(store, "SELECT id FROM home_office WHERE user_id = ?1 AND road_type = ?2 ORDER BY id",
                          *request.user, type))
      store.prepare("UPDATE home_office SET payload = ?1 WHERE id = ?2").bind(1, payload).bind(2, *id).run();
    else
      store.prepare("INSERT INTO home_office (user_id, road_type, payload) VALUES (?1, ?2, ?3)")
          .bind(1, *request.user)
          .bind(2, type)
          .bind(3, payload)
          .run();
    return Reply::json({{"success", 1}});
  });

  router.on("Hesha_Daily_HomeOffinceRoad_Query", [&store](const Request& request) {
    if (!request.user)
      return loginLapsed({{"success", false}, {"json", {{"success", false}}}, {"RETDATA", Record::array()}});
    auto guard = store.lock();
    auto query = store.prepare("SELECT id, payload FROM home_office WHERE user_id = ?1 AND road_type = ?2 ORDER BY id");
    query.bind(1, *request.user).bind(2, trimmed(request.param("roadType")));
    Record places = Record::array();
    while (query.step()) {
      Record place = Record::parse(query.text(1), nullptr, false);
      if (!place.is_object()) continue;
      place["coltRoadId"] = std::to_string(query.integer(0));
      places.push_back(std::move(place));
    }
    return Reply::json(
        {{"success", true}, {"timeout", false}, {"json", {{"success", true}}}, {"RETDATA", std::move(places)}});
  });
}

// ---- Daily trips -----------------------------------------------------------

// The roads of one route: a trip's way, or the favourites one request adds.
constexpr std::size_t kMaxTripRoads = 30;
constexpr std::size_t kMostRoadsAtOnce = kMaxTripRoads;

// A road's name as a client sends it inside JSON, where a NUL may hide
// behind an escape: some text, and none of it NUL.
bool isRoadName(std::string_view name) {
  return !platform::base::isMissingText(name) && !trimmed(name).empty() && name.find('\0') == std::string_view::npos;
}

// "1111100": one flag a day, Monday first.
bool isWeekdayMask(std::string_view mask) {
  return mask.size() == 7 && std::all_of(mask.begin(), mask.end(), [](char c) { return c == '0' || c == '1'; });
}

// "HH:mm", 00:00 to 23:59.
bool isClockTime(std::string_view time) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (time.size() != 5 || time[2] != ':' || !digit(time[0]) || !digit(time[1]) || !digit(time[3]) || !digit(time[4]))
    return false;
  return (time[0] - '0') * 10 + (time[1] - '0') < 24 && time[3] < '6';
}

// A road on the way of a trip, as the set-up sends it: the four address texts
// and the tick.
Record tripRoad(const Record& sent) {
  Record road = Record::object();
  for (const char* key : {"provinceName", "cityName", "districtName", "roadName", "favRoadIndex"})
    if (sent.contains(key) && sent[key].is_string()) road[key] = sent[key];
  return road;
}

struct SampleTrip {
  std::int64_t id;
  std::int64_t user;
  const char* tripType;  // "A" going to work, "B" going home
  const char* weekdays;
  const char* startTime;
  std::array<std::pair<const char*, const char*>, 2> roads;  // district, name
};
constexpr SampleTrip kTrips[] = {
    {7001, kCitizenId, "A", "1111100", "07:45", {{{"湖西区", "站前路"}, {"禾中区", "秋涛路"}}}},
};

void seedTrips(Store& store) {
  auto guard = store.lock();
  store.exec(
      "CREATE TABLE IF NOT EXISTS daily_trips ("
      " id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
      " trip_type TEXT NOT NULL, payload TEXT NOT NULL CHECK (json_valid(payload)));"
      "CREATE INDEX IF NOT EXISTS daily_trips_user ON daily_trips(user_id, trip_type)");
  if (store.systemParam("DAILY_TRIPS_SEEDED")) return;
  for (const auto& t : kTrips) {
    Record roads = Record::array();
    for (auto [district, name] : t.roads)
      roads.push_back({{"provinceName", "禾江省"},
                       {"cityName", "禾沙市"},
                       {"districtName", district},
                       {"roadName", name},
                       {"favRoadIndex", "1"}});
    Record trip = {
        {"tripType", t.tripType}, {"tripSche", t.weekdays}, {"startTime", t.startTime}, {"coltroads", roads}};
    store.prepare("INSERT OR IGNORE INTO daily_trips (id, user_id, trip_type, payload) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, t.id)
        .bind(2, t.user)
        .bind(3, t.tripType)
        .bind(4, trip.dump())
        .run();
  }
  store.setSystemParam("DAILY_TRIPS_SEEDED", "1");
}

constexpr const char* kTripIdSql = "SELECT id FROM daily_trips WHERE user_id = ?1 AND trip_type = ?2 ORDER BY id";

Reply saveTrip(const Request& request, Store& store, const std::string& type) {
  auto refuse = [](std::string_view message) {
    return Reply::json({{"success", false}, {"json", {{"success", false}}}, {"message", message}});
  };
  // Left out by the set-up when it has none: every day at eight.
  const std::string mask = request.has("tripSche") ? std::string(trimmed(request.param("tripSche"))) : "1111111";
  const std::string time = request.has("startTime") ? std::string(trimmed(request.param("startTime"))) : "08:00";
  if (!isWeekdayMask(mask)) return refuse("出行日须为7位0或1，自周一起");
  if (!isClockTime(time)) return refuse("出发时间须为HH:mm");
  Record sent = Record::parse(request.param("coltroads", "[]"), nullptr, false);
  if (!holdsOnlyText(sent)) return notText("coltroads");
  if (!sent.is_array()) return refuse("途经路段格式有误");
  if (sent.size() > kMaxTripRoads) return refuse("途经路段最多30条");
  Record roads = Record::array();
  for (const auto& road : sent) {
    if (!road.is_object() || !isRoadName(textOf(road, "roadName"))) return refuse("每条路段都须有路名");
    for (const char* key : {"provinceName", "cityName", "districtName", "roadName", "favRoadIndex"}) {
      auto text = jsonText(road, key);
      if (!text || storedTextFault(*text, kLongestName, key == std::string_view("roadName")) != TextFault::None)
        return refuse("路段名称为空、过长或含有无效的字符");
    }
    roads.push_back(tripRoad(road));
  }
  Record trip = {{"tripType", type}, {"tripSche", mask}, {"startTime", time}, {"coltroads", std::move(roads)}};
  auto guard = store.lock();
  if (auto id = rowIdOf(store, kTripIdSql, *request.user, type))
    store.prepare("UPDATE daily_trips SET payload = ?1 WHERE id = ?2").bind(1, trip.dump()).bind(2, *id).run();
  else
    store.prepare("INSERT INTO daily_trips (user_id, trip_type, payload) VALUES (?1, ?2, ?3)")
        .bind(1, *request.user)
        .bind(2, type)
        .bind(3, trip.dump())
        .run();
  return Reply::json({{"success", true}, {"json", {{"success", true}}}, {"message", "保存成功"}});
}

void addTripMethods(Router& router, Store& store) {
  seedTrips(store);
  // The trip of one type ("A" to work, "B" home), under the key `roadType`.
  router.on("Hesha_DailySetting_Query", [&store](const Request& request) {
    if (!request.user) return loginLapsed({{"success", false}});
    auto guard = store.lock();
    auto query = store.prepare("SELECT id, payload FROM daily_trips WHERE user_id = ?1 AND trip_type = ?2 ORDER BY id");
    query.bind(1, *request.user).bind(2, trimmed(request.param("roadType")));
    Record trip = Record::object();
    if (query.step()) {
      trip = Record::parse(query.text(1), nullptr, false);
      if (!trip.is_object()) trip = Record::object();
      trip["tripScheId"] = std::to_string(query.integer(0));
    }
    return Reply::json({{"success", true}, {"timeout", false}, {"result", std::move(trip)}});
  });

  // Saving replaces the trip of its type and keeps its id; a delete names the
  // trip by its id and type.
  router.on("Hesha_Daily_PlanSaveOrDelet", [&store](const Request& request) {
    if (!request.user) return loginLapsed({{"success", false}, {"json", {{"success", false}}}});
    const std::string type(trimmed(request.param("tripType")));
    const std::string edit(trimmed(request.param("editType")));
    auto refuse = [](std::string_view message) {
      return Reply::json({{"success", false}, {"json", {{"success", false}}}, {"message", message}});
    };
    if (type != "A" && type != "B") return refuse("行程类型须为A（上班）或B（回家）");
    if (edit == "add" || edit == "update") return saveTrip(request, store, type);
    if (edit != "del") return refuse("操作类型须为add或del");
    auto id = parseInteger(request.param("tripScheId"));
    if (!id) return refuse("行程不存在或已删除");
    auto guard = store.lock();
    store.prepare("DELETE FROM daily_trips WHERE id = ?1 AND user_id = ?2 AND trip_type = ?3")
        .bind(1, *id)
        .bind(2, *request.user)
        .bind(3, type)
        .run();
    if (store.changes() == 0) return refuse("行程不存在或已删除");
    return Reply::json({{"success", true}, {"json", {{"success", true}}}, {"message", "删除成功"}});
  });
}

// ---- Road favourites and common addresses ----------------------------------

// The city's hot spots: package places and named areas, as the common-address
// list shows them.
struct HotSpot {
  const char* name;
  const char* address;
  double lon, lat;
};
constexpr HotSpot kHotSpots[] = {
    {"禾沙湖公园", "禾沙市湖西区禾沙湖", 120.1200, 30.2590},
    {"中山公园", "禾沙市江南区中山公园步道", 120.1500, 30.2990},
    {"湖滨步行街", "禾沙市湖西区湖滨步行街", 120.1400, 30.2690},
};
// Places of the package's list that are hot spots too.
constexpr const char* kHotSpotPlaces[] = {"hesha-L001", "hesha-L002", "hesha-L003", "hesha-L004", "hesha-L005"};

Record hotSpots() {
  Record spots = Record::array();
  for (const char* uid : kHotSpotPlaces)
    for (const auto& place : citydata::heshaPlaces())
      if (place.uid == uid)
        spots.push_back(
            {{"scenicName", place.name}, {"scenicAddr", place.address}, {"geoLat", place.lat}, {"geoLon", place.lon}});
  for (const auto& s : kHotSpots)
    spots.push_back({{"scenicName", s.name}, {"scenicAddr", s.address}, {"geoLat", s.lat}, {"geoLon", s.lon}});
  return spots;
}

// The session user's road favourites whose coordinates are degrees, newest
// first, of the newest kMostFavourites: all of them, but for an account
// that kept more before there was a bound. Read under the lock, made into
// the reply after it.
Record commonAddresses(Store& store, std::int64_t user) {
  std::vector<std::pair<std::int64_t, std::string>> kept;
  {
    auto guard = store.lock();
    auto query = store.prepare(favouriteSql::kNewest);
    query.bind(1, user).bind(2, "road").bind(3, kMostFavourites).bind(4, 0);
    while (query.step()) kept.emplace_back(query.integer(0), query.text(1));
  }
  Record rows = Record::array();
  for (const auto& [id, payload] : kept) {
    Record road = Record::parse(payload, nullptr, false);
    if (!road.is_object()) continue;
    auto lat = parseDegrees(textOf(road, "geoLat"), 90);
    auto lon = parseDegrees(textOf(road, "geoLon"), 180);
    if (!lat || !lon) continue;
    rows.push_back({{"coltRoadId", std::to_string(id)},
                    {"roadName", textOf(road, "roadName")},
                    {"geoLat", textOf(road, "geoLat")},
                    {"geoLon", textOf(road, "geoLon")},
                    {"cityName", textOf(road, "cityName")}});
  }
  return rows;
}

}  // namespace

std::optional<BicycleLeg> bicycleLeg(double fromLon, double fromLat, double toLon, double toLat) {
  const double walk = citydata::metres(fromLon, fromLat, toLon, toLat);
  if (walk < kBicycleMinWalk) return std::nullopt;
  // A station beyond the end, or behind the start, is one only where the ride makes up for it.
  std::vector<std::pair<const citydata::Place*, double>> starts, ends;  // with the walk to or from it
  for (const auto& place : citydata::heshaPlaces()) {
    if (place.category != "bicycle_rental") continue;
    if (double d = citydata::metres(fromLon, fromLat, place.lon, place.lat); d <= kBicycleStationReach)
      starts.push_back({&place, d});
    if (double d = citydata::metres(place.lon, place.lat, toLon, toLat); d <= kBicycleStationReach)
      ends.push_back({&place, d});
  }
  const citydata::Place *start = nullptr, *end = nullptr;
  double best = walk / kBicycleWalkSpeed;
  for (auto [a, toA] : starts)
    for (auto [b, fromB] : ends) {
      if (a == b) continue;
      const double seconds =
          (toA + fromB) / kBicycleWalkSpeed + citydata::metres(a->lon, a->lat, b->lon, b->lat) / kBicycleRideSpeed;
      if (seconds < best) best = seconds, start = a, end = b;
    }
  if (!start) return std::nullopt;
  return BicycleLeg{start->lon, start->lat, end->lon, end->lat};
}

void addTripPlanningMethods(Router& router, TripContext context) {
  Store& store = context.store;
  addHomeOfficeMethods(router, store);
  addTripMethods(router, store);

  // Each road of ROADS_JSON becomes a road favourite, named as the package
  // names it; a road the user keeps already is left as it is. The roads of
  // one route come at once, up to kMostRoadsAtOnce, and an account keeps at
  // most kMostFavourites: a request that would pass it adds none. Under the
  // lock a road costs one look-up by what it is, whatever else is kept.
  router.on("Hesha_Road_Add", [&store, now = context.now, roads = context.roads](const Request& request) {
    if (!request.user) return loginLapsed({{"success", false}});
    Record sent = Record::parse(request.param("ROADS_JSON"), nullptr, false);
    if (!holdsOnlyText(sent)) return notText("ROADS_JSON");
    if (sent.is_object()) sent = Record::array({sent});
    if (!sent.is_array() || sent.empty()) return Reply::failure("收藏的路段格式有误");
    if (sent.size() > kMostRoadsAtOnce)
      return Reply::failure("一次最多收藏" + std::to_string(kMostRoadsAtOnce) + "条路段，请分几次收藏");
    std::vector<Record> favourites;
    std::set<std::pair<std::string, std::string>> named;  // district and name: a road sent twice is one
    for (const auto& road : sent) {
      if (!road.is_object() || !isRoadName(textOf(road, "roadName"))) return Reply::failure("每条路段都须有路名");
      Record favourite = Record::object();
      for (const char* key : {"provinceName", "cityName", "districtName", "roadName"}) {
        auto text = jsonText(road, key);
        if (!text) return Reply::failure(std::string("路段的") + key + "须为文字");
        const std::string name(trimmed(*text));
        if (storedTextFault(name, kLongestName, key == std::string_view("roadName")) != TextFault::None)
          return Reply::failure("路段名称为空、过长或含有无效的字符");
        favourite[key] = name;
      }
      // A road keeps its point only when both degrees are good: none sent is
      // no point, a bad one is refused.
      auto latText = jsonText(road, "geoLat"), lonText = jsonText(road, "geoLon");
      std::optional<double> lat, lon;
      if (!latText || !lonText) return Reply::failure("路段的经纬度无效");
      if (!latText->empty() || !lonText->empty()) {
        lat = parseDegrees(*latText, 90), lon = parseDegrees(*lonText, 180);
        if (!lat || !lon || isNullIsland(*lat, *lon)) return Reply::failure("路段的经纬度无效");
        favourite["geoLat"] = degreesText(*lat);
        favourite["geoLon"] = degreesText(*lon);
      }
      const std::string district = favourite["districtName"], name = favourite["roadName"];
      if (!named.emplace(district, name).second) continue;
      favourite["roadId"] = roads.roadId ? roads.roadId(district, name) : std::string();
      favourites.push_back(std::move(favourite));
    }

    auto guard = store.lock();
    std::vector<std::string> fresh;
    auto kept = store.prepare(favouriteSql::kRoad);
    for (const auto& favourite : favourites) {
      kept.bind(1, *request.user).bind(2, textOf(favourite, "districtName")).bind(3, textOf(favourite, "roadName"));
      if (!kept.step()) fresh.push_back(favourite.dump());
      kept.reset();
    }
    if (fresh.empty()) return Reply::json({{"success", false}, {"message", "已收藏"}});
    auto count = store.prepare(favouriteSql::kCountUpTo);
    count.bind(1, *request.user).bind(2, "road").bind(3, kMostFavourites);
    if (!count.step() || count.integer(0) + static_cast<std::int64_t>(fresh.size()) > kMostFavourites)
      return Reply::failure(favouritesFullText("road"));
    count.reset();
    store.transaction([&] {
      auto insert = store.prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (?1, 'road', ?2, ?3)");
      for (const auto& payload : fresh) {
        insert.bind(1, *request.user).bind(2, payload).bind(3, now()).run();
        insert.reset();
      }
    });
    return Reply::json({{"success", true}, {"message", "收藏成功"}});
  });

  // Without a session: the hot spots only.
  router.on("Lostra_GetCommonAddress_Query", [&store](const Request& request) {
    Record favourites = request.user ? commonAddresses(store, *request.user) : Record::array();
    return Reply::json({{"success", 1}, {"RETDATA", std::move(favourites)}, {"SCENICRECOM", hotSpots()}});
  });

  // Public: the request carries no user.
  router.on("Hesha_BicyclePlan_Query", [](const Request& request) {
    const std::string id = request.param("id");
    auto fromLon = parseDegrees(request.param("startPointLng"), 180);
    auto fromLat = parseDegrees(request.param("startPointLat"), 90);
    auto toLon = parseDegrees(request.param("endPointLng"), 180);
    auto toLat = parseDegrees(request.param("endPointLat"), 90);
    Record reply = {{"success", true}, {"id", id}, {"startBicycle", Record::object()}};
    if (!fromLon || !fromLat || !toLon || !toLat) return Reply::json(reply);
    auto leg = bicycleLeg(*fromLon, *fromLat, *toLon, *toLat);
    if (!leg) return Reply::json(reply);
    auto point = [](double lon, double lat) { return Record{{"lat", lat}, {"lng", lon}}; };
    reply["startPoint"] = point(*fromLon, *fromLat);
    reply["startBicycle"] = point(leg->startStationLon, leg->startStationLat);
    reply["endBicycle"] = point(leg->endStationLon, leg->endStationLat);
    reply["endPoint"] = point(*toLon, *toLat);
    return Reply::json(reply);
  });
}

}  // namespace citysim
