/*
 * Opens a city package's SQLite file read-only, checks it once, then answers feature and area
 * queries for tiles. open builds a first Connection, which prepares every statement, and runs
 * checkPackage on it; a passing file keeps that connection as the pool's first. Each query borrows
 * a connection through a Lease, binds the query rect as a degree box, and reads rows until the end
 * or an SQL error. It turns geometry text into map points and sorts the results by id. Further
 * connections are opened only when the pool is empty, and each goes back to the pool reset when
 * its lease ends.
 */
#include "platform/map/tile_package.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/record_reader.h"
#include "platform/store/statement.h"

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
    // SQLite may hand back a handle even when the open fails, so it is closed here; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

using platform::store::Statement;

// Matches rows whose R*Tree box overlaps the bound degree box on both axes. Columns 8 to 11 return
// the row's own box in the order that mapRectOfDegrees takes.
constexpr const char* kFeatures =
    "SELECT f.id, f.kind, f.class, f.name, f.shape, f.layer, f.oneway, f.geometry, "
    "r.min_lon, r.max_lon, r.min_lat, r.max_lat FROM features_rtree r JOIN features f ON f.id = r.id "
    "WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4";

// The checks of a whole package; the extent from its metadata. Throws SqlError when SQLite refuses the file.
std::optional<MapRect> checkPackage(sqlite3* db) {
  {
    // quick_check answers a single row "ok" only when it finds no problem.
    Statement check(db, "PRAGMA quick_check");
    if (!check.step() || check.textView(0) != "ok") return std::nullopt;
  }
  Statement exists(db, "SELECT 1 FROM sqlite_master WHERE name = ?1");
  for (const char* table : kTables) {
    // The one prepared statement is reset and rebound for each table name; a name with no row in
    // sqlite_master refuses the package.
    if (!exists.reset().bind(1, table).step()) return std::nullopt;
  }
  // std::less<> lets the lookups below use a string_view key without building a string; with
  // duplicate keys, emplace keeps the first row's value.
  std::map<std::string, std::string, std::less<>> meta;
  Statement rows(db, "SELECT key, value FROM metadata");
  while (rows.step()) meta.emplace(rows.text(0), rows.text(1));
  // A missing key reads as an empty view, so it fails the emptiness checks, and "format" must be
  // exactly "1".
  auto text = [&](std::string_view key) {
    auto it = meta.find(key);
    return it == meta.end() ? std::string_view() : std::string_view(it->second);
  };
  if (text("format") != "1" || text("code").empty() || text("name").empty() || text("province").empty() ||
      text("version").empty())
    return std::nullopt;
  using platform::base::read::numberIn;
  auto minLon = numberIn(text("min_lon")), minLat = numberIn(text("min_lat"));
  auto maxLon = numberIn(text("max_lon")), maxLat = numberIn(text("max_lat"));
  // A bound that numberIn cannot read, or bounds in the wrong order, refuse the package.
  if (!minLon || !minLat || !maxLon || !maxLat || *minLon > *maxLon || *minLat > *maxLat) return std::nullopt;
  // The extent is built from the south-west and north-east corners, turned into map points.
  return rectForPoints({mapPointForCoordinate({*minLat, *minLon}), mapPointForCoordinate({*maxLat, *maxLon})});
}

// The degrees a map rect covers, as the R*Trees hold boxes.
struct DegreeBox {
  double minLon, maxLon, minLat, maxLat;
};
DegreeBox degreesOf(const MapRect& rect) {
  // Map y grows southwards (tile row 0 is the northern one), so the min corner gives the west and
  // north edges and the max corner gives the east and south edges.
  Coordinate nw = coordinateForMapPoint({rect.minX(), rect.minY()});
  Coordinate se = coordinateForMapPoint({rect.maxX(), rect.maxY()});
  return {nw.longitude, se.longitude, se.latitude, nw.latitude};
}

MapRect mapRectOfDegrees(double minLon, double maxLon, double minLat, double maxLat) {
  // The inverse of degreesOf: the north-west corner (maxLat, minLon) is the rect's origin, and the
  // south-east corner gives its size.
  MapPoint a = mapPointForCoordinate({maxLat, minLon}), b = mapPointForCoordinate({minLat, maxLon});
  return {a, {b.x - a.x, b.y - a.y}};
}

void bindBox(Statement& statement, const DegreeBox& box) {
  // Binds ?1 to ?4 in the order the WHERE clauses use them.
  statement.bindAll(box.minLon, box.maxLon, box.minLat, box.maxLat);
}

}  // namespace

std::vector<MapPath> parseGeometry(std::string_view text) {
  // Starts with one path so that the points before any '|' have one to go into.
  std::vector<MapPath> parts(1);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != ';' && *stop != '|') ++stop;
    double lon = 0, lat = 0;
    auto a = std::from_chars(p, stop, lon);
    // A point counts only when the part is exactly a number, ',' and a number; from_chars skips no
    // spaces, so " 1,2" or "1,2x" is dropped.
    if (a.ec == std::errc() && a.ptr < stop && *a.ptr == ',') {
      auto b = std::from_chars(a.ptr + 1, stop, lat);
      if (b.ec == std::errc() && b.ptr == stop) parts.back().push_back(mapPointForCoordinate({lat, lon}));
    }
    // Worked example: "1,2;3,4|5,6" gives a path of two points, then a path of one; a trailing '|'
    // adds an empty path.
    if (stop < end && *stop == '|') parts.emplace_back();
    p = stop + 1;
  }
  // Removes paths with no readable point, such as the one a leading or trailing '|' leaves.
  std::erase_if(parts, [](const MapPath& path) { return path.empty(); });
  return parts;
}

// A connection with its statements, prepared once.
struct TilePackage::Connection {
  // Declared before the statements, so it is destroyed after them and the statements are finalized
  // before the database closes. If a statement fails to prepare, this already-built member still
  // closes the handle.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db;
  Statement features, named, areas;
  // Takes the connection; throws SqlError (and closes it) when the file lacks what the statements read.
  explicit Connection(sqlite3* d)
      : db(d, sqlite3_close),
        features(d, kFeatures),
        named(d, std::string(kFeatures) + " AND f.name <> ''"),
        areas(d,
              "SELECT a.id, a.level, a.name, a.geometry, r.min_lon, r.max_lon, r.min_lat, r.max_lat "
              "FROM areas_rtree r JOIN areas a ON a.id = r.id "
              "WHERE r.max_lon >= ?1 AND r.min_lon <= ?2 AND r.max_lat >= ?3 AND r.min_lat <= ?4 AND a.level >= ?5") {}
};

// A connection borrowed from the pool for one query, given back (reset) at the end.
class TilePackage::Lease {
 public:
  // The connection may be null when the file cannot be reopened or prepared; callers test the
  // lease and return empty results.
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

// The error_code overload keeps a missing or unreadable path from throwing.
std::shared_ptr<TilePackage> TilePackage::open(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return nullptr;
  sqlite3* db = openReadOnly(file);
  if (!db) return nullptr;
  try {
    // Preparing the statements first refuses a file whose tables lack the queried columns. On any
    // refusal, the connection is destroyed and closes the file.
    auto connection = std::make_unique<Connection>(db);
    auto extent = checkPackage(db);
    if (!extent) return nullptr;
    // Built with new because the constructor is private to make_shared.
    std::shared_ptr<TilePackage> package(new TilePackage(file, *extent));
    package->pool_.push_back(std::move(connection));
    return package;
  } catch (const platform::store::SqlError&) {
    return nullptr;
  }
}

TilePackage::TilePackage(fs::path file, MapRect extent) : file_(std::move(file)), extent_(extent) {}

TilePackage::~TilePackage() = default;

// The lock guards only the pool's vector; a new connection is opened outside it, so other threads
// are not held up. Because every connection goes back to the pool, the pool grows to the most
// leases held at once.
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
  try {
    return std::make_unique<Connection>(db);
  } catch (const platform::store::SqlError&) {
    return nullptr;
  }
}

void TilePackage::giveBack(std::unique_ptr<Connection> connection) {
  // Reset before going back, so the next lease finds each statement ready to bind and step from
  // its first row.
  connection->features.reset();
  connection->named.reset();
  connection->areas.reset();
  std::lock_guard lock(poolMutex_);
  pool_.push_back(std::move(connection));
}

// A query's rows read until they end or SQLite fails on one: a tile draws what was read.
template <typename Read>
void readRows(Statement& statement, Read read) {
  try {
    while (statement.step()) read(statement);
  } catch (const platform::store::SqlError&) {
  }
}

// The filter sees kind, class and box before the geometry text is parsed, so a rejected row costs
// no parse. Features with no readable point are left out.
std::vector<TileFeature> TilePackage::features(const MapRect& rect, const FeatureFilter& filter, bool namedOnly) {
  std::vector<TileFeature> out;
  Lease lease(*this);
  if (!lease) return out;
  // Only the chosen statement is bound, which the other can be left alone; giveBack resets both.
  Statement& stmt = namedOnly ? lease->named : lease->features;
  bindBox(stmt, degreesOf(rect));
  readRows(stmt, [&](const Statement& row) {
    std::string_view kind = row.textView(1), cls = row.textView(2);
    MapRect box = mapRectOfDegrees(row.real(8), row.real(9), row.real(10), row.real(11));
    if (!filter(kind, cls, box)) return;
    TileFeature f;
    f.id = row.integer(0);
    f.kind = kind;
    f.cls = cls;
    f.name = row.textView(3);
    f.shape = static_cast<int>(row.integer(4));
    f.layer = static_cast<int>(row.integer(5));
    f.oneway = static_cast<int>(row.integer(6)) != 0;
    f.parts = parseGeometry(row.textView(7));
    f.box = box;
    if (!f.parts.empty()) out.push_back(std::move(f));
  });
  // The R*Tree's order is its own; drawing wants the same order on every tile.
  std::sort(out.begin(), out.end(), [](const TileFeature& a, const TileFeature& b) { return a.id < b.id; });
  return out;
}

std::vector<TileArea> TilePackage::areas(const MapRect& rect, int minLevel) {
  std::vector<TileArea> out;
  Lease lease(*this);
  if (!lease) return out;
  Statement& stmt = lease->areas;
  bindBox(stmt, degreesOf(rect));
  // ?5 keeps levels at or above minLevel; by TileArea's codes, 6 keeps districts (6) and townships
  // (8).
  stmt.bind(5, minLevel);
  readRows(stmt, [&](const Statement& row) {
    TileArea a;
    a.id = row.integer(0);
    a.level = static_cast<int>(row.integer(1));
    a.name = row.textView(2);
    a.rings = parseGeometry(row.textView(3));
    a.box = mapRectOfDegrees(row.real(4), row.real(5), row.real(6), row.real(7));
    if (!a.rings.empty()) out.push_back(std::move(a));
  });
  std::sort(out.begin(), out.end(), [](const TileArea& a, const TileArea& b) { return a.id < b.id; });
  return out;
}

}  // namespace platform::map
