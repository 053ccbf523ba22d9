// The bus methods of the stand-in server: lines, stops, live vehicles and
// arrivals from the simulation over the city package, the session user's
// bus-stop favourites, the service-point favourites by feature, the encrypted
// bicycle live counts and the bus service page.
// Favourites are read and written only for the user of the session; a user id
// that a client sends is ignored.
#include <fmt/core.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/crypto/crypto.h"
#include "platform/text/markup.h"
#include "server/bicycle_live.h"
#include "server/bus_sim.h"
#include "server/geo/package.h"
#include "server/method_support.h"
#include "server/methods.h"

namespace citysim {

using platform::base::Record;

namespace {

constexpr std::string_view kAdvertId = "AD001";
constexpr std::string_view kAdvertPage = "https://www.hesha-city.cn/events/card";

using Buses = std::shared_ptr<const bus::Network>;

// The lines and stops are read once, when the server starts (a few small
// tables); a package that cannot be read leaves the server without buses.
Buses loadBuses(const std::filesystem::path& file, std::uint32_t seed) {
  // If the package cannot be read, an empty network keeps every bus method answering with no lines
  // or stops, so startup goes on instead of failing.
  try {
    return std::make_shared<const bus::Network>(bus::loadNetwork(file, seed));
  } catch (const std::exception& e) {
    platform::base::logError("citysim: no buses: {}", e.what());
    return std::make_shared<const bus::Network>();
  }
}

// "12路(火车站--大学城)" -> "12路": the short name without a "(…)" tail.
std::string shortName(std::string_view name) {
  name = trimmed(name);
  // Whichever comes first, the ASCII "(" or the full-width "（", ends the name. With neither
  // present, both finds give npos and substr keeps the whole trimmed name.
  auto cut = std::min(name.find('('), name.find("（"));
  return std::string(trimmed(name.substr(0, cut)));
}

// A BUS_LINE_ID that is present and matches a line wins. An id that matches nothing falls through
// to the short name of BUS_LINE_NAME, and -1 means neither matched.
int lineIndexOf(const bus::Network& network, const Request& request) {
  const auto& lines = network.lines;
  std::string id(trimmed(request.param("BUS_LINE_ID")));
  if (!platform::base::isMissingText(id))
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].id == id) return static_cast<int>(i);
  std::string name = shortName(request.param("BUS_LINE_NAME"));
  if (!name.empty())
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].name == name) return static_cast<int>(i);
  return -1;
}

// FLAG "2" asks for direction 2; anything else counts as 1.
int directionOf(std::string_view flag) { return trimmed(flag) == "2" ? 2 : 1; }

// Request directions count from 1. Direction 0 wraps to a huge size_t and gives nullptr, as does 3
// on a two-direction line.
const bus::Direction* directionAt(const bus::Line& line, int direction) {
  auto i = static_cast<std::size_t>(direction - 1);
  return i < line.directions.size() ? &line.directions[i] : nullptr;
}

// strank is a position along the direction, while direction.stops holds indexes into
// network.stops. The caller must keep strank below direction.stops.size().
const bus::Stop& stopAt(const bus::Network& network, const bus::Direction& direction, std::size_t strank) {
  return network.stops[static_cast<std::size_t>(direction.stops[strank])];
}

// Takes minutes since midnight, so 330 gives "05:30". An end of 1440 or more, meaning a last bus
// past midnight, is shown as "23:59".
std::string minuteText(int minutes) {
  if (minutes >= 1440) return "23:59";
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

// startStation and endStation always come from the first direction, whatever direction is shown.
// The station list comes from the asked direction and is empty if that direction does not exist.
// networkOf only creates a line together with a nonempty direction, so front() and its stops
// exist.
Record lineRecord(const bus::Network& network, const bus::Line& line, int direction) {
  const auto& first = line.directions.front();
  Record stations = Record::array();
  if (const auto* shown = directionAt(line, direction)) {
    for (std::size_t k = 0; k < shown->stops.size(); ++k) {
      const auto& stop = stopAt(network, *shown, k);
      Record record = {{"stationId", stop.id},
                       {"stationName", stop.name},
                       {"strank", std::to_string(k)},
                       {"geoLat", degreesText(stop.lat)},
                       {"geoLon", degreesText(stop.lon)}};
      // advertised is indexed by the network stop index, not by the position along the line.
      if (network.advertised[static_cast<std::size_t>(shown->stops[k])])
        record["ADV"] = {{"ADVERT_ID", kAdvertId}, {"POPU_URL", kAdvertPage}};
      stations.push_back(std::move(record));
    }
  }
  return {{"busLineId", line.id},
          {"busLineName", line.name},
          {"flag", std::to_string(direction)},
          {"startStation", stopAt(network, first, 0).name},
          {"endStation", stopAt(network, first, first.stops.size() - 1).name},
          {"startTime", minuteText(line.firstMinute)},
          {"endTime", minuteText(line.lastMinute)},
          {"stations", std::move(stations)}};
}

// Every arrival is marked live. dura is in seconds and distance in metres, both sent as texts,
// while stations stays a number.
Record arrivalRecords(const std::vector<bus::Arrival>& arrivals) {
  Record out = Record::array();
  for (const auto& a : arrivals)
    out.push_back({{"dura", std::to_string(a.dura)},
                   {"stations", a.stations},
                   {"distance", std::to_string(a.distance)},
                   {"isReal", true}});
  return out;
}

// Names that contain the text, those that start with it first, each in the given order.
template <typename Item, typename NameOf>
std::vector<const Item*> matching(const std::vector<Item>& items, std::string_view text, NameOf nameOf) {
  // With text "大", "大学城" goes to prefix and "火车站大道" to inner, and the result lists them in that
  // order. An empty text matches nothing rather than everything.
  std::vector<const Item*> prefix, inner;
  if (text.empty()) return prefix;
  for (const auto& item : items) {
    const std::string& name = nameOf(item);
    auto at = name.find(text);
    if (at == 0)
      prefix.push_back(&item);
    else if (at != std::string::npos)
      inner.push_back(&item);
  }
  prefix.insert(prefix.end(), inner.begin(), inner.end());
  return prefix;
}

// Bus-stop favourites that name their stop only by line, direction and
// number (the sample ones) get the package's ids and the line's end stops.
void attachStopIds(Store& store, const bus::Network& network) {
  // The lock is held over both the read and the updates. The SELECT lives in its own scope, so it
  // is finished before any UPDATE statement is prepared.
  auto guard = store.lock();
  std::vector<std::pair<std::int64_t, Record>> changed;
  {
    auto query = store.prepare("SELECT id, payload FROM favourites WHERE kind = 'busstop'");
    while (query.step()) {
      Record row = Record::parse(query.text(1), nullptr, false);
      // Rows that are not JSON objects are skipped, and so are rows that already carry both a line
      // id and a station id.
      if (!row.is_object() ||
          (!platform::base::isMissing(row, "busLineId") && !platform::base::isMissing(row, "stationId")))
        continue;
      const std::string name = shortName(platform::base::textOf(row, "busLineName"));
      auto line =
          std::find_if(network.lines.begin(), network.lines.end(), [&](const bus::Line& l) { return l.name == name; });
      auto strank = parseInteger(platform::base::textOf(row, "strank"));
      // The line is matched by short name, so a stored "12路(…)" still finds line "12路". A missing
      // or non-numeric strank leaves the row as it is.
      if (line == network.lines.end() || !strank) continue;
      const auto* direction = directionAt(*line, directionOf(platform::base::textOf(row, "flag")));
      if (!direction || *strank < 0 || *strank >= static_cast<std::int64_t>(direction->stops.size())) continue;
      const auto& stop = stopAt(network, *direction, static_cast<std::size_t>(*strank));
      // A row is only filled when its stored stop name equals the stop at that position. A
      // favourite whose numbering no longer fits the package stays untouched.
      if (stop.name != platform::base::textOf(row, "busStaName")) continue;
      // The termini come from the first direction, the same way lineRecord chooses them.
      const auto& first = line->directions.front();
      row["busLineId"] = line->id;
      row["stationId"] = stop.id;
      row["originStaName"] = stopAt(network, first, 0).name;
      row["teminalStaName"] = stopAt(network, first, first.stops.size() - 1).name;
      changed.emplace_back(query.integer(0), std::move(row));
    }
  }
  for (const auto& [id, row] : changed)
    store.prepare("UPDATE favourites SET payload = ?1 WHERE id = ?2").bind(1, row.dump()).bind(2, id).run();
}

void addLineMethods(Router& router, Buses buses, WallSeconds now) {
  // Lines are listed by name match, with prefix matches first. An empty BUS_LINE_NAME returns an
  // empty list.
  router.on("Hesha_BusLine_Query", [buses](const Request& request) {
    const auto& network = *buses;
    Record lines = Record::array();
    for (const auto* line : matching(network.lines, trimmed(request.param("BUS_LINE_NAME")),
                                     [](const bus::Line& l) -> const std::string& { return l.name; }))
      lines.push_back({{"busLineId", line->id}, {"busLineName", line->name}});
    return Reply::json({{"success", true}, {"busLines", std::move(lines)}});
  });

  router.on("Hesha_BusLine_DetailsQuery", [buses](const Request& request) {
    const auto& network = *buses;
    int index = lineIndexOf(network, request);
    if (index < 0) return Reply::failure("暂无此线路信息");
    const auto& line = network.lines[static_cast<std::size_t>(index)];
    return Reply::json({{"success", true}, {"busLine", lineRecord(network, line, directionOf(request.param("FLAG")))}});
  });

  // Vehicles of every direction of the line are listed, and each trip still on the road gives one
  // entry. flag is the 1-based direction.
  router.on("Hesha_BusLineRealData_Query", [buses, now](const Request& request) {
    const auto& network = *buses;
    int index = lineIndexOf(network, request);
    if (index < 0)
      return Reply::json({{"success", false}, {"message", "暂无此线路信息"}, {"vehiclePos", Record::array()}});
    const auto& line = network.lines[static_cast<std::size_t>(index)];
    // The clock is read once, so positions in all directions refer to the same second.
    const std::int64_t second = now();
    Record vehicles = Record::array();
    for (int d = 1; d <= static_cast<int>(line.directions.size()); ++d) {
      const auto& direction = line.directions[static_cast<std::size_t>(d - 1)];
      for (const auto& trip : bus::tripsOnRoad(network, index, d, second))
        if (auto v = bus::vehicleOf(direction, trip, second))
          vehicles.push_back(
              {{"flag", std::to_string(d)}, {"position", v->position}, {"strank", std::to_string(v->strank)}});
    }
    return Reply::json({{"success", true}, {"vehiclePos", std::move(vehicles)}});
  });

  router.on("Hesha_BusTime_Query", [buses, now](const Request& request) {
    const auto& network = *buses;
    // The asked names are echoed back even when the stop is not found.
    Record reply = {{"busLineName", request.param("BUS_LINE_NAME")},
                    {"stationName", request.param("STATION_NAME")},
                    {"duras", Record::array()}};
    int index = lineIndexOf(network, request);
    const int d = directionOf(request.param("FLAG"));
    const bus::Direction* direction =
        index < 0 ? nullptr : directionAt(network.lines[static_cast<std::size_t>(index)], d);
    // The stop by its number, else by its id or name along the direction.
    int strank = -1;
    // A valid STRANK wins. The loop only runs while strank is still -1 and takes the first stop
    // that matches STATION_ID or STATION_NAME.
    if (direction) {
      auto asked = parseInteger(request.param("STRANK"));
      if (asked && *asked >= 0 && *asked < static_cast<std::int64_t>(direction->stops.size()))
        strank = static_cast<int>(*asked);
      for (std::size_t k = 0; strank < 0 && k < direction->stops.size(); ++k) {
        const auto& stop = stopAt(network, *direction, k);
        if (stop.id == request.param("STATION_ID") || stop.name == request.param("STATION_NAME"))
          strank = static_cast<int>(k);
      }
    }
    reply["success"] = strank >= 0;
    if (strank < 0) {
      reply["message"] = "暂无此站点信息";
      return Reply::json(reply);
    }
    const std::int64_t second = now();
    // index is at least 0 here, because direction is only non-null for a found line.
    auto trips = bus::tripsOnRoad(network, index, d, second);
    reply["duras"] = arrivalRecords(bus::arrivalsAt(*direction, trips, strank, second));
    return Reply::json(reply);
  });
}

void addStopMethods(Router& router, Buses buses, WallSeconds now) {
  // Stops that share a name appear once, with the id of the first stop in matching's order.
  router.on("Hesha_BusStation_Query", [buses](const Request& request) {
    const auto& network = *buses;
    Record stations = Record::array();
    std::vector<std::string> seen;
    for (const auto* stop : matching(network.stops, trimmed(request.param("STATION_NAME")),
                                     [](const bus::Stop& s) -> const std::string& { return s.name; })) {
      if (std::find(seen.begin(), seen.end(), stop->name) != seen.end()) continue;
      seen.push_back(stop->name);
      stations.push_back({{"stationName", stop->name}, {"stationId", stop->id}});
    }
    return Reply::json({{"success", true}, {"stations", std::move(stations)}});
  });

  // Every line direction through the named stop, with its own termini and the next bus.
  router.on("Hesha_BusStation_DetailsQuery", [buses, now](const Request& request) {
    const auto& network = *buses;
    const std::string name(trimmed(request.param("STATION_NAME")));
    const std::int64_t second = now();
    Record entries = Record::array();
    // With an empty name the loop condition fails at once, so the reply is an empty list.
    for (std::size_t l = 0; l < network.lines.size() && !name.empty(); ++l) {
      const auto& line = network.lines[l];
      for (std::size_t d = 0; d < line.directions.size(); ++d) {
        const auto& direction = line.directions[d];
        for (std::size_t k = 0; k < direction.stops.size(); ++k) {
          if (stopAt(network, direction, k).name != name) continue;
          Record entry = {{"busLineId", line.id},
                          {"busLineName", line.name},
                          {"stationName", name},
                          {"flag", std::to_string(d + 1)},
                          {"strank", std::to_string(k)},
                          {"startStation", stopAt(network, direction, 0).name},
                          {"endStation", stopAt(network, direction, direction.stops.size() - 1).name}};
          // Only the soonest arrival is shown. With no trip before the stop, the entry has no dura
          // or stations.
          auto trips = bus::tripsOnRoad(network, static_cast<int>(l), static_cast<int>(d + 1), second);
          auto arrivals = bus::arrivalsAt(direction, trips, static_cast<int>(k), second);
          if (!arrivals.empty()) {
            entry["dura"] = std::to_string(arrivals.front().dura);
            entry["stations"] = arrivals.front().stations;
          }
          entries.push_back(std::move(entry));
          // A direction that passes the stop twice is listed only at its first position.
          break;  // one entry per direction
        }
      }
    }
    return Reply::json({{"success", true}, {"stations", std::move(entries)}});
  });
}

// The session user's favourites of one kind, newest first, each with its id
// under idKey: all of them, but for an account that kept more than
// kMostFavourites before there was a bound (its newest).
Record favouritesOf(Store& store, std::int64_t user, std::string_view kind, std::string_view idKey) {
  // Binds the user, the kind, the bound and offset 0 to the newest-first query. Payloads that fail
  // to parse become discarded values, which are not objects and so are skipped. Column 0, the row
  // id, is added under idKey.
  auto guard = store.lock();
  auto query = store.prepare(favouriteSql::kNewest);
  query.bind(1, user).bind(2, kind).bind(3, kMostFavourites).bind(4, 0);
  Record rows = Record::array();
  while (query.step()) {
    Record row = Record::parse(query.text(1), nullptr, false);
    if (!row.is_object()) continue;
    row[std::string(idKey)] = query.integer(0);
    rows.push_back(std::move(row));
  }
  return rows;
}

void addFavouriteMethods(Router& router, Buses buses, Store& store, WallSeconds now) {
  // The request's busLineId and flag choose among the session user's own favourites.
  router.on("Hesa_BusLineStation_FavQuery", [&store](const Request& request) {
    Record lines = Record::array();
    // A request without a session user gets an empty success list, not a login error.
    if (!request.user) return Reply::json({{"success", true}, {"busLines", std::move(lines)}});
    const std::string lineId = request.param("busLineId");
    const std::string flag(trimmed(request.param("flag")));
    for (auto& row : favouritesOf(store, *request.user, "busstop", "coltStaId")) {
      // busLineId is compared untrimmed and exactly. flag only filters when it is given.
      if (platform::base::textOf(row, "busLineId") != lineId) continue;
      if (!flag.empty() && platform::base::textOf(row, "flag") != flag) continue;
      row["pubUserId"] = std::to_string(*request.user);
      lines.push_back(std::move(row));
    }
    return Reply::json({{"success", true}, {"busLines", std::move(lines)}});
  });

  router.on("Hesha_BusLineStation_AllFavQuery", [&store](const Request& request) {
    // Here a missing session gives the login-lapsed reply, unlike the per-line query above.
    if (!request.user) return loginLapsed({{"success", false}, {"result", Record::array()}});
    return Reply::json({{"success", true},
                        {"timeout", false},
                        {"result", favouritesOf(store, *request.user, "busstop", "coltStaId")}});
  });

  // The stop is stored as the server knows it; the names a client sends are only checked.
  router.on("Hesha_BusStationCollection_Add", [buses, &store, now](const Request& request) {
    auto refuse = [](std::string_view message) {
      return Reply::json({{"success", false}, {"jsonVo", {{"success", false}}}, {"message", message}});
    };
    if (!request.user) return loginLapsed({{"success", false}, {"jsonVo", {{"success", false}}}});
    const auto& network = *buses;
    const std::string lineId(trimmed(request.param("busLineId")));
    auto line =
        std::find_if(network.lines.begin(), network.lines.end(), [&](const bus::Line& l) { return l.id == lineId; });
    if (line == network.lines.end()) return refuse("线路不存在");
    const int d = directionOf(request.param("flag"));
    const auto* direction = directionAt(*line, d);
    auto strank = parseInteger(request.param("strank"));
    // Direction, position and stationId are all checked against the package before anything is
    // stored.
    if (!direction || !strank || *strank < 0 || *strank >= static_cast<std::int64_t>(direction->stops.size()))
      return refuse("站点不存在");
    const auto& stop = stopAt(network, *direction, static_cast<std::size_t>(*strank));
    // Only stationId is compared, and the names in the payload come from the package.
    if (request.param("stationId") != stop.id) return refuse("站点不存在");

    // The duplicate check, the bound check, the insert and lastInsertId all run under one lock.
    // Another add from this server cannot slip in between them, and the id read is this insert's.
    auto guard = store.lock();
    auto kept = store.prepare(favouriteSql::kBusStop);
    // The duplicate key is the user, line id, direction and position, with direction and position
    // as texts.
    kept.bind(1, *request.user).bind(2, line->id).bind(3, std::to_string(d)).bind(4, std::to_string(*strank));
    if (kept.step()) return refuse("该站点已收藏");
    // The query statement is reset before other statements run on the store.
    kept.reset();
    if (favouritesFull(store, *request.user, "busstop")) return refuse(favouritesFullText("busstop"));
    const auto& first = line->directions.front();
    Record payload = {{"busLineId", line->id},
                      {"busLineName", line->name},
                      {"stationId", stop.id},
                      {"busStaName", stop.name},
                      {"strank", std::to_string(*strank)},
                      {"flag", d},
                      {"originStaName", stopAt(network, first, 0).name},
                      {"teminalStaName", stopAt(network, first, first.stops.size() - 1).name}};
    store.prepare("INSERT INTO favourites (user_id, kind, payload, created) VALUES (?1, 'busstop', ?2, ?3)")
        .bind(1, *request.user)
        .bind(2, payload.dump())
        .bind(3, now())
        .run();
    // The new id is returned twice, once inside jsonVo and once at the top level.
    const std::int64_t id = store.lastInsertId();
    return Reply::json({{"success", true},
                        {"jsonVo", {{"success", true}, {"coltStaId", id}}},
                        {"coltStaId", id},
                        {"message", "收藏成功"}});
  });
}

void addBicycleMethods(Router& router, const BusContext& context) {
  // "APP_103" names the feature whose favourites are listed (103: public bicycles).
  router.on("Hesha_SevriceFavAll_Query", [&store = context.store](const Request& request) {
    if (!request.user)
      return loginLapsed({{"success", false}, {"json", {{"success", false}}}, {"result", Record::array()}});
    std::string appId = request.param("appId");
    if (!appId.starts_with("APP_"))
      return Reply::json({{"success", false}, {"json", {{"success", false}}}, {"message", "未知的功能"}});
    appId.erase(0, 4);
    Record rows = Record::array();
    for (auto& row : favouritesOf(store, *request.user, "place", "coltServPosId"))
      if (platform::base::textOf(row, "appId") == appId) rows.push_back(std::move(row));
    return Reply::json({{"success", true}, {"json", {{"success", true}}}, {"result", std::move(rows)}});
  });

  // The figures move with the clock (server/bicycle_live.h); the list is DES-encrypted
  // under the server's DES key and the shared initialisation vector.
  router.on("Hesha_PublicBicycle_RealData", [&store = context.store, &city = context.city, seed = context.seed,
                                             now = context.now, iv = context.desIv](const Request& request) {
    std::vector<std::string> codes;
    const std::string all = request.param("bicyclePosCode");
    // Takes the comma-separated codes: " 12, ,34" gives "12" and "34". Allowing start == size lets
    // a trailing empty piece through, and it is dropped with the other empty ones.
    for (std::size_t start = 0; start <= all.size();) {
      auto comma = all.find(',', start);
      std::string code(
          trimmed(std::string_view(all).substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (!code.empty()) codes.push_back(code);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Without a session user there are no favourites, so every station gets isExist false.
    Record favourites = request.user ? favouritesOf(store, *request.user, "place", "coltServPosId") : Record::array();
    Record stations = Record::array();
    for (const auto& code : codes) {
      // Each code is a linear search over the city's points, restricted to bicycle stations.
      auto point = std::find_if(city.points().begin(), city.points().end(),
                                [&](const MapPoint& p) { return p.table == PointTable::Bicycle && p.code == code; });
      if (point == city.points().end()) continue;
      auto figures = bicycleFigures(*point, seed, now());
      // The station the live service never lists is left out, as are unknown codes.
      if (!figures) continue;
      Record station = std::move(*figures);
      station["isExist"] = false;
      station["coltServPosId"] = "";
      // If several favourites match the code, the last one sets coltServPosId.
      for (const auto& f : favourites)
        if (platform::base::textOf(f, "appId") == "103" && platform::base::textOf(f, "servPosCode") == code) {
          station["isExist"] = true;
          station["coltServPosId"] = platform::base::textOf(f, "coltServPosId");
        }
      stations.push_back(std::move(station));
    }
    // Without a DES key parameter, or if encryption fails, the reply is a failure and never the
    // plain list.
    auto key = store.systemParam(param::kDesKey);
    std::string plain = Record{{"bicycleList", std::move(stations)}}.dump();
    auto cipher = key ? platform::crypto::desCbcEncrypt(plain, *key, iv) : std::nullopt;
    if (!cipher) return Reply::failure("服务暂不可用，请稍后再试");
    return Reply::json({{"success", true}, {"cryptograph", platform::crypto::base64Encode(*cipher)}});
  });
}

// The line's evaluation page; its rating links lead back to the same page on this host.
void addServicePage(Router& router, std::string path) {
  // A rating from 1 to 5 shows thanks. Anything else lists links from 5 down to 1 back to path,
  // with name and id query-escaped and & written as &amp;.
  router.onGet("Hesha_BusServerce_Submit", [path](const Request& request) {
    const std::string name = request.param("busLineName"), id = request.param("busLineId");
    std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>服务评价</title></head><body>";
    body += "<h1>" + platform::text::markupEscaped(name) + " 服务评价</h1>";
    if (auto rating = parseInteger(request.param("rating")); rating && *rating >= 1 && *rating <= 5) {
      body += fmt::format("<p>感谢您的评价：{}星</p>", *rating);
    } else {
      body += "<p>请为本线路的服务打分：</p><ul>";
      for (int stars = 5; stars >= 1; --stars)
        body += fmt::format("<li><a href=\"{}?busLineName={}&amp;busLineId={}&amp;rating={}\">{}星</a></li>",
                            platform::text::markupEscaped(path), queryEscaped(name), queryEscaped(id), stars, stars);
      body += "</ul>";
    }
    body += "</body></html>";
    Reply reply;
    reply.body = std::move(body);
    reply.contentType = "text/html;charset=UTF-8";
    return reply;
  });
}

}  // namespace

// The order matters: the network loads first, then stored favourites get their ids before any
// handler is registered. Each handler shares the same network pointer.
void addBusMethods(Router& router, BusContext context) {
  auto buses = loadBuses(context.mapsDir / "hesha.citypack", context.seed);
  attachStopIds(context.store, *buses);
  addLineMethods(router, buses, context.now);
  addStopMethods(router, buses, context.now);
  addFavouriteMethods(router, buses, context.store, context.now);
  addBicycleMethods(router, context);
  // With no configured path, the rating links start with "?" and so stay on the current page.
  addServicePage(router, router.pathOf("Hesha_BusServerce_Submit").value_or(""));
}

}  // namespace citysim
