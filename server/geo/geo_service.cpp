#include "server/geo/geo_service.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/crypto/crypto.h"
#include "server/citydata/geo.h"
#include "server/citydata/search_text.h"
#include "server/geo/routing.h"
#include "server/traffic_sim.h"

namespace citysim::geo {

using platform::base::Record;
using platform::store::Statement;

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

// Appends text as a JSON string: quotes, backslashes and control characters
// escaped, broken UTF-8 replaced by U+FFFD, as the server's other replies have it.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;  // the start of the run of bytes that go out as they are
  auto flush = [&](std::size_t to) { out.append(text.data() + plain, to - plain); };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // A whole sequence: its length from the lead byte, continuation bytes after it, no
      // overlong form, no surrogate, nothing past U+10FFFF.
      const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      bool whole = n > 0 && i + n <= text.size();
      for (std::size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (whole && n >= 3) {
        const auto second = static_cast<unsigned char>(text[i + 1]);
        whole = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second > 0x9F) && !(c == 0xF0 && second < 0x90) &&
                !(c == 0xF4 && second > 0x8F);
      }
      if (whole) {
        i += n;
        continue;
      }
      flush(i);
      out += "\xEF\xBF\xBD";
    } else {
      flush(i);
      if (c == '"' || c == '\\')
        out += '\\', out += static_cast<char>(c);
      else
        out += fmt::format("\\u{:04x}", c);
    }
    plain = ++i;
  }
  flush(text.size());
  out += '"';
}

// A number as JSON writes it: the shortest text that reads back the same, with ".0" when whole.
void appendJsonNumber(std::string& out, double value) {
  const std::size_t start = out.size();
  out += fmt::format("{}", value);
  if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

// A place as a reply shows it, as JSON text, from a row of uid, name,
// address, tel, type, category, city, district, lon, lat starting at column
// `at`; the members in alphabetical order, as the service's records write them.
std::string placeJson(const Statement& row, int at, double distance) {
  auto text = [&row, at](int c) { return row.textView(at + c); };
  std::string out;
  out.reserve(320);
  auto member = [&](const char* name, std::string_view value) {
    out += out.empty() ? "{\"" : ",\"";
    out += name;
    out += "\":";
    appendJsonString(out, value);
  };
  member("address", text(2));
  member("category", text(5));
  member("city", text(6));
  out += ",\"distance\":";
  out += std::to_string(std::lround(distance));
  member("district", text(7));
  out += ",\"location\":{\"latitude\":";
  appendJsonNumber(out, std::round(row.real(at + 9) * 1e6) / 1e6);
  out += ",\"longitude\":";
  appendJsonNumber(out, std::round(row.real(at + 8) * 1e6) / 1e6);
  out += '}';
  member("name", text(1));
  member("tel", text(3));
  member("type", text(4));
  member("uid", text(0));
  out += '}';
  return out;
}

constexpr const char* kPlaceColumns =
    "p.uid, p.name, p.address, p.tel, p.type, p.category, p.city, p.district, p.lon, p.lat";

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

Record GeoService::pois(const PoiQuery& query) const { return Record::parse(poisJson(query)); }

std::string GeoService::poisJson(const PoiQuery& query) const {
  load();
  // Keywords are looked up in the folded form the packages index.
  auto kws = words(citydata::searchText(query.keywords));
  bool trigram =
      !kws.empty() && std::all_of(kws.begin(), kws.end(), [](const std::string& w) { return characters(w) >= 3; });
  std::string match;
  if (trigram) {
    // Three characters or more: the trigram index, each word a quoted phrase.
    for (const auto& w : kws) {
      std::string quoted = "\"";
      for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      match += (match.empty() ? "" : " AND ") + quoted + "\"";
    }
  }
  // One query per package reads every hit: what ranks it, and what a reply shows of it as long
  // as it may still rank on the page.
  std::string sql = fmt::format("SELECT p.search_name, {} FROM places p", kPlaceColumns);
  std::vector<std::string> where;
  if (query.centre) {
    sql += " JOIN places_rtree r ON r.id = p.id";
    where.push_back("r.min_lon >= ?1 AND r.max_lon <= ?2 AND r.min_lat >= ?3 AND r.max_lat <= ?4");
  }
  if (trigram) {
    sql += " JOIN places_fts ON places_fts.rowid = p.id";
    where.push_back("places_fts MATCH ?5");
  } else {
    // Shorter words cannot use trigrams: scan the folded texts.
    for (std::size_t i = 0; i < kws.size(); ++i)
      where.push_back(fmt::format("(instr(p.search_name, ?{0}) > 0 OR instr(p.search_text, ?{0}) > 0)", 6 + i));
  }
  for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  // Id order, which the index gives by itself (ordering by the places' id would sort its hits anew).
  sql += trigram ? " ORDER BY places_fts.rowid LIMIT 5000" : " ORDER BY p.id LIMIT 5000";

  // How a hit's name meets the words, best first: the very name, a name that
  // begins with them, one that holds them, or only its address does.
  enum Match { kWhole, kBegins, kHolds, kAddress, kMatches };
  struct Hit {
    std::string place;  // empty for a hit that ranks past the page
    double distance;
    Match match;
    int cityRank;
    long order;
  };
  std::vector<Hit> hits;
  long order = 0;
  const std::size_t first = static_cast<std::size_t>(query.page - 1) * static_cast<std::size_t>(query.pageSize);
  const std::size_t last = first + static_cast<std::size_t>(query.pageSize);
  std::array<std::size_t, 2 * kMatches> bucketSizes{};
  // One package's hits, read as its statement steps.
  auto searchIn = [&](Statement& stmt, int cityRank) {
    if (query.centre) {
      double dLat = query.radius / 111195.0,
             dLon = dLat / std::max(0.01, std::cos(query.centre->lat * 3.14159265358979 / 180));
      stmt.bindAll(query.centre->lon - dLon, query.centre->lon + dLon, query.centre->lat - dLat,
                   query.centre->lat + dLat);
    }
    if (trigram)
      stmt.bind(5, match);
    else
      for (std::size_t i = 0; i < kws.size(); ++i) stmt.bind(static_cast<int>(6 + i), kws[i]);
    while (stmt.step()) {
      LonLat at{stmt.real(9), stmt.real(10)};
      double distance = query.centre ? metres(*query.centre, at) : 0;
      if (query.centre && distance > query.radius) continue;
      std::string_view folded = stmt.textView(0);
      Match match = kAddress;
      if (std::all_of(kws.begin(), kws.end(),
                      [&](const std::string& w) { return folded.find(w) != std::string::npos; }))
        match = kws.size() == 1 && folded == kws[0]          ? kWhole
                : !kws.empty() && folded.starts_with(kws[0]) ? kBegins
                                                             : kHolds;
      // Without a centre a hit ranks by its bucket (city, then how its name matches) and within
      // it by arrival, so no higher than the hits of its bucket and those before it so far: one
      // already past the page is only counted.
      const int bucket = cityRank * kMatches + match;
      std::size_t ahead = 0;
      for (int b = 0; b <= bucket; ++b) ahead += bucketSizes[static_cast<std::size_t>(b)];
      ++bucketSizes[static_cast<std::size_t>(bucket)];
      std::string place;
      if (query.centre || ahead < last) place = placeJson(stmt, 1, distance);
      hits.push_back({std::move(place), distance, match, cityRank, order++});
    }
  };
  for (const auto& package : packages_) {
    auto reader = package->reader();
    Statement* stmt = reader.statement(sql);
    if (!stmt) {
      platform::base::logError("citysim: place search failed: {}", sqlite3_errmsg(reader.db()));
      continue;
    }
    try {
      searchIn(*stmt, sameCity(package->name(), query.city) ? 0 : 1);
    } catch (const platform::store::SqlError& e) {
      // The hits read so far stay, as when the package's rows end.
      platform::base::logError("citysim: place search failed: {}", e.what());
    }
    stmt->reset();
  }
  // The asked city first (it ranks, it does not filter); then nearest, or the
  // very name, then names that begin with the words, hold them, then addresses.
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    if (a.cityRank != b.cityRank) return a.cityRank < b.cityRank;
    if (query.centre) return a.distance < b.distance;
    if (a.match != b.match) return a.match < b.match;
    return a.order < b.order;
  });
  std::string out = fmt::format("{{\"count\":{},\"pois\":[", hits.size());
  for (std::size_t i = first; i < hits.size() && i < last; ++i)
    if (!hits[i].place.empty()) out += (i > first ? "," : "") + hits[i].place;
  out += "],\"status\":1}";
  return out;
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
    // The nearest place within 100 m names the building; on the street, its house number (or the
    // number its address gives before "号") is the street number.
    auto reader = package->reader();
    Statement* stmt = reader.statement(
        "SELECT p.name, p.address, p.housenumber, p.lon, p.lat FROM places p JOIN places_rtree r ON r.id = p.id "
        "WHERE r.min_lon >= ?1 AND r.max_lon <= ?2 AND r.min_lat >= ?3 AND r.max_lat <= ?4");
    if (stmt) {
      double dLat = 100 / 111195.0, dLon = dLat / std::cos(at.lat * 3.14159265358979 / 180);
      stmt->reset().bindAll(at.lon - dLon, at.lon + dLon, at.lat - dLat, at.lat + dLat);
      double best = 100;
      while (stmt->step()) {
        double d = metres(at, {stmt->real(3), stmt->real(4)});
        if (d > best) continue;
        best = d;
        building = stmt->text(0);
        std::string address = stmt->text(1), house = stmt->text(2);
        auto s = street.empty() ? std::string::npos : address.find(street);
        auto hao = address.rfind("号");
        if (s == std::string::npos)
          number = "";
        else if (!house.empty())
          number = citydata::houseNumber(street, house);
        else if (hao != std::string::npos && hao > s + street.size())
          number = address.substr(s + street.size(), hao + 3 - s - street.size());
        else
          number = "";
      }
      stmt->reset();
    }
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
  std::string formatted =
      citydata::joinAddress({province, city, district, township, street, street.empty() ? "" : number});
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
    auto reader = package->reader();
    Statement* stmt = reader.statement(
        "SELECT f.id, f.name, f.class, f.geometry FROM features f JOIN features_rtree r ON r.id = f.id "
        "WHERE f.kind = 'road' AND r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4 "
        "ORDER BY f.id LIMIT 2000");
    if (!stmt) continue;
    stmt->reset().bindAll(min.lon, max.lon, min.lat, max.lat);
    while (stmt->step()) {
      const std::int64_t id = stmt->integer(0);
      if (std::binary_search(simulated.begin(), simulated.end(), id)) continue;
      std::string cls = stmt->text(2);
      int roadLevel = levelOf(cls);
      if (roadLevel > level) continue;
      int state = traffic::Simulation::baseLevel(cls, static_cast<std::uint64_t>(id) << 20, seed_, now);
      roads.push_back({{"name", stmt->text(1)},
                       {"class", cls},
                       {"status", state},
                       {"speed", speedOf(roadLevel, state)},
                       {"polyline", stmt->text(3)}});
    }
    stmt->reset();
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
  // Both ends in one package, the asked city's when several hold them; a route never joins two packages.
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < packages.size(); ++i)
    if (packages[i]->covers(q.origin) && packages[i]->covers(q.destination) &&
        (!chosen || (sameCity(packages[i]->name(), q.city) && !sameCity(packages[*chosen]->name(), q.city))))
      chosen = i;
  if (!chosen) return {{"status", 1}, {"route", emptyRoute(q, list)}};
  return {{"status", 1}, {"route", ask(*routing[*chosen])}};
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
