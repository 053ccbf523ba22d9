#include "server/geo/geo_service.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/crypto/crypto.h"
#include "server/citydata/geo.h"
#include "server/geo/routing.h"
#include "server/traffic_sim.h"

namespace citysim::geo {

using platform::base::Record;

namespace {

std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    auto space = text.find(' ');
    if (space != 0) out.emplace_back(text.substr(0, space));
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
  }
  return out;
}

// "禾沙市" and "禾沙" both name the city 禾沙市.
bool sameCity(std::string_view packageName, std::string_view asked) {
  if (asked.empty()) return false;
  return packageName == asked || (packageName.starts_with(asked) && packageName.size() - asked.size() == 3);
}

struct PlaceHit {
  Record record;
  double distance;
  bool nameMatch;
  int cityRank;
  long order;
};

// Distance from p to the segment a-b, in metres (flat projection: short distances only).
double segmentMetres(LonLat p, LonLat a, LonLat b) {
  double k = std::cos(p.lat * 3.14159265358979 / 180);
  double ax = (a.lon - p.lon) * k, ay = a.lat - p.lat, bx = (b.lon - p.lon) * k, by = b.lat - p.lat;
  double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
  double t = len > 0 ? std::clamp(-(ax * dx + ay * dy) / len, 0.0, 1.0) : 0;
  double x = ax + t * dx, y = ay + t * dy;
  return std::sqrt(x * x + y * y) * 111195.0;
}

}  // namespace

GeoService::GeoService(std::filesystem::path folder, std::uint32_t seed, std::function<std::int64_t()> now)
    : folder_(std::move(folder)), seed_(seed), now_(std::move(now)) {}

GeoService::~GeoService() = default;

void GeoService::load() const {
  std::call_once(loaded_, [this] {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
      if (entry.path().extension() == ".citypack") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (ec || files.empty()) platform::base::logWarning("citysim: no city packages in {}", folder_.string());
    for (const auto& file : files) {
      try {
        auto package = std::make_unique<CityPackage>(file);
        auto sum = platform::crypto::sha256FileHex(file);
        if (!sum) throw std::runtime_error(file.string() + ": unreadable");
        catalogue_.push_back({package->code(), package->name(), package->province(), package->version(),
                              std::filesystem::file_size(file), *sum, file});
        routing_.push_back(std::make_unique<Routing>(*package));
        traffic_.push_back(std::make_unique<traffic::Simulation>(traffic::Simulation::fromPackage(*package, seed_)));
        packages_.push_back(std::move(package));
      } catch (const std::exception& e) {
        platform::base::logError("citysim: city package left out: {}", e.what());
      }
    }
  });
}

const std::vector<std::unique_ptr<CityPackage>>& GeoService::packages() const {
  load();
  return packages_;
}

std::vector<CatalogueEntry> GeoService::catalogue() const {
  load();
  return catalogue_;
}

int GeoService::minuteOfDay() const {
  std::int64_t local = now_() + 8 * 3600;
  return static_cast<int>(((local % 86400) + 86400) % 86400 / 60);
}

const CityPackage* GeoService::packageAt(LonLat p, const std::string& preferredCity) const {
  load();
  const CityPackage* found = nullptr;
  for (const auto& package : packages_) {
    if (!package->covers(p)) continue;
    if (!found || sameCity(package->name(), preferredCity)) found = package.get();
  }
  return found;
}

Record GeoService::pois(const PoiQuery& query) const {
  load();
  auto kws = words(query.keywords);
  bool trigram =
      !kws.empty() && std::all_of(kws.begin(), kws.end(), [](const std::string& w) { return characters(w) >= 3; });
  std::vector<PlaceHit> hits;
  long order = 0;
  for (const auto& package : packages_) {
    std::string sql =
        "SELECT p.uid, p.name, p.address, p.tel, p.type, p.category, p.city, p.district, p.lon, p.lat FROM places p";
    std::vector<std::string> binds;
    std::vector<std::string> where;
    if (query.centre) {
      sql += " JOIN places_rtree r ON r.id = p.id";
      where.push_back("r.min_lon >= ?1 AND r.max_lon <= ?2 AND r.min_lat >= ?3 AND r.max_lat <= ?4");
    }
    if (trigram) {
      // Three characters or more: the trigram index, each word a quoted phrase.
      std::string match;
      for (const auto& w : kws) {
        std::string quoted = "\"";
        for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        if (!match.empty()) match += " AND ";
        match += quoted + "\"";
      }
      sql += " JOIN places_fts ON places_fts.rowid = p.id";
      where.push_back("places_fts MATCH ?5");
      binds.push_back(match);
    } else {
      // Shorter words cannot use trigrams: scan names, addresses and types.
      for (std::size_t i = 0; i < kws.size(); ++i) {
        where.push_back(fmt::format("instr(p.name || ' ' || p.address || ' ' || p.type, ?{}) > 0", 6 + i));
      }
    }
    if (!where.empty()) {
      sql += " WHERE ";
      for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : "") + where[i];
    }
    sql += " ORDER BY p.id LIMIT 5000";

    std::lock_guard lock(package->lock());
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(package->db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      platform::base::logError("citysim: place search failed: {}", sqlite3_errmsg(package->db()));
      sqlite3_finalize(stmt);
      continue;
    }
    if (query.centre) {
      double dLat = query.radius / 111195.0,
             dLon = dLat / std::max(0.01, std::cos(query.centre->lat * 3.14159265358979 / 180));
      sqlite3_bind_double(stmt, 1, query.centre->lon - dLon);
      sqlite3_bind_double(stmt, 2, query.centre->lon + dLon);
      sqlite3_bind_double(stmt, 3, query.centre->lat - dLat);
      sqlite3_bind_double(stmt, 4, query.centre->lat + dLat);
    }
    if (trigram)
      sqlite3_bind_text(stmt, 5, binds[0].c_str(), -1, SQLITE_TRANSIENT);
    else
      for (std::size_t i = 0; i < kws.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(6 + i), kws[i].c_str(), -1, SQLITE_TRANSIENT);
    auto col = [stmt](int i) {
      auto p = sqlite3_column_text(stmt, i);
      return std::string(p ? reinterpret_cast<const char*>(p) : "");
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      LonLat at{sqlite3_column_double(stmt, 8), sqlite3_column_double(stmt, 9)};
      double distance = query.centre ? metres(*query.centre, at) : 0;
      if (query.centre && distance > query.radius) continue;
      std::string name = col(1);
      bool nameMatch =
          std::all_of(kws.begin(), kws.end(), [&](const std::string& w) { return name.find(w) != std::string::npos; });
      Record poi = {{"uid", col(0)},
                    {"name", name},
                    {"address", col(2)},
                    {"tel", col(3)},
                    {"type", col(4)},
                    {"category", col(5)},
                    {"city", col(6)},
                    {"district", col(7)},
                    {"location", pointRecord(at)},
                    {"distance", std::lround(distance)}};
      hits.push_back({std::move(poi), distance, nameMatch, sameCity(package->name(), query.city) ? 0 : 1, order++});
    }
    sqlite3_finalize(stmt);
  }
  // The asked city first (it ranks, it does not filter); then nearest, or names before addresses.
  std::stable_sort(hits.begin(), hits.end(), [&](const PlaceHit& a, const PlaceHit& b) {
    if (a.cityRank != b.cityRank) return a.cityRank < b.cityRank;
    if (query.centre) return a.distance < b.distance;
    if (a.nameMatch != b.nameMatch) return a.nameMatch;
    return a.order < b.order;
  });
  Record list = Record::array();
  std::size_t first = static_cast<std::size_t>(query.page - 1) * static_cast<std::size_t>(query.pageSize);
  for (std::size_t i = first; i < hits.size() && i < first + static_cast<std::size_t>(query.pageSize); ++i)
    list.push_back(std::move(hits[i].record));
  return {{"status", 1}, {"count", hits.size()}, {"pois", std::move(list)}};
}

Record GeoService::regeocode(LonLat at) const {
  const CityPackage* package = packageAt(at);
  if (!package) return {{"status", 1}, {"regeocode", nullptr}};
  std::string province = package->province(), city = package->name(), district, township;
  for (const auto& area : package->areas()) {
    if (!area.contains(at)) continue;
    if (area.level <= 4)
      province = area.name;
    else if (area.level == 5)
      city = area.name;
    else if (area.level <= 7)
      district = area.name;
    else if (township.empty())
      township = area.name;
  }
  // The nearest named roads within 150 m.
  std::vector<std::pair<double, std::string>> roads;
  const auto& nodes = package->nodes();
  for (const auto& e : package->edges()) {
    if (e.name.empty()) continue;
    double d = segmentMetres(at, nodes[e.source], nodes[e.target]);
    if (d > 150) continue;
    auto same = std::find_if(roads.begin(), roads.end(), [&](const auto& r) { return r.second == e.name; });
    if (same == roads.end())
      roads.push_back({d, e.name});
    else
      same->first = std::min(same->first, d);
  }
  std::sort(roads.begin(), roads.end());
  std::string street = roads.empty() ? "" : roads.front().second, number, building;
  int streetDistance = roads.empty() ? 0 : static_cast<int>(std::lround(roads.front().first));
  {
    // The nearest place within 100 m names the building; its address on the street gives the number.
    std::lock_guard lock(package->lock());
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT p.name, p.address, p.lon, p.lat FROM places p JOIN places_rtree r ON r.id = p.id "
        "WHERE r.min_lon >= ?1 AND r.max_lon <= ?2 AND r.min_lat >= ?3 AND r.max_lat <= ?4";
    if (sqlite3_prepare_v2(package->db(), sql, -1, &stmt, nullptr) == SQLITE_OK) {
      double dLat = 100 / 111195.0, dLon = dLat / std::cos(at.lat * 3.14159265358979 / 180);
      sqlite3_bind_double(stmt, 1, at.lon - dLon);
      sqlite3_bind_double(stmt, 2, at.lon + dLon);
      sqlite3_bind_double(stmt, 3, at.lat - dLat);
      sqlite3_bind_double(stmt, 4, at.lat + dLat);
      double best = 100;
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        double d = metres(at, {sqlite3_column_double(stmt, 2), sqlite3_column_double(stmt, 3)});
        if (d > best) continue;
        best = d;
        building = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        std::string address = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        auto s = street.empty() ? std::string::npos : address.find(street);
        auto hao = address.rfind("号");
        number = s != std::string::npos && hao != std::string::npos && hao > s + street.size()
                     ? address.substr(s + street.size(), hao + 3 - s - street.size())
                     : "";
      }
    }
    sqlite3_finalize(stmt);
  }
  Record roadList = Record::array();
  for (std::size_t i = 0; i < roads.size() && i < 3; ++i)
    roadList.push_back({{"name", roads[i].second}, {"distance", std::lround(roads[i].first)}});
  Record streetNumber = {{"street", street},
                         {"number", street.empty() ? "" : number},
                         {"distance", streetDistance},
                         {"location", pointRecord(at)}};
  Record component = {{"province", province},        {"city", city},       {"district", district},
                      {"township", township},        {"neighborhood", ""}, {"building", building},
                      {"streetNumber", streetNumber}};
  std::string formatted = province + city + district + township + street + (street.empty() ? "" : number);
  return {{"status", 1},
          {"regeocode", {{"formattedAddress", formatted}, {"addressComponent", component}, {"roads", roadList}}}};
}

Record GeoService::buslines(const std::string& keywords, const std::string& city) const {
  load();
  struct Hit {
    const CityPackage* package;
    const Line* line;
    int rank;
  };
  std::vector<Hit> hits;
  for (const auto& package : packages_)
    for (const auto& line : package->lines()) {
      bool exact = line.ref == keywords || line.ref == keywords + "路" || line.name == keywords;
      if (exact || line.name.find(keywords) != std::string::npos)
        hits.push_back({package.get(), &line, (sameCity(package->name(), city) ? 0 : 2) + (exact ? 0 : 1)});
    }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.rank < b.rank; });
  Record list = Record::array();
  for (const auto& hit : hits) {
    Record stops = Record::array();
    for (std::size_t i = 0; i < hit.line->stops.size(); ++i) {
      const Stop& s = hit.package->stops()[hit.line->stops[i]];
      stops.push_back({{"uid", s.uid}, {"name", s.name}, {"sequence", i}, {"location", pointRecord(s.at)}});
    }
    list.push_back({{"uid", hit.line->uid},
                    {"name", hit.line->name},
                    {"ref", hit.line->ref},
                    {"city", hit.package->name()},
                    {"startStop", hit.line->origin},
                    {"endStop", hit.line->terminal},
                    {"distance", std::round(hit.line->length * 10) / 10},
                    {"headway", hit.line->headway},
                    {"firstBus", hit.line->firstBus},
                    {"lastBus", hit.line->lastBus},
                    {"busStops", std::move(stops)},
                    {"polyline", hit.line->polyline}});
  }
  return {{"status", 1}, {"count", list.size()}, {"buslines", std::move(list)}};
}

Record GeoService::traffic(LonLat min, LonLat max, int level) const {
  load();
  auto levelOf = [](std::string_view cls) {
    if (cls.starts_with("motorway")) return 1;
    if (cls.starts_with("trunk")) return 2;
    if (cls.starts_with("primary")) return 3;
    if (cls.starts_with("secondary")) return 4;
    return 5;
  };
  auto speedOf = [](int roadLevel, int status) {
    int free = roadLevel == 1 ? 100 : roadLevel == 2 ? 70 : roadLevel == 3 ? 50 : roadLevel == 4 ? 40 : 30;
    return static_cast<int>(free * (status == 1 ? 0.9 : status == 2 ? 0.6 : status == 3 ? 0.3 : 0.1));
  };
  const std::int64_t now = now_();
  const int minute = minuteOfDay();
  Record roads = Record::array();
  for (std::size_t k = 0; k < packages_.size(); ++k) {
    const auto& package = packages_[k];
    const auto& sim = *traffic_[k];
    // The simulated roads, stretch by stretch, as the simulation has them now.
    const auto status = sim.statusAt(now);
    std::vector<std::int64_t> simulated;
    for (std::size_t r = 0; r < sim.roads().size(); ++r) {
      const auto& road = sim.roads()[r];
      simulated.insert(simulated.end(), road.features.begin(), road.features.end());
      const int roadLevel = levelOf(road.cls);
      if (roadLevel > level || road.max.lon < min.lon || road.min.lon > max.lon || road.max.lat < min.lat ||
          road.min.lat > max.lat)
        continue;
      for (const auto& line : road.lines) {
        std::string polyline;
        for (const auto& p : line) citydata::appendPoint(polyline, p.lon, p.lat);
        roads.push_back({{"name", road.name},
                         {"class", road.cls},
                         {"status", status[r].level},
                         {"speed", speedOf(roadLevel, status[r].level)},
                         {"polyline", std::move(polyline)}});
      }
    }
    std::sort(simulated.begin(), simulated.end());
    // Other roads (unnamed, links, small streets) follow their class and the time alone.
    std::lock_guard lock(package->lock());
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "SELECT f.id, f.name, f.class, f.geometry FROM features f JOIN features_rtree r ON r.id = f.id "
        "WHERE f.kind = 'road' AND r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4 "
        "ORDER BY f.id LIMIT 2000";
    if (sqlite3_prepare_v2(package->db(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      continue;
    }
    sqlite3_bind_double(stmt, 1, min.lon);
    sqlite3_bind_double(stmt, 2, max.lon);
    sqlite3_bind_double(stmt, 3, min.lat);
    sqlite3_bind_double(stmt, 4, max.lat);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(stmt, 0);
      if (std::binary_search(simulated.begin(), simulated.end(), id)) continue;
      std::string cls = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
      int roadLevel = levelOf(cls);
      if (roadLevel > level) continue;
      int state = traffic::Simulation::baseLevel(cls, static_cast<std::uint64_t>(id) << 20, seed_, now);
      auto name = sqlite3_column_text(stmt, 1);
      roads.push_back({{"name", name ? reinterpret_cast<const char*>(name) : ""},
                       {"class", cls},
                       {"status", state},
                       {"speed", speedOf(roadLevel, state)},
                       {"polyline", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))}});
    }
    sqlite3_finalize(stmt);
  }
  return {{"status", 1}, {"time", fmt::format("{:02d}:{:02d}", minute / 60, minute % 60)}, {"roads", std::move(roads)}};
}

}  // namespace citysim::geo

namespace citysim::geo {

namespace {

Record emptyRoute(const RouteQuery& q, const char* list) {
  return {{"origin", pointRecord(q.origin)}, {"destination", pointRecord(q.destination)}, {list, Record::array()}};
}

}  // namespace

namespace {

template <typename Ask>
Record routeIn(const std::vector<std::unique_ptr<CityPackage>>& packages,
               const std::vector<std::unique_ptr<Routing>>& routing, const RouteQuery& q, const char* list, Ask ask) {
  // Both ends in one package; a route never joins two packages.
  for (std::size_t i = 0; i < packages.size(); ++i)
    if (packages[i]->covers(q.origin) && packages[i]->covers(q.destination))
      return {{"status", 1}, {"route", ask(*routing[i])}};
  return {{"status", 1}, {"route", emptyRoute(q, list)}};
}

}  // namespace

Record GeoService::walking(const RouteQuery& q) const {
  load();
  return routeIn(packages_, routing_, q, "paths", [&](const Routing& r) { return r.walking(q.origin, q.destination); });
}

Record GeoService::driving(const RouteQuery& q) const {
  load();
  return routeIn(packages_, routing_, q, "paths",
                 [&](const Routing& r) { return r.driving(q.origin, q.destination, q.strategy); });
}

Record GeoService::transit(const RouteQuery& q) const {
  load();
  int minute = q.minuteOfDay >= 0 ? q.minuteOfDay : minuteOfDay();
  return routeIn(packages_, routing_, q, "transits",
                 [&](const Routing& r) { return r.transit(q.origin, q.destination, q.strategy, minute); });
}

}  // namespace citysim::geo
