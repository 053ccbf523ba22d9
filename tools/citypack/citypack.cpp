#include "tools/citypack/citypack.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/manager_util.hpp>
#include <osmium/visitor.hpp>
#include <queue>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/store/statement.h"
#include "server/citydata/geo.h"
#include "server/citydata/search_text.h"

namespace citypack {

namespace {

using citydata::appendPoint;
using citydata::metres;

constexpr const char* kSchema = R"sql(
CREATE TABLE metadata(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE features(id INTEGER PRIMARY KEY, osm_type TEXT NOT NULL, osm_id INTEGER NOT NULL, kind TEXT NOT NULL,
  class TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', shape INTEGER NOT NULL, layer INTEGER NOT NULL DEFAULT 0,
  oneway INTEGER NOT NULL DEFAULT 0, geometry TEXT NOT NULL);
CREATE VIRTUAL TABLE features_rtree USING rtree(id, min_lon, max_lon, min_lat, max_lat);
CREATE TABLE places(id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, address TEXT NOT NULL DEFAULT '',
  tel TEXT NOT NULL DEFAULT '', category TEXT NOT NULL, type TEXT NOT NULL DEFAULT '', city TEXT NOT NULL,
  district TEXT NOT NULL DEFAULT '', lon REAL NOT NULL, lat REAL NOT NULL, housenumber TEXT NOT NULL DEFAULT '',
  search_name TEXT NOT NULL DEFAULT '', search_text TEXT NOT NULL DEFAULT '');
CREATE VIRTUAL TABLE places_fts USING fts5(search_name, search_text, content='places', content_rowid='id',
  tokenize='trigram');
CREATE VIRTUAL TABLE places_rtree USING rtree(id, min_lon, max_lon, min_lat, max_lat);
CREATE TABLE nodes(id INTEGER PRIMARY KEY, lon REAL NOT NULL, lat REAL NOT NULL);
CREATE VIRTUAL TABLE nodes_rtree USING rtree(id, min_lon, max_lon, min_lat, max_lat);
CREATE TABLE edges(id INTEGER PRIMARY KEY, source INTEGER NOT NULL, target INTEGER NOT NULL, name TEXT NOT NULL DEFAULT '',
  class TEXT NOT NULL, length REAL NOT NULL, speed REAL NOT NULL, car_forward INTEGER NOT NULL,
  car_backward INTEGER NOT NULL, foot INTEGER NOT NULL, toll INTEGER NOT NULL, surface INTEGER NOT NULL DEFAULT 1);
CREATE TABLE stops(id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, lon REAL NOT NULL,
  lat REAL NOT NULL, node INTEGER);
CREATE VIRTUAL TABLE stops_rtree USING rtree(id, min_lon, max_lon, min_lat, max_lat);
CREATE TABLE lines(id INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, ref TEXT NOT NULL,
  origin TEXT NOT NULL, terminal TEXT NOT NULL, headway INTEGER NOT NULL, first_bus TEXT NOT NULL,
  last_bus TEXT NOT NULL, length REAL NOT NULL, polyline TEXT NOT NULL);
CREATE TABLE line_stops(line INTEGER NOT NULL, seq INTEGER NOT NULL, stop INTEGER NOT NULL, distance REAL NOT NULL,
  PRIMARY KEY(line, seq));
CREATE TABLE areas(id INTEGER PRIMARY KEY, osm_id INTEGER NOT NULL, level INTEGER NOT NULL, name TEXT NOT NULL,
  geometry TEXT NOT NULL);
CREATE VIRTUAL TABLE areas_rtree USING rtree(id, min_lon, max_lon, min_lat, max_lat);
)sql";

struct Point {
  double lon, lat;
};
using Ring = std::vector<Point>;

struct Box {
  double minLon = std::numeric_limits<double>::max(), minLat = std::numeric_limits<double>::max();
  double maxLon = std::numeric_limits<double>::lowest(), maxLat = std::numeric_limits<double>::lowest();
  void add(Point p) {
    minLon = std::min(minLon, p.lon), maxLon = std::max(maxLon, p.lon);
    minLat = std::min(minLat, p.lat), maxLat = std::max(maxLat, p.lat);
  }
  bool empty() const { return minLon > maxLon; }
};

std::string text(const Ring& points) {
  std::string out;
  for (auto p : points) appendPoint(out, p.lon, p.lat);
  return out;
}

// One polygon: an outer ring and its holes.
struct Polygon {
  Ring outer;
  std::vector<Ring> inner;
  std::string geometry() const {
    std::string out = text(outer);
    for (const auto& r : inner) out += "|" + text(r);
    return out;
  }
};

struct Feature {
  char osmType;
  std::int64_t osmId;
  std::string kind, cls, name;
  int shape, layer = 0, oneway = 0;
  std::string geometry;
  Box box;
};

struct PlaceRow {
  std::string uid, name, address, tel, category, type, housenumber;
  Point at;
};

struct AreaRow {
  std::int64_t osmId;
  int level;
  std::string name;
  Polygon polygon;
  Box box;
};

struct Edge {
  int source, target;
  std::string name, cls;
  double length, speed;
  bool carForward, carBackward, foot, toll, surface;
};

// A stop as a route relation names it: by its stop position (a node on the
// road) or by its platform (a node or a way beside the road).
struct StopMember {
  char type;  // 'n' or 'w'
  std::int64_t id;
  bool platform;
  bool untyped = false;  // a node with an empty role tagged as neither: a position when it lies on a road
  std::string key() const { return fmt::format("{}{}", type, id); }
};

// A stop of the package: where it is, what it is called, and the node on the
// road it stands at when the relation gave its stop position.
struct StopPlace {
  std::string name;
  Point at;
  std::int64_t node;  // kMissing for a platform
};

struct LineRow {
  std::int64_t osmId;
  std::string name, ref, origin, terminal, firstBus, lastBus;
  int headway;
  std::vector<StopMember> members;  // in the relation's order
  std::vector<std::string> stops;   // the line's calls, in order (keys of Collector::stopPlaces_)
};

constexpr std::int64_t kMissing = std::numeric_limits<std::int64_t>::min();

const char* tagOf(const osmium::TagList& tags, const char* key) { return tags.get_value_by_key(key, ""); }

bool isYes(std::string_view v) { return v == "yes" || v == "true" || v == "1"; }

// Routable road classes: the car speed by class (0: no cars) and whether people walk there.
struct RoadClass {
  const char* highway;
  double speed;
  bool foot;
};
constexpr RoadClass kRoadClasses[] = {
    {"motorway", 100, false},    {"motorway_link", 60, false}, {"trunk", 70, true},
    {"trunk_link", 50, true},    {"primary", 50, true},        {"primary_link", 40, true},
    {"secondary", 40, true},     {"secondary_link", 30, true}, {"tertiary", 30, true},
    {"tertiary_link", 30, true}, {"unclassified", 30, true},   {"residential", 25, true},
    {"living_street", 10, true}, {"service", 15, true},        {"road", 25, true},
    {"pedestrian", 0, true},     {"footway", 0, true},         {"path", 0, true},
    {"steps", 0, true},          {"cycleway", 0, false},       {"track", 0, true},
};

const RoadClass* roadClass(std::string_view highway) {
  for (const auto& c : kRoadClasses)
    if (highway == c.highway) return &c;
  return nullptr;
}

// A display type for a place's category.
struct Category {
  const char* key;
  const char* value;
  const char* category;
  const char* type;
};
constexpr Category kCategories[] = {
    {"amenity", "hospital", "hospital", "医院"},
    {"amenity", "clinic", "hospital", "诊所"},
    {"amenity", "school", "school", "学校"},
    {"amenity", "university", "school", "大学"},
    {"amenity", "college", "school", "学院"},
    {"tourism", "hotel", "hotel", "酒店"},
    {"tourism", "guest_house", "hotel", "宾馆"},
    {"amenity", "bank", "bank", "银行"},
    {"amenity", "atm", "bank", "自动取款机"},
    {"amenity", "fuel", "fuel", "加油站"},
    {"amenity", "parking", "parking", "停车场"},
    {"amenity", "bicycle_rental", "bicycle_rental", "公共自行车"},
    {"shop", "car_repair", "car_repair", "汽车维修"},
    {"amenity", "driving_school", "driving_school", "驾校"},
    {"shop", "car", "car_dealer", "汽车4S店"},
    {"office", "card_service", "card_service", "一卡通服务"},
    {"man_made", "monitoring_station", "monitoring", "监测点"},
    {"office", "transport", "bus_company", "公交公司"},
    {"amenity", "restaurant", "restaurant", "餐馆"},
    {"amenity", "fast_food", "restaurant", "快餐"},
    {"shop", "convenience", "shop", "便利店"},
    {"shop", "supermarket", "supermarket", "超市"},
    {"amenity", "pharmacy", "pharmacy", "药店"},
    {"amenity", "post_office", "post_office", "邮局"},
    {"amenity", "police", "police", "派出所"},
    {"railway", "station", "station", "火车站"},
    {"public_transport", "station", "station", "车站"},
    {"amenity", "bus_station", "bus_station", "汽车站"},
    {"amenity", "townhall", "townhall", "政府机构"},
    {"aeroway", "aerodrome", "airport", "机场"},
    {"leisure", "park", "park", "公园"},
};

// The place category of tagged object, or nothing when it is not a place.
std::optional<std::pair<std::string, std::string>> categoryOf(const osmium::TagList& tags) {
  if (!*tagOf(tags, "name")) return std::nullopt;
  for (const auto& c : kCategories)
    if (std::string_view(tagOf(tags, c.key)) == c.value) return std::pair<std::string, std::string>{c.category, c.type};
  for (const char* key : {"amenity", "shop", "tourism", "office", "healthcare"})
    if (const char* v = tagOf(tags, key); *v) return std::pair<std::string, std::string>{v, v};
  return std::nullopt;
}

std::string addressOf(const osmium::TagList& tags) {
  if (const char* full = tagOf(tags, "addr:full"); *full) return full;
  std::string out = citydata::joinAddress({tagOf(tags, "addr:province"), tagOf(tags, "addr:city"),
                                           tagOf(tags, "addr:district"), tagOf(tags, "addr:street")});
  return citydata::joinAddress({out, citydata::houseNumber(out, tagOf(tags, "addr:housenumber"))});
}

int parseInt(std::string_view text, int fallback) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : fallback;
}

// Whether a way runs on the ground's surface, where a point on the map can
// be reached from: not in a tunnel, under a roof or below ground. A way on
// several levels ("-1;0") reaches the ground when one of them does.
bool onSurface(const osmium::TagList& tags) {
  std::string_view tunnel = tagOf(tags, "tunnel");
  if ((!tunnel.empty() && tunnel != "no") || isYes(tagOf(tags, "covered")) ||
      std::string_view(tagOf(tags, "location")) == "underground" || parseInt(tagOf(tags, "layer"), 0) < 0)
    return false;
  std::string_view levels = tagOf(tags, "level");
  if (levels.empty()) return true;
  while (!levels.empty()) {
    std::string_view level = levels.substr(0, levels.find(';'));
    double value = 0;
    auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), value);
    if (ec != std::errc() || value >= 0) return true;
    levels.remove_prefix(std::min(levels.size(), level.size() + 1));
  }
  return false;
}

// "10" (minutes), "00:10" or "00:10:00"; 600 seconds without a usable value.
int headwayOf(std::string_view interval) {
  if (interval.empty()) return 600;
  if (interval.find(':') == std::string_view::npos) {
    int minutes = parseInt(interval, 0);
    return minutes > 0 && minutes < 600 ? minutes * 60 : 600;
  }
  int h = parseInt(interval.substr(0, interval.find(':')), -1);
  std::string_view rest = interval.substr(interval.find(':') + 1);
  int m = parseInt(rest.substr(0, rest.find(':')), -1);
  int seconds = h * 3600 + m * 60;
  return h >= 0 && m >= 0 && seconds > 0 && seconds < 36000 ? seconds : 600;
}

bool validTime(std::string_view t) {
  return t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
         std::isdigit(static_cast<unsigned char>(t[1])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
         std::isdigit(static_cast<unsigned char>(t[4]));
}

bool contains(const Ring& ring, Point p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    if ((ring[i].lat > p.lat) != (ring[j].lat > p.lat) &&
        p.lon < (ring[j].lon - ring[i].lon) * (p.lat - ring[i].lat) / (ring[j].lat - ring[i].lat) + ring[i].lon)
      inside = !inside;
  }
  return inside;
}

bool contains(const Polygon& polygon, Point p) {
  if (!contains(polygon.outer, p)) return false;
  return std::none_of(polygon.inner.begin(), polygon.inner.end(), [&](const Ring& r) { return contains(r, p); });
}

Point mean(std::span<const Point> points) {
  double lon = 0, lat = 0;
  for (auto p : points) lon += p.lon, lat += p.lat;
  return {lon / static_cast<double>(points.size()), lat / static_cast<double>(points.size())};
}

Point centroid(const Ring& ring) {
  // The closing point repeats the first.
  return mean(std::span(ring).first(ring.size() > 1 ? ring.size() - 1 : ring.size()));
}

using LocationIndex = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;

class Collector : public osmium::handler::Handler {
 public:
  explicit Collector(std::string city) : city_(std::move(city)) {}

  void node(const osmium::Node& node) {
    if (node.tags().empty() || !node.location().valid()) return;
    Point at{node.location().lon(), node.location().lat()};
    if (const char* name = tagOf(node.tags(), "name"); *name) names_[node.id()] = name;
    addStation(node.tags(), at);
    std::string_view transport = tagOf(node.tags(), "public_transport");
    if (transport == "stop_position") {
      stopKinds_[node.id()] = StopKind::Stop;
      return;  // stops come from the bus lines
    }
    if (transport == "platform" || std::string_view(tagOf(node.tags(), "highway")) == "bus_stop") {
      stopKinds_[node.id()] = StopKind::Platform;
      return;
    }
    if (auto category = categoryOf(node.tags())) addPlace('n', node.id(), node.tags(), *category, at);
  }

  void way(const osmium::Way& way) {
    const auto& tags = way.tags();
    Ring line;
    Box box;
    for (const auto& ref : way.nodes()) {
      if (!ref.location().valid()) continue;  // beyond the export's edge: the way keeps its other nodes
      Point p{ref.location().lon(), ref.location().lat()};
      line.push_back(p);
      box.add(p);
    }
    std::string_view highway = tagOf(tags, "highway");
    if (!line.empty() && (std::string_view(tagOf(tags, "public_transport")) == "platform" || highway == "platform"))
      platformWays_[way.id()] = {tagOf(tags, "name"), way.is_closed() ? centroid(line) : mean(line), kMissing};
    if (line.size() < 2) return;
    int layer = parseInt(tagOf(tags, "layer"), 0);
    if (const RoadClass* rc = roadClass(highway)) {
      addRoad(way, *rc);
      features_.push_back({'w', way.id(), "road", std::string(highway), tagOf(tags, "name"), 2, layer,
                           onewayOf(tags, highway) != 0 ? 1 : 0, text(line), box});
    } else if (const char* rail = tagOf(tags, "railway"); *rail && !way.is_closed()) {
      features_.push_back({'w', way.id(), "rail", rail, tagOf(tags, "name"), 2, layer, 0, text(line), box});
    } else if (const char* water = tagOf(tags, "waterway"); *water && !way.is_closed()) {
      features_.push_back({'w', way.id(), "waterway", water, tagOf(tags, "name"), 2, layer, 0, text(line), box});
    }
  }

  void area(const osmium::Area& area) {
    const auto& tags = area.tags();
    std::vector<Polygon> polygons;
    Box box;
    for (const auto& outer : area.outer_rings()) {
      Polygon polygon;
      for (const auto& nr : outer)
        polygon.outer.push_back({nr.location().lon(), nr.location().lat()}), box.add(polygon.outer.back());
      for (const auto& inner : area.inner_rings(outer)) {
        Ring ring;
        for (const auto& nr : inner) ring.push_back({nr.location().lon(), nr.location().lat()});
        polygon.inner.push_back(std::move(ring));
      }
      polygons.push_back(std::move(polygon));
    }
    if (polygons.empty()) return;
    char type = area.from_way() ? 'w' : 'r';
    std::int64_t id = area.orig_id();
    std::string name = tagOf(tags, "name");

    if (std::string_view(tagOf(tags, "boundary")) == "administrative") {
      int level = parseInt(tagOf(tags, "admin_level"), 0);
      if (level > 0 && !name.empty())
        for (auto& p : polygons) {
          Box b;
          for (auto pt : p.outer) b.add(pt);
          areas_.push_back({id, level, name, std::move(p), b});
        }
      return;
    }
    std::string kind, cls;
    if (const char* v = tagOf(tags, "natural"); std::string_view(v) == "water" || std::string_view(v) == "wetland") {
      kind = "water", cls = *tagOf(tags, "water") ? tagOf(tags, "water") : v;
    } else if (std::string_view(tagOf(tags, "waterway")) == "riverbank") {
      kind = "water", cls = "river";
    } else if (const char* l = tagOf(tags, "leisure");
               std::string_view(l) == "park" || std::string_view(l) == "garden") {
      kind = "park", cls = l;
    } else if (const char* b = tagOf(tags, "building"); *b && std::string_view(b) != "no") {
      kind = "building", cls = b;
    } else if (const char* a = tagOf(tags, "aeroway"); *a) {
      kind = "aeroway", cls = a;
    } else if (const char* u = tagOf(tags, "landuse"); *u) {
      std::string_view v = u;
      kind = (v == "grass" || v == "forest" || v == "meadow" || v == "recreation_ground") ? "green" : "landuse";
      cls = u;
    } else if (const char* n = tagOf(tags, "natural");
               std::string_view(n) == "wood" || std::string_view(n) == "scrub") {
      kind = "green", cls = n;
    }
    if (!kind.empty())
      for (const auto& p : polygons) {
        Box b;
        for (auto pt : p.outer) b.add(pt);
        features_.push_back({type, id, kind, cls, name, 3, parseInt(tagOf(tags, "layer"), 0), 0, p.geometry(), b});
      }
    if (auto category = categoryOf(tags); category && kind != "water")
      addPlace(type, id, tags, *category, centroid(polygons.front().outer));
    addStation(tags, centroid(polygons.front().outer));
  }

  void relation(const osmium::Relation& relation) {
    const auto& tags = relation.tags();
    std::string_view route = tagOf(tags, "route");
    if (std::string_view(tagOf(tags, "type")) != "route" || (route != "bus" && route != "trolleybus")) return;
    LineRow line;
    line.osmId = relation.id();
    for (const auto& m : relation.members()) {
      // Roles are stop, platform, their _entry_only and _exit_only forms, or
      // empty, as many exports leave them. Every node with one of them is a
      // stop, whatever its tags: exports list termini as bus stations and
      // leave stop positions untagged. With an empty role a node tagged as a
      // stop position or a platform (a bus_stop counts as one), or a way
      // tagged as a platform, is that.
      std::string_view role = m.role();
      if (m.type() == osmium::item_type::node) {
        auto tagged = stopKinds_.find(m.ref());
        if (role.starts_with("stop") ||
            (role.empty() && tagged != stopKinds_.end() && tagged->second == StopKind::Stop))
          line.members.push_back({'n', m.ref(), false});
        else if (role.starts_with("platform") || (role.empty() && tagged != stopKinds_.end()))
          line.members.push_back({'n', m.ref(), true});
        else if (role.empty())
          line.members.push_back({'n', m.ref(), true, true});
      } else if (m.type() == osmium::item_type::way && platformWays_.count(m.ref()) &&
                 (role.starts_with("platform") || role.empty())) {
        line.members.push_back({'w', m.ref(), true});
      }
    }
    if (line.members.size() < 2) return;
    line.name = tagOf(tags, "name");
    line.ref = tagOf(tags, "ref");
    if (line.ref.empty()) line.ref = line.name.substr(0, line.name.find('('));
    if (line.name.empty()) line.name = line.ref;
    line.headway = headwayOf(tagOf(tags, "interval"));
    std::string_view hours = tagOf(tags, "opening_hours");
    line.firstBus = "06:00", line.lastBus = "22:00";
    if (hours.size() == 11 && hours[5] == '-' && validTime(hours.substr(0, 5)) && validTime(hours.substr(6)))
      line.firstBus = hours.substr(0, 5), line.lastBus = hours.substr(6);
    else if (hours == "24/7")
      line.firstBus = "00:00", line.lastBus = "24:00";  // all night
    // "12路(火车站--大学城)" names its ends; otherwise from/to, or the first and last stops later.
    auto open = line.name.find('('), dash = line.name.find("--");
    if (open != std::string::npos && dash != std::string::npos && dash > open) {
      line.origin = line.name.substr(open + 1, dash - open - 1);
      line.terminal = line.name.substr(dash + 2, line.name.rfind(')') - dash - 2);
    } else {
      line.origin = tagOf(tags, "from"), line.terminal = tagOf(tags, "to");
    }
    lines_.push_back(std::move(line));
  }

  struct RoadWay {
    std::vector<std::int64_t> nodes;
    std::vector<Point> points;
    std::string name, cls;
    double speed;
    int oneway;  // 1 along, -1 against, 0 both
    bool car, foot, toll, surface;
  };

  const std::string city_;
  std::vector<Feature> features_;
  std::vector<PlaceRow> places_;
  std::vector<AreaRow> areas_;
  std::vector<RoadWay> roads_;
  std::vector<LineRow> lines_;
  std::unordered_map<std::int64_t, std::string> names_;
  // Ways tagged as platforms, each at the middle of its nodes.
  std::unordered_map<std::int64_t, StopPlace> platformWays_;
  // Every stop a line keeps, by key: a position's or an unpaired platform's.
  std::unordered_map<std::string, StopPlace> stopPlaces_;
  std::set<std::string> uids_;
  // Nodes tagged as a stop position or as a platform (a bus_stop counts as one).
  enum class StopKind { Stop, Platform };
  std::unordered_map<std::int64_t, StopKind> stopKinds_;
  // Named bus and public transport stations (nodes, and areas at their middle): what a
  // nameless stop beside one is called.
  std::vector<std::pair<std::string, Point>> stations_;

 private:
  void addStation(const osmium::TagList& tags, Point at) {
    const char* name = tagOf(tags, "name");
    if (*name && (std::string_view(tagOf(tags, "amenity")) == "bus_station" ||
                  std::string_view(tagOf(tags, "public_transport")) == "station"))
      stations_.push_back({name, at});
  }

  static int onewayOf(const osmium::TagList& tags, std::string_view highway) {
    std::string_view v = tagOf(tags, "oneway");
    if (isYes(v)) return 1;
    if (v == "-1" || v == "reverse") return -1;
    if (v == "no") return 0;
    if (highway == "motorway" || std::string_view(tagOf(tags, "junction")) == "roundabout") return 1;
    return 0;
  }

  void addRoad(const osmium::Way& way, const RoadClass& rc) {
    const auto& tags = way.tags();
    std::string_view access = tagOf(tags, "access"), foot = tagOf(tags, "foot"), motor = tagOf(tags, "motor_vehicle");
    RoadWay road;
    road.name = tagOf(tags, "name");
    road.cls = rc.highway;
    road.speed = rc.speed;
    if (int maxspeed = parseInt(tagOf(tags, "maxspeed"), 0); maxspeed > 0 && maxspeed <= 150 && rc.speed > 0)
      road.speed = maxspeed;
    // The specific tag wins over the general one: foot=yes on a private road is walkable.
    auto allowed = [](std::string_view specific, std::string_view general, bool byClass) {
      if (isYes(specific) || specific == "designated" || specific == "permissive" || specific == "destination")
        return true;
      if (specific == "no" || specific == "private") return false;
      return byClass && general != "no" && general != "private";
    };
    road.car = rc.speed > 0 && allowed(motor, access, true);
    road.foot = allowed(foot, access, rc.foot);
    road.toll = isYes(tagOf(tags, "toll"));
    road.surface = onSurface(tags);
    road.oneway = onewayOf(tags, rc.highway);
    for (const auto& ref : way.nodes()) {
      // A node missing from the export breaks the way there.
      road.nodes.push_back(ref.location().valid() ? ref.ref() : kMissing);
      road.points.push_back(ref.location().valid() ? Point{ref.location().lon(), ref.location().lat()} : Point{0, 0});
    }
    if (road.car || road.foot) roads_.push_back(std::move(road));
  }

  void addPlace(char type, std::int64_t id, const osmium::TagList& tags,
                const std::pair<std::string, std::string>& category, Point at) {
    std::string uid = tagOf(tags, "hesha:uid");
    if (uid.empty() || uids_.count(uid)) uid = fmt::format("{}{}", type, id);
    if (!uids_.insert(uid).second) return;
    std::string tel = tagOf(tags, "phone");
    if (tel.empty()) tel = tagOf(tags, "contact:phone");
    std::replace(tel.begin(), tel.end(), ';', '/');
    places_.push_back({uid, tagOf(tags, "name"), addressOf(tags), tel, category.first, category.second,
                       tagOf(tags, "addr:housenumber"), at});
  }
};

using platform::store::Statement;

// The package file, made for writing; closed when it goes.
std::unique_ptr<sqlite3, int (*)(sqlite3*)> create(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open still hands back a connection, to be closed like any other.
    std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw BuildError(fmt::format("cannot create {}: {}", path.string(), reason));
  }
  return {db, sqlite3_close_v2};
}

// The road graph: vertices are the nodes of routable ways.
struct Graph {
  std::vector<Point> vertices;
  std::vector<Edge> edges;
  std::unordered_map<std::int64_t, int> vertexOf;
  // adjacency for the builder's own paths between stops: (edge, forward)
  std::vector<std::vector<std::pair<int, bool>>> out;

  void build(const std::vector<Collector::RoadWay>& roads) {
    for (const auto& road : roads) {
      int previous = -1;
      for (std::size_t i = 0; i < road.nodes.size(); ++i) {
        if (road.nodes[i] == kMissing) {
          previous = -1;
          continue;
        }
        auto [it, added] = vertexOf.emplace(road.nodes[i], static_cast<int>(vertices.size()));
        if (added) vertices.push_back(road.points[i]);
        int v = it->second;
        if (previous >= 0 && previous != v) {
          Point a = vertices[previous], b = vertices[v];
          edges.push_back({previous, v, road.name, road.cls, metres(a.lon, a.lat, b.lon, b.lat), road.speed,
                           road.car && road.oneway >= 0, road.car && road.oneway <= 0, road.foot, road.toll,
                           road.surface});
        }
        previous = v;
      }
    }
    out.assign(vertices.size(), {});
    for (std::size_t e = 0; e < edges.size(); ++e) {
      out[edges[e].source].push_back({static_cast<int>(e), true});
      out[edges[e].target].push_back({static_cast<int>(e), false});
    }
  }

  // The nearest vertex (walkable when asked) within maxMetres, or -1.
  int nearest(Point p, double maxMetres, bool walkable) const {
    int best = -1;
    double bestDistance = maxMetres;
    for (std::size_t v = 0; v < vertices.size(); ++v) {
      if (walkable && std::none_of(out[v].begin(), out[v].end(), [&](auto e) { return edges[e.first].foot; })) continue;
      double d = metres(p.lon, p.lat, vertices[v].lon, vertices[v].lat);
      if (d < bestDistance) bestDistance = d, best = static_cast<int>(v);
    }
    return best;
  }

  // The shortest way a bus drives from a to b (vertices); empty when none.
  std::vector<int> busPath(int a, int b, bool keepDirection) const {
    std::vector<double> dist(vertices.size(), std::numeric_limits<double>::infinity());
    std::vector<int> via(vertices.size(), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    dist[a] = 0;
    queue.push({0, a});
    while (!queue.empty()) {
      auto [d, v] = queue.top();
      queue.pop();
      if (v == b) break;
      if (d > dist[v]) continue;
      for (auto [e, forward] : out[v]) {
        const Edge& edge = edges[e];
        if (!(edge.carForward || edge.carBackward)) continue;
        if (keepDirection && !(forward ? edge.carForward : edge.carBackward)) continue;
        int w = forward ? edge.target : edge.source;
        if (d + edge.length < dist[w]) dist[w] = d + edge.length, via[w] = v, queue.push({dist[w], w});
      }
    }
    if (a != b && via[b] < 0) return {};
    std::vector<int> path{b};
    while (path.back() != a) path.push_back(via[path.back()]);
    std::reverse(path.begin(), path.end());
    return path;
  }
};

// A platform and its stop position beside it are one stop: paired where a
// relation lists them one after the other, or, where no relation does, by
// the same name close by. A line then keeps its calls in its relation's
// order, whichever form each member takes: a member naming the stop just
// called (its platform after its position) is that call, and a stop named
// again by a member of another form is one listed twice, not called twice.
// The same member named again is a second call (a line out and back), and
// so is a loop ending where it began.
constexpr double kPlatformReach = 60;  // metres from a platform to its stop position

// A stop always has a name a rider can read. One with no name of its own nor
// of its platform takes the first of: the nearest named stop or platform of a
// line calling there (both directions: the lines of its ref) or named station
// within kNamedNearby; at a line's first or last call, the line's from or to
// when no other call of it bears that name; the nearest named street within
// kStreetReach; else the line's ref and the call's number ("7路第3站").
constexpr double kNamedNearby = 100;  // metres: a terminus's bus station often stands apart from the bus
constexpr double kStreetReach = 150;

// Metres from a point to a stretch between two others, in a plane local to the point.
double metresToStretch(Point p, Point a, Point b) {
  const double east = metres(p.lon, p.lat, p.lon + 0.001, p.lat) / 0.001,
               north = metres(p.lon, p.lat, p.lon, p.lat + 0.001) / 0.001;
  const double ax = (a.lon - p.lon) * east, ay = (a.lat - p.lat) * north;
  const double bx = (b.lon - p.lon) * east, by = (b.lat - p.lat) * north;
  const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
  const double t = length > 0 ? std::clamp(-(ax * dx + ay * dy) / length, 0.0, 1.0) : 0;
  return std::hypot(ax + t * dx, ay + t * dy);
}

void nameStops(Collector& c, const std::map<std::string, StopPlace>& members) {
  std::map<std::string, std::vector<const StopPlace*>> namedOf;  // by ref: the named members of its lines
  std::map<std::string, std::set<std::string>> refsAt;           // by stop: the refs of the lines calling there
  for (const auto& line : c.lines_) {
    for (const auto& m : line.members)
      if (auto it = members.find(m.key()); it != members.end() && !it->second.name.empty())
        namedOf[line.ref].push_back(&it->second);
    for (const auto& key : line.stops) refsAt[key].insert(line.ref);
  }
  auto nameless = [&](const std::string& key) { return c.stopPlaces_.at(key).name.empty(); };

  for (auto& entry : c.stopPlaces_) {
    const std::string& key = entry.first;
    StopPlace& place = entry.second;
    if (!place.name.empty()) continue;
    double best = kNamedNearby;
    auto consider = [&](const std::string& name, Point at) {
      if (double d = metres(place.at.lon, place.at.lat, at.lon, at.lat); d < best) best = d, place.name = name;
    };
    for (const auto& ref : refsAt[key])
      for (const StopPlace* named : namedOf[ref]) consider(named->name, named->at);
    for (const auto& [name, at] : c.stations_) consider(name, at);
  }

  for (const auto& line : c.lines_) {
    if (line.stops.empty()) continue;
    for (const auto& [key, end] :
         {std::pair{&line.stops.front(), &line.origin}, {&line.stops.back(), &line.terminal}}) {
      if (end->empty() || !nameless(*key)) continue;
      const std::string& name = *end;
      if (std::none_of(line.stops.begin(), line.stops.end(),
                       [&](const std::string& k) { return c.stopPlaces_.at(k).name == name; }))
        c.stopPlaces_.at(*key).name = name;
    }
  }

  std::vector<std::pair<const Collector::RoadWay*, Box>> streets;
  for (const auto& road : c.roads_) {
    if (road.name.empty()) continue;
    Box box;
    for (std::size_t i = 0; i < road.points.size(); ++i)
      if (road.nodes[i] != kMissing) box.add(road.points[i]);
    streets.push_back({&road, box});
  }
  for (auto& [key, place] : c.stopPlaces_) {
    if (!place.name.empty()) continue;
    // Degrees beyond which a street's box lies out of reach.
    const double north = kStreetReach / 110000,
                 east = north / std::max(0.01, std::cos(place.at.lat * std::numbers::pi / 180));
    double best = kStreetReach;
    for (const auto& [road, box] : streets) {
      if (place.at.lon < box.minLon - east || place.at.lon > box.maxLon + east || place.at.lat < box.minLat - north ||
          place.at.lat > box.maxLat + north)
        continue;
      for (std::size_t i = 1; i < road->points.size(); ++i)
        if (road->nodes[i - 1] != kMissing && road->nodes[i] != kMissing)
          if (double d = metresToStretch(place.at, road->points[i - 1], road->points[i]); d < best)
            best = d, place.name = road->name;
    }
  }
  for (const auto& line : c.lines_) {
    const std::string ref = line.ref.ends_with("路") || line.ref.empty() ? line.ref : line.ref + "路";
    for (std::size_t k = 0; k < line.stops.size(); ++k)
      if (nameless(line.stops[k])) c.stopPlaces_.at(line.stops[k]).name = fmt::format("{}第{}站", ref, k + 1);
  }
}

template <typename PlaceOf>
void resolveStops(Collector& c, PlaceOf placeOf) {
  // A node tagged as neither is a stop position when it lies on a road, else a platform.
  std::unordered_set<std::int64_t> untyped;
  for (const auto& line : c.lines_)
    for (const auto& m : line.members)
      if (m.untyped) untyped.insert(m.id);
  if (!untyped.empty()) {
    std::unordered_set<std::int64_t> onRoad;
    for (const auto& road : c.roads_)
      for (std::int64_t n : road.nodes)
        if (untyped.count(n)) onRoad.insert(n);
    for (auto& line : c.lines_)
      for (auto& m : line.members)
        if (m.untyped) m.platform = !onRoad.count(m.id);
  }

  std::map<std::string, StopPlace> places;  // every located member, by key
  for (const auto& line : c.lines_)
    for (const auto& m : line.members)
      if (!places.count(m.key()))
        if (auto place = placeOf(m)) places.emplace(m.key(), std::move(*place));
  auto near = [&](const std::string& a, const std::string& b) {
    const Point p = places.at(a).at, q = places.at(b).at;
    return metres(p.lon, p.lat, q.lon, q.lat) <= kPlatformReach;
  };

  std::map<std::string, std::string> positionOf;  // platform key -> its stop position's key
  std::set<std::string> positions;
  for (const auto& line : c.lines_) {
    const auto& ms = line.members;
    for (std::size_t k = 0; k < ms.size(); ++k) {
      if (!places.count(ms[k].key())) continue;
      if (!ms[k].platform) positions.insert(ms[k].key());
      if (k + 1 == ms.size() || ms[k].platform == ms[k + 1].platform || !places.count(ms[k + 1].key())) continue;
      const auto& platform = ms[k].platform ? ms[k] : ms[k + 1];
      const auto& position = ms[k].platform ? ms[k + 1] : ms[k];
      if (!positionOf.count(platform.key()) && near(platform.key(), position.key()))
        positionOf[platform.key()] = position.key(), ++k;
    }
  }
  for (const auto& [key, place] : places) {
    if (place.node != kMissing || place.name.empty() || positionOf.count(key)) continue;
    for (const auto& position : positions)
      if (places.at(position).name == place.name && near(key, position)) {
        positionOf[key] = position;
        break;
      }
  }
  // A position without a name takes its platform's.
  for (const auto& [platform, position] : positionOf)
    if (places.at(position).name.empty()) places.at(position).name = places.at(platform).name;

  for (auto& line : c.lines_) {
    std::set<std::string> members, called;
    for (std::size_t k = 0; k < line.members.size(); ++k) {
      const std::string member = line.members[k].key();
      if (!places.count(member)) continue;
      const bool again = !members.insert(member).second;
      std::string key = member;
      if (auto paired = positionOf.find(key); paired != positionOf.end()) key = paired->second;
      if (!line.stops.empty() && key == line.stops.back()) continue;
      bool closesLoop = k + 1 == line.members.size() && !line.stops.empty() && key == line.stops.front() &&
                        line.stops.size() > 2;
      if (!called.insert(key).second && !again && !closesLoop) continue;
      c.stopPlaces_.try_emplace(key, places.at(key));
      line.stops.push_back(key);
    }
  }
  nameStops(c, places);
}

void read(const std::filesystem::path& in, Collector& collector) {
  osmium::io::File file(in.string());
  osmium::area::Assembler::config_type config;
  osmium::area::MultipolygonManager<osmium::area::Assembler> areas{config};
  osmium::relations::read_relations(file, areas);

  LocationIndex index;
  osmium::handler::NodeLocationsForWays<LocationIndex> locations{index};
  locations.ignore_errors();
  osmium::io::Reader reader(file, osmium::io::read_meta::no);
  osmium::apply(reader, locations, collector,
                areas.handler([&collector](osmium::memory::Buffer&& buffer) { osmium::apply(buffer, collector); }));
  reader.close();
  // The stops' places, while the index is still there.
  resolveStops(collector, [&](const StopMember& m) -> std::optional<StopPlace> {
    if (m.type == 'w') return collector.platformWays_.at(m.id);
    auto location = index.get_noexcept(static_cast<osmium::unsigned_object_id_type>(m.id));
    if (!location.valid()) return std::nullopt;  // beyond the export's edge
    auto name = collector.names_.find(m.id);
    return StopPlace{name == collector.names_.end() ? std::string() : name->second,
                     {location.lon(), location.lat()},
                     m.platform ? kMissing : m.id};
  });
}

}  // namespace

namespace {

// Every table's rows, written inside the caller's one transaction.
void fill(sqlite3* db, const Collector& c, const PackageInfo& info, const std::string& source, BuildStats& stats) {
  Graph graph;
  graph.build(c.roads_);

  Box all;
  {
    Statement feature(db, "INSERT INTO features VALUES(?,?,?,?,?,?,?,?,?,?)");
    Statement box(db, "INSERT INTO features_rtree VALUES(?,?,?,?,?)");
    long id = 0;
    for (const auto& f : c.features_) {
      ++id;
      feature.reset()
          .bindAll(id, std::string(1, f.osmType), static_cast<long long>(f.osmId), f.kind, f.cls, f.name, f.shape,
                   f.layer, f.oneway, f.geometry)
          .run();
      box.reset().bindAll(id, f.box.minLon, f.box.maxLon, f.box.minLat, f.box.maxLat).run();
      all.add({f.box.minLon, f.box.minLat}), all.add({f.box.maxLon, f.box.maxLat});
    }
    stats.features = id;
  }
  {
    Statement area(db, "INSERT INTO areas VALUES(?,?,?,?,?)");
    Statement box(db, "INSERT INTO areas_rtree VALUES(?,?,?,?,?)");
    long id = 0;
    for (const auto& a : c.areas_) {
      ++id;
      area.reset().bindAll(id, static_cast<long long>(a.osmId), a.level, a.name, a.polygon.geometry()).run();
      box.reset().bindAll(id, a.box.minLon, a.box.maxLon, a.box.minLat, a.box.maxLat).run();
      // The package covers its city's areas, not the whole province around it.
      if (a.level >= 5) all.add({a.box.minLon, a.box.minLat}), all.add({a.box.maxLon, a.box.maxLat});
    }
    stats.areas = id;
  }
  {
    Statement place(db, "INSERT INTO places VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    Statement box(db, "INSERT INTO places_rtree VALUES(?,?,?,?,?)");
    long id = 0;
    for (const auto& p : c.places_) {
      // The district: the deepest administrative area below the city that holds the place.
      std::string district;
      int level = 0;
      for (const auto& a : c.areas_)
        if (a.level >= 6 && a.level <= 7 && (level == 0 || a.level < level) && contains(a.polygon, p.at))
          district = a.name, level = a.level;
      ++id;
      // What keyword searches look in, folded as the keywords will be: the name, and apart from
      // it the address and the type (a name match ranks first).
      place.reset()
          .bindAll(id, p.uid, p.name, p.address, p.tel, p.category, p.type, info.name, district, p.at.lon, p.at.lat,
                   p.housenumber, citydata::searchText(p.name), citydata::searchText(p.address + "\n" + p.type))
          .run();
      box.reset().bindAll(id, p.at.lon, p.at.lon, p.at.lat, p.at.lat).run();
      all.add(p.at);
    }
    stats.places = id;
    platform::store::execute(
        db, "INSERT INTO places_fts(rowid, search_name, search_text) SELECT id, search_name, search_text FROM places");
  }
  {
    Statement node(db, "INSERT INTO nodes VALUES(?,?,?)");
    Statement box(db, "INSERT INTO nodes_rtree VALUES(?,?,?,?,?)");
    for (std::size_t v = 0; v < graph.vertices.size(); ++v) {
      auto p = graph.vertices[v];
      node.reset().bindAll(static_cast<long>(v + 1), p.lon, p.lat).run();
      box.reset().bindAll(static_cast<long>(v + 1), p.lon, p.lon, p.lat, p.lat).run();
      all.add(p);
    }
    Statement edge(db, "INSERT INTO edges VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
      const Edge& g = graph.edges[e];
      edge.reset()
          .bindAll(static_cast<long>(e + 1), g.source + 1, g.target + 1, g.name, g.cls, g.length, g.speed,
                   int(g.carForward), int(g.carBackward), int(g.foot), int(g.toll), int(g.surface))
          .run();
    }
    stats.nodes = static_cast<long>(graph.vertices.size());
    stats.edges = static_cast<long>(graph.edges.size());
  }
  {
    Statement stop(db, "INSERT INTO stops VALUES(?,?,?,?,?,?)");
    Statement stopBox(db, "INSERT INTO stops_rtree VALUES(?,?,?,?,?)");
    Statement line(db, "INSERT INTO lines VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    Statement lineStop(db, "INSERT INTO line_stops VALUES(?,?,?,?)");
    std::unordered_map<std::string, long> stopIds;
    std::unordered_map<std::string, int> stopVertex;
    long lineId = 0;
    for (const auto& l : c.lines_) {
      const auto& located = l.stops;
      if (located.size() < 2) continue;
      std::vector<long> ids;
      for (const auto& key : located) {
        auto [it, added] = stopIds.emplace(key, static_cast<long>(stopIds.size() + 1));
        if (added) {
          const StopPlace& place = c.stopPlaces_.at(key);
          const Point at = place.at;
          int vertex = graph.vertexOf.count(place.node) ? graph.vertexOf.at(place.node) : graph.nearest(at, 500, true);
          stopVertex[key] = vertex;
          if (vertex >= 0)
            stop.reset().bindAll(it->second, key, place.name, at.lon, at.lat, static_cast<long>(vertex + 1)).run();
          else
            stop.reset().bindAll(it->second, key, place.name, at.lon, at.lat, nullptr).run();
          stopBox.reset().bindAll(it->second, at.lon, at.lon, at.lat, at.lat).run();
        }
        ids.push_back(it->second);
      }
      // The way between consecutive stops: the road graph's shortest drive, else a straight line.
      std::string polyline;
      std::vector<double> along{0};
      double length = 0;
      Point last = c.stopPlaces_.at(located.front()).at;
      appendPoint(polyline, last.lon, last.lat);
      for (std::size_t k = 1; k < located.size(); ++k) {
        int a = stopVertex[located[k - 1]], b = stopVertex[located[k]];
        std::vector<int> path;
        if (a >= 0 && b >= 0) {
          path = graph.busPath(a, b, true);
          if (path.empty()) path = graph.busPath(a, b, false);
        }
        std::vector<Point> points;
        for (int v : path) points.push_back(graph.vertices[v]);
        points.push_back(c.stopPlaces_.at(located[k]).at);
        for (auto p : points) {
          double d = metres(last.lon, last.lat, p.lon, p.lat);
          if (d < 0.01) continue;
          length += d;
          appendPoint(polyline, p.lon, p.lat);
          last = p;
        }
        along.push_back(length);
      }
      ++lineId;
      auto nameOf = [&](const std::string& key) { return c.stopPlaces_.at(key).name; };
      std::string origin = l.origin.empty() ? nameOf(located.front()) : l.origin;
      std::string terminal = l.terminal.empty() ? nameOf(located.back()) : l.terminal;
      // Names in the form the app reads: "12路(火车站--大学城)".
      std::string ref = l.ref.ends_with("路") || l.ref.empty() ? l.ref : l.ref + "路";
      bool named = l.name.find('(') != std::string::npos && l.name.find("--") != std::string::npos;
      std::string name = named || ref.empty() ? l.name : ref + "(" + origin + "--" + terminal + ")";
      line.reset()
          .bindAll(lineId, fmt::format("r{}", l.osmId), name, ref, origin, terminal, l.headway, l.firstBus, l.lastBus,
                   length, polyline)
          .run();
      for (std::size_t k = 0; k < ids.size(); ++k)
        lineStop.reset().bindAll(lineId, static_cast<long>(k), ids[k], along[k]).run();
    }
    stats.stops = static_cast<long>(stopIds.size());
    stats.lines = lineId;
  }
  if (all.empty()) throw BuildError(fmt::format("{} holds no map data", source));
  {
    Statement meta(db, "INSERT INTO metadata VALUES(?,?)");
    auto number = [](double v) { return fmt::format("{:.6f}", v); };
    std::pair<const char*, std::string> rows[] = {
        {"format", "1"},
        {"code", info.code},
        {"name", info.name},
        {"province", info.province},
        {"version", std::to_string(info.version)},
        {"min_lon", number(all.minLon)},
        {"min_lat", number(all.minLat)},
        {"max_lon", number(all.maxLon)},
        {"max_lat", number(all.maxLat)},
        {"centre_lon", number((all.minLon + all.maxLon) / 2)},
        {"centre_lat", number((all.minLat + all.maxLat) / 2)},
        {"source", source},
    };
    for (const auto& [k, v] : rows) meta.reset().bindAll(std::string(k), v).run();
  }
}

void write(const std::filesystem::path& path, const Collector& c, const PackageInfo& info, const std::string& source,
           BuildStats& stats) {
  auto file = create(path);
  sqlite3* db = file.get();
  platform::store::execute(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096;");
  platform::store::execute(db, kSchema);
  // Without a journal a failed build is left half-written; the caller removes the file.
  platform::store::transaction(db, [&] {
    fill(db, c, info, source, stats);
    return true;
  });
  platform::store::execute(db, "VACUUM");
}

}  // namespace

BuildStats buildPackage(const std::filesystem::path& in, const std::filesystem::path& out, const PackageInfo& info) {
  if (info.code.empty() || info.name.empty() || info.province.empty() || info.version < 1)
    throw BuildError("a package needs a code, a name, a province and a version from 1");
  std::error_code ec;
  if (std::filesystem::is_directory(in, ec))
    throw BuildError(fmt::format("cannot read {}: it is a directory, not an OpenStreetMap file", in.string()));
  if (!std::filesystem::is_regular_file(in, ec))
    throw BuildError(fmt::format("cannot read {}: no such file", in.string()));

  Collector collector(info.name);
  try {
    read(in, collector);
  } catch (const BuildError&) {
    throw;
  } catch (const std::exception& e) {
    throw BuildError(fmt::format("cannot read {}: {}", in.string(), e.what()));
  }

  std::filesystem::path tmp = out;
  tmp += ".tmp";
  std::filesystem::remove(tmp, ec);
  BuildStats stats;
  try {
    write(tmp, collector, info, in.filename().string(), stats);
    std::filesystem::rename(tmp, out);
  } catch (const std::exception& e) {
    std::filesystem::remove(tmp, ec);
    if (dynamic_cast<const BuildError*>(&e)) throw;
    throw BuildError(fmt::format("cannot write {}: {}", out.string(), e.what()));
  }
  return stats;
}

}  // namespace citypack
