#pragma once
// One city package opened by the stand-in server's geographic service: the
// SQLite file for places and map features, and in memory what routing needs
// (road graph, stops, lines, administrative areas). Read-only after loading;
// each reader of the file queries it on a connection of its own.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

  struct Connection;
  // One reader's hold on a read-only connection to the file, given back when
  // the reader goes. Readers do not wait on each other: the package keeps
  // readers() connections, all opened with the package so that every one
  // reads the file it loaded even once that file is replaced or removed; a
  // reader past them waits for the first to come back.
  class Reader {
   public:
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&&) = delete;
    ~Reader();

    sqlite3* db() const;
    // A statement of this connection prepared once and kept for the package's
    // life (nothing when the SQL does not prepare); the caller resets it when done.
    platform::store::Statement* statement(const std::string& sql);

   private:
    friend class CityPackage;
    Reader(const CityPackage& package, std::unique_ptr<Connection> connection);
    const CityPackage* package_;
    std::unique_ptr<Connection> connection_;
  };
  Reader reader() const;

  // Connections of a package: one for each of the server's handlers (one a core, at least 8),
  // at most 16 (each is a descriptor).
  static std::size_t readers();

 private:
  std::filesystem::path file_;
  mutable std::mutex poolLock_;
  mutable std::condition_variable poolFreed_;
  mutable std::vector<std::unique_ptr<Connection>> idle_;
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
