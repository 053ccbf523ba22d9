#include "server/geo/package.h"

#include <fmt/core.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "platform/base/record_reader.h"
#include "server/citydata/geo.h"

namespace citysim::geo {

namespace {

using platform::store::Statement;

bool inRing(const std::vector<LonLat>& ring, LonLat p) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    if ((ring[i].lat > p.lat) != (ring[j].lat > p.lat) &&
        p.lon < (ring[j].lon - ring[i].lon) * (p.lat - ring[i].lat) / (ring[j].lat - ring[i].lat) + ring[i].lon)
      inside = !inside;
  }
  return inside;
}

// The page cache of each connection, in KiB.
constexpr int kCacheKib = 1024;

// The file a name leads to: two looks that agree saw the same file.
std::optional<std::pair<dev_t, ino_t>> identityOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

// A read-only connection to the package's file and the statements prepared on it.
struct CityPackage::Connection {
  sqlite3* db = nullptr;
  std::unordered_map<std::string, Statement> statements;

  explicit Connection(const std::filesystem::path& file) {
    // The server never changes a package it serves: opened as immutable, a query takes no file
    // lock and checks no change counter, and the pages it read stay cached for the next one.
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
      if (c == '%' || c == '?' || c == '#' || c < 0x20)
        uri += fmt::format("%{:02X}", c);
      else
        uri += static_cast<char>(c);
    }
    uri += "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
      std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close_v2(db);
      throw std::runtime_error(fmt::format("cannot open {}: {}", file.string(), reason));
    }
    // Each connection caches pages of its own, so the package's cache is readers() times this
    // bound: a search of every place of a city of 25,000 street nodes reads about half of it. (A
    // file that is no database fails here unseen; the package's checks after say what it is.)
    sqlite3_exec(db, fmt::format("PRAGMA cache_size = -{}", kCacheKib).c_str(), nullptr, nullptr, nullptr);
  }
  ~Connection() {
    // The statements go before the connection they belong to.
    statements.clear();
    sqlite3_close_v2(db);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

double metres(LonLat a, LonLat b) { return citydata::metres(a.lon, a.lat, b.lon, b.lat); }

std::optional<LonLat> parseLonLat(std::string_view text) {
  using platform::base::read::numberIn;
  auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto lon = numberIn(text.substr(0, comma)), lat = numberIn(text.substr(comma + 1));
  if (!lon || !lat || std::abs(*lon) > 180 || std::abs(*lat) > 90) return std::nullopt;
  return LonLat{*lon, *lat};
}

std::vector<LonLat> parsePolyline(std::string_view text) {
  std::vector<LonLat> out;
  while (!text.empty()) {
    auto end = text.find(';');
    if (auto p = parseLonLat(text.substr(0, end))) out.push_back(*p);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return out;
}

platform::base::Record pointRecord(LonLat p) {
  // Six decimals, as every coordinate of the service.
  platform::base::Record point = platform::base::Record::object();
  auto& fields = point.get_ref<platform::base::Record::object_t&>();
  fields.emplace("longitude", std::round(p.lon * 1e6) / 1e6);
  fields.emplace("latitude", std::round(p.lat * 1e6) / 1e6);
  return point;
}

bool Area::contains(LonLat p) const {
  if (p.lon < min.lon || p.lon > max.lon || p.lat < min.lat || p.lat > max.lat || rings.empty()) return false;
  if (!inRing(rings.front(), p)) return false;
  for (std::size_t i = 1; i < rings.size(); ++i)
    if (inRing(rings[i], p)) return false;
  return true;
}

CityPackage::CityPackage(const std::filesystem::path& file) : file_(file) {
  // The file as it is when the package opens; every connection of the package reads that one.
  const auto opened = identityOf(file);
  idle_.push_back(std::make_unique<Connection>(file));
  sqlite3* db = idle_.front()->db;
  try {
    {
      Statement check(db, "PRAGMA quick_check");
      if (!check.step() || check.text(0) != "ok") throw std::runtime_error("damaged (integrity check failed)");
    }
    std::map<std::string, std::string> meta;
    {
      Statement q(db, "SELECT key, value FROM metadata");
      while (q.step()) meta[q.text(0)] = q.text(1);
    }
    if (meta["format"] != "1" || meta["code"].empty() || meta["name"].empty() || meta["province"].empty())
      throw std::runtime_error("not a city package of format 1");
    code_ = meta["code"], name_ = meta["name"], province_ = meta["province"];
    version_ = std::atoi(meta["version"].c_str());
    if (version_ < 1) throw std::runtime_error("no version");
    min_ = {std::atof(meta["min_lon"].c_str()), std::atof(meta["min_lat"].c_str())};
    max_ = {std::atof(meta["max_lon"].c_str()), std::atof(meta["max_lat"].c_str())};
    // Every table of the format must be there, the searched ones included.
    for (const char* sql :
         {"SELECT count(*) FROM features", "SELECT count(*) FROM features_rtree", "SELECT count(*) FROM places_fts",
          "SELECT count(*) FROM places_rtree", "SELECT count(*) FROM nodes_rtree", "SELECT count(*) FROM stops_rtree",
          "SELECT count(*) FROM line_stops", "SELECT count(*) FROM areas_rtree"})
      Statement(db, sql).step();
    { Statement searched(db, "SELECT housenumber, search_name, search_text FROM places LIMIT 0"); }
    {
      Statement q(db, "SELECT id, lon, lat FROM nodes ORDER BY id");
      while (q.step()) {
        if (q.integer(0) != static_cast<std::int64_t>(nodes_.size()) + 1)
          throw std::runtime_error("node ids out of order");
        nodes_.push_back({q.real(1), q.real(2)});
      }
    }
    {
      // Packages built before edges told the surface from what lies below it have every edge on it.
      bool surfaceKnown = false;
      {
        Statement columns(db, "SELECT 1 FROM pragma_table_info('edges') WHERE name = 'surface'");
        surfaceKnown = columns.step();
      }
      Statement q(db, fmt::format("SELECT source, target, name, class, length, speed, car_forward, car_backward, "
                                  "foot, toll, {} FROM edges ORDER BY id",
                                  surfaceKnown ? "surface" : "1"));
      while (q.step()) {
        const auto nodeCount = static_cast<std::int64_t>(nodes_.size());
        const std::int64_t source = q.integer(0), target = q.integer(1);
        if (source < 1 || target < 1 || source > nodeCount || target > nodeCount)
          throw std::runtime_error("an edge names a missing node");
        const int s = static_cast<int>(source - 1), t = static_cast<int>(target - 1);
        edges_.push_back({s, t, q.text(2), q.text(3), q.real(4), std::max(1.0, q.real(5)), q.integer(6) != 0,
                          q.integer(7) != 0, q.integer(8) != 0, q.integer(9) != 0, q.integer(10) != 0});
      }
    }
    std::map<std::int64_t, int> stopIndex;
    {
      Statement q(db, "SELECT id, uid, name, lon, lat, node FROM stops ORDER BY id");
      while (q.step()) {
        // A stop whose node is not in the package stands alone, as one with none.
        const std::int64_t n = q.isNull(5) ? 0 : q.integer(5);
        const int node = n >= 1 && n <= static_cast<std::int64_t>(nodes_.size()) ? static_cast<int>(n - 1) : -1;
        stopIndex[q.integer(0)] = static_cast<int>(stops_.size());
        stops_.push_back({q.text(1), q.text(2), {q.real(3), q.real(4)}, node});
      }
    }
    {
      std::map<std::int64_t, int> lineIndex;
      Statement q(
          db,
          "SELECT id, uid, name, ref, origin, terminal, headway, first_bus, last_bus, length, polyline FROM lines "
          "ORDER BY id");
      while (q.step()) {
        lineIndex[q.integer(0)] = static_cast<int>(lines_.size());
        lines_.push_back({q.text(1),
                          q.text(2),
                          q.text(3),
                          q.text(4),
                          q.text(5),
                          q.text(7),
                          q.text(8),
                          q.text(10),
                          std::max(60, static_cast<int>(q.integer(6))),
                          q.real(9),
                          {},
                          {}});
      }
      Statement s(db, "SELECT line, stop, distance FROM line_stops ORDER BY line, seq");
      while (s.step()) {
        auto l = lineIndex.find(s.integer(0));
        auto st = stopIndex.find(s.integer(1));
        if (l == lineIndex.end() || st == stopIndex.end()) throw std::runtime_error("a line names a missing stop");
        lines_[l->second].stops.push_back(st->second);
        lines_[l->second].distances.push_back(s.real(2));
      }
    }
    {
      Statement q(db, "SELECT level, name, geometry FROM areas ORDER BY level, id");
      while (q.step()) {
        Area area{static_cast<int>(q.integer(0)), q.text(1), {}, {180, 90}, {-180, -90}};
        // No geometry (NULL) reads as none, and the area is left out below.
        const std::string geometryText = q.text(2);
        std::string_view geometry = geometryText;
        while (!geometry.empty()) {
          auto bar = geometry.find('|');
          area.rings.push_back(parsePolyline(geometry.substr(0, bar)));
          geometry = bar == std::string_view::npos ? std::string_view{} : geometry.substr(bar + 1);
        }
        if (area.rings.empty() || area.rings.front().size() < 3) continue;
        for (auto p : area.rings.front()) {
          area.min = {std::min(area.min.lon, p.lon), std::min(area.min.lat, p.lat)};
          area.max = {std::max(area.max.lon, p.lon), std::max(area.max.lat, p.lat)};
        }
        areas_.push_back(std::move(area));
      }
    }
    // The other connections are opened now, from the same file: one opened later could find
    // another file under the name (a package is replaced by writing a new file) or none.
    while (idle_.size() < readers()) idle_.push_back(std::make_unique<Connection>(file));
    if (!opened || identityOf(file) != opened) throw std::runtime_error("replaced while it was read");
  } catch (const std::exception& e) {
    idle_.clear();
    // What SQLite refuses in the file makes it no city package.
    const std::string reason = dynamic_cast<const platform::store::SqlError*>(&e)
                                   ? fmt::format("not a city package ({})", e.what())
                                   : std::string(e.what());
    throw std::runtime_error(fmt::format("{}: {}", file.filename().string(), reason));
  }
}

CityPackage::~CityPackage() = default;

std::size_t CityPackage::readers() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 8, 16); }

CityPackage::Reader CityPackage::reader() const {
  std::unique_lock lock(poolLock_);
  poolFreed_.wait(lock, [this] { return !idle_.empty(); });
  auto connection = std::move(idle_.back());
  idle_.pop_back();
  return Reader(*this, std::move(connection));
}

CityPackage::Reader::Reader(const CityPackage& package, std::unique_ptr<Connection> connection)
    : package_(&package), connection_(std::move(connection)) {}

CityPackage::Reader::Reader(Reader&& other) noexcept
    : package_(other.package_), connection_(std::move(other.connection_)) {}

CityPackage::Reader::~Reader() {
  if (!connection_) return;
  {
    std::lock_guard lock(package_->poolLock_);
    package_->idle_.push_back(std::move(connection_));
  }
  package_->poolFreed_.notify_one();
}

sqlite3* CityPackage::Reader::db() const { return connection_->db; }

Statement* CityPackage::Reader::statement(const std::string& sql) {
  auto& statements = connection_->statements;
  auto it = statements.find(sql);
  if (it != statements.end()) return &it->second;
  try {
    return &statements.emplace(sql, Statement(connection_->db, sql, Statement::Use::Often)).first->second;
  } catch (const platform::store::SqlError&) {
    return nullptr;
  }
}

bool CityPackage::covers(LonLat p) const {
  return p.lon >= min_.lon && p.lon <= max_.lon && p.lat >= min_.lat && p.lat <= max_.lat;
}

}  // namespace citysim::geo
