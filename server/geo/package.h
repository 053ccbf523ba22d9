#pragma once
// One city package opened by the stand-in server's geographic service: the
// SQLite file for places and map features, and in memory what routing needs
// (road graph, stops, lines, administrative areas). Read-only after loading;
// queries on the file are serialised by the package's own lock.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/record.h"
#include "platform/store/statement.h"

namespace citysim::geo {

struct LonLat {
  double lon = 0;
  double lat = 0;
};

double metres(LonLat a, LonLat b);
// "lon,lat" of a request; nothing when unreadable or out of range.
std::optional<LonLat> parseLonLat(std::string_view text);
// "lon,lat;lon,lat;…"; unreadable points are skipped.
std::vector<LonLat> parsePolyline(std::string_view text);
// {"longitude": …, "latitude": …}
platform::base::Record pointRecord(LonLat p);

struct RoadEdge {
  int source, target;
  std::string name, cls;
  double length, speed;  // metres, km/h
  bool carForward, carBackward, foot, toll;
  bool surface;  // not in a tunnel, under a roof or below ground
};

struct Stop {
  std::string uid, name;
  LonLat at;
  int node;  // -1 when no walkable node is near
};

struct Line {
  std::string uid, name, ref, origin, terminal, firstBus, lastBus, polyline;
  int headway;  // seconds
  double length;
  std::vector<int> stops;         // indices into stops()
  std::vector<double> distances;  // metres along the line, per stop
};

struct Area {
  int level;
  std::string name;
  std::vector<std::vector<LonLat>> rings;  // outer first
  LonLat min, max;
  bool contains(LonLat p) const;
};

class CityPackage {
 public:
  // Opens and checks a package; throws std::runtime_error with the reason when
  // the file is not a whole package.
  explicit CityPackage(const std::filesystem::path& file);
  ~CityPackage();
  CityPackage(const CityPackage&) = delete;
  CityPackage& operator=(const CityPackage&) = delete;

  const std::filesystem::path& file() const { return file_; }
  const std::string& code() const { return code_; }
  const std::string& name() const { return name_; }
  const std::string& province() const { return province_; }
  int version() const { return version_; }
  bool covers(LonLat p) const;

  const std::vector<LonLat>& nodes() const { return nodes_; }
  const std::vector<RoadEdge>& edges() const { return edges_; }
  const std::vector<Stop>& stops() const { return stops_; }
  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<Area>& areas() const { return areas_; }

  // The file's connection for queries, with the lock to hold while using it.
  sqlite3* db() const { return db_; }
  std::mutex& lock() const { return lock_; }
  // A statement of the file prepared once and kept for the package's life
  // (nothing when the SQL does not prepare). Used under lock(); the caller
  // resets it when done.
  platform::store::Statement* statement(const std::string& sql) const;

 private:
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  mutable std::mutex lock_;
  mutable std::unordered_map<std::string, platform::store::Statement> statements_;
  std::string code_, name_, province_;
  int version_ = 0;
  LonLat min_, max_;
  std::vector<LonLat> nodes_;
  std::vector<RoadEdge> edges_;
  std::vector<Stop> stops_;
  std::vector<Line> lines_;
  std::vector<Area> areas_;
};

}  // namespace citysim::geo
