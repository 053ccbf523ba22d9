#include "platform/map/tile_package.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace platform::map {

namespace fs = std::filesystem;

namespace {

// Every table a whole package holds.
constexpr const char* kTables[] = {"metadata",     "features", "features_rtree", "places", "places_fts",
                                   "places_rtree", "nodes",    "nodes_rtree",    "edges",  "stops",
                                   "stops_rtree",  "lines",    "line_stops",     "areas",  "areas_rtree"};

sqlite3* openReadOnly(const fs::path& file) {
  sqlite3* db = nullptr;
  // No mutex: a connection is used by one thread at a time (the pool sees to that).
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

std::string_view columnText(sqlite3_stmt* stmt, int column) {
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

std::optional<double> parseNumber(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The checks of a whole package; the extent from its metadata.
std::optional<MapRect> checkPackage(sqlite3* db) {
  {
    Statement check(db, "PRAGMA quick_check");
    if (!check.stmt || sqlite3_step(check.stmt) != SQLITE_ROW || columnText(check.stmt, 0) != "ok") return std::nullopt;
  }
  for (const char* table : kTables) {
    Statement exists(db, "SELECT 1 FROM sqlite_master WHERE name = ?1");
    if (!exists.stmt) return std::nullopt;
    sqlite3_bind_text(exists.stmt, 1, table, -1, SQLITE_STATIC);
    if (sqlite3_step(exists.stmt) != SQLITE_ROW) return std::nullopt;
  }
  std::map<std::string, std::string, std::less<>> meta;
  Statement rows(db, "SELECT key, value FROM metadata");
  if (!rows.stmt) return std::nullopt;
  while (sqlite3_step(rows.stmt) == SQLITE_ROW)
    meta.emplace(std::string(columnText(rows.stmt, 0)), std::string(columnText(rows.stmt, 1)));
  auto text = [&](std::string_view key) {
    auto it = meta.find(key);
    return it == meta.end() ? std::string_view() : std::string_view(it->second);
  };
  if (text("format") != "1" || text("code").empty() || text("name").empty() || text("province").empty() ||
      text("version").empty())
    return std::nullopt;
  auto minLon = parseNumber(text("min_lon")), minLat = parseNumber(text("min_lat"));
  auto maxLon = parseNumber(text("max_lon")), maxLat = parseNumber(text("max_lat"));
  if (!minLon || !minLat || !maxLon || !maxLat || *minLon > *maxLon || *minLat > *maxLat) return std::nullopt;
  return rectForPoints({mapPointForCoordinate({*minLat, *minLon}), mapPointForCoordinate({*maxLat, *maxLon})});
}

// The degrees a map rect covers, as the R*Trees hold boxes.
struct DegreeBox {
  double minLon, maxLon, minLat, maxLat;
};
DegreeBox degreesOf(const MapRect& rect) {
  Coordinate nw = coordinateForMapPoint({rect.minX(), rect.minY()});
  Coordinate se = coordinateForMapPoint({rect.maxX(), rect.maxY()});
  return {nw.longitude, se.longitude, se.latitude, nw.latitude};
}

MapRect mapRectOfDegrees(double minLon, double maxLon, double minLat, double maxLat) {
  MapPoint a = mapPointForCoordinate({maxLat, minLon}), b = mapPointForCoordinate({minLat, maxLon});
  return {a, {b.x - a.x, b.y - a.y}};
}

void bindBox(sqlite3_stmt* stmt, const DegreeBox& box) {
  sqlite3_bind_double(stmt, 1, box.minLon);
  sqlite3_bind_double(stmt, 2, box.maxLon);
  sqlite3_bind_double(stmt, 3, box.minLat);
  sqlite3_bind_double(stmt, 4, box.maxLat);
}

}  // namespace

std::vector<MapPath> parseGeometry(std::string_view text) {
  std::vector<MapPath> parts(1);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != ';' && *stop != '|') ++stop;
    double lon = 0, lat = 0;
    auto a = std::from_chars(p, stop, lon);
    if (a.ec == std::errc() && a.ptr < stop && *a.ptr == ',') {
      auto b = std::from_chars(a.ptr + 1, stop, lat);
      if (b.ec == std::errc() && b.ptr == stop) parts.back().push_back(mapPointForCoordinate({lat, lon}));
    }
    if (stop < end && *stop == '|') parts.emplace_back();
    p = stop + 1;
  }
  std::erase_if(parts, [](const MapPath& path) { return path.empty(); });
  return parts;
}

// A connection with its statements, prepared once.
struct TilePackage::Connection {
  sqlite3* db = nullptr;
  std::unique_ptr<Statement> features, named, areas;
  explicit Connection(sqlite3* d) : db(d) {
    static constexpr const char* kFeatures =
        "SELECT f.id, f.kind, f.class, f.name, f.shape, f.layer, f.oneway, f.geometry, "
        "r.min_lon, r.max_lon, r.min_lat, r.max_lat FROM features_rtree r JOIN features f ON f.id = r.id "
        "WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4";
    features = std::make_unique<Statement>(db, kFeatures);
    named = std::make_unique<Statement>(db, (std::string(kFeatures) + " AND f.name <> ''").c_str());
    areas = std::make_unique<Statement>(
        db,
        "SELECT a.id, a.level, a.name, a.geometry, r.min_lon, r.max_lon, r.min_lat, r.max_lat "
        "FROM areas_rtree r JOIN areas a ON a.id = r.id "
        "WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4 AND a.level >= ?5");
  }
  ~Connection() {
    features.reset(), named.reset(), areas.reset();
    sqlite3_close(db);
  }
  bool ready() const { return features->stmt && named->stmt && areas->stmt; }
};

// A connection borrowed from the pool for one query, given back (reset) at the end.
class TilePackage::Lease {
 public:
  explicit Lease(TilePackage& package) : package_(package), connection_(package.takeConnection()) {}
  ~Lease() {
    if (connection_) package_.giveBack(std::move(connection_));
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection* operator->() const { return connection_.get(); }
  explicit operator bool() const { return connection_ != nullptr; }

 private:
  TilePackage& package_;
  std::unique_ptr<Connection> connection_;
};

std::shared_ptr<TilePackage> TilePackage::open(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return nullptr;
  sqlite3* db = openReadOnly(file);
  if (!db) return nullptr;
  auto connection = std::make_unique<Connection>(db);
  auto extent = checkPackage(db);
  if (!extent || !connection->ready()) return nullptr;
  std::shared_ptr<TilePackage> package(new TilePackage(file, *extent));
  package->pool_.push_back(std::move(connection));
  return package;
}

TilePackage::TilePackage(fs::path file, MapRect extent) : file_(std::move(file)), extent_(extent) {}

TilePackage::~TilePackage() = default;

std::unique_ptr<TilePackage::Connection> TilePackage::takeConnection() {
  {
    std::lock_guard lock(poolMutex_);
    if (!pool_.empty()) {
      auto connection = std::move(pool_.back());
      pool_.pop_back();
      return connection;
    }
  }
  sqlite3* db = openReadOnly(file_);
  if (!db) return nullptr;
  auto connection = std::make_unique<Connection>(db);
  return connection->ready() ? std::move(connection) : nullptr;
}

void TilePackage::giveBack(std::unique_ptr<Connection> connection) {
  sqlite3_reset(connection->features->stmt);
  sqlite3_reset(connection->named->stmt);
  sqlite3_reset(connection->areas->stmt);
  std::lock_guard lock(poolMutex_);
  pool_.push_back(std::move(connection));
}

std::vector<TileFeature> TilePackage::features(const MapRect& rect, const FeatureFilter& filter, bool namedOnly) {
  std::vector<TileFeature> out;
  Lease lease(*this);
  if (!lease) return out;
  sqlite3_stmt* stmt = (namedOnly ? lease->named : lease->features)->stmt;
  bindBox(stmt, degreesOf(rect));
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string_view kind = columnText(stmt, 1), cls = columnText(stmt, 2);
    MapRect box = mapRectOfDegrees(sqlite3_column_double(stmt, 8), sqlite3_column_double(stmt, 9),
                                   sqlite3_column_double(stmt, 10), sqlite3_column_double(stmt, 11));
    if (!filter(kind, cls, box)) continue;
    TileFeature f;
    f.id = sqlite3_column_int64(stmt, 0);
    f.kind = kind;
    f.cls = cls;
    f.name = columnText(stmt, 3);
    f.shape = sqlite3_column_int(stmt, 4);
    f.layer = sqlite3_column_int(stmt, 5);
    f.oneway = sqlite3_column_int(stmt, 6) != 0;
    f.parts = parseGeometry(columnText(stmt, 7));
    f.box = box;
    if (!f.parts.empty()) out.push_back(std::move(f));
  }
  sqlite3_reset(stmt);
  // The R*Tree's order is its own; drawing wants the same order on every tile.
  std::sort(out.begin(), out.end(), [](const TileFeature& a, const TileFeature& b) { return a.id < b.id; });
  return out;
}

std::vector<TileArea> TilePackage::areas(const MapRect& rect, int minLevel) {
  std::vector<TileArea> out;
  Lease lease(*this);
  if (!lease) return out;
  sqlite3_stmt* stmt = lease->areas->stmt;
  bindBox(stmt, degreesOf(rect));
  sqlite3_bind_int(stmt, 5, minLevel);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    TileArea a;
    a.id = sqlite3_column_int64(stmt, 0);
    a.level = sqlite3_column_int(stmt, 1);
    a.name = columnText(stmt, 2);
    a.rings = parseGeometry(columnText(stmt, 3));
    a.box = mapRectOfDegrees(sqlite3_column_double(stmt, 4), sqlite3_column_double(stmt, 5),
                             sqlite3_column_double(stmt, 6), sqlite3_column_double(stmt, 7));
    if (!a.rings.empty()) out.push_back(std::move(a));
  }
  sqlite3_reset(stmt);
  std::sort(out.begin(), out.end(), [](const TileArea& a, const TileArea& b) { return a.id < b.id; });
  return out;
}

}  // namespace platform::map
