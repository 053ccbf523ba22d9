#pragma once
// One city package opened read-only for drawing tiles. The file is checked
// once when opened (a package that is not whole is refused); queries then run
// on a small pool of connections, one per drawing thread at a time, so tiles
// draw in parallel without a lock held while they draw. Private to the
// package tile source.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/map/projection.h"

namespace platform::map {

// A polyline or ring in map points; areas hold their rings, the outer one first.
using MapPath = std::vector<MapPoint>;

struct TileFeature {
  std::int64_t id = 0;
  std::string kind, cls, name;
  int shape = 0;  // 1 point, 2 line, 3 area
  int layer = 0;
  bool oneway = false;
  std::vector<MapPath> parts;
  MapRect box;
};

struct TileArea {
  std::int64_t id = 0;
  int level = 0;  // 4 province, 5 city, 6 district, 8 township
  std::string name;
  std::vector<MapPath> rings;
  MapRect box;
};

// Which features a query wants, asked with kind, class and box before the geometry is read.
using FeatureFilter = std::function<bool(std::string_view kind, std::string_view cls, const MapRect& box)>;

class TilePackage {
 public:
  // Nothing when the file is missing or not a whole package.
  static std::shared_ptr<TilePackage> open(const std::filesystem::path& file);
  ~TilePackage();
  TilePackage(const TilePackage&) = delete;
  TilePackage& operator=(const TilePackage&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // The extent of the package's data: tiles outside it are not its own.
  const MapRect& extent() const { return extent_; }

  // Features whose box meets rect; only named ones when namedOnly.
  std::vector<TileFeature> features(const MapRect& rect, const FeatureFilter& filter, bool namedOnly = false);
  // Administrative areas of at least minLevel whose box meets rect.
  std::vector<TileArea> areas(const MapRect& rect, int minLevel);

 private:
  struct Connection;
  class Lease;
  TilePackage(std::filesystem::path file, MapRect extent);
  std::unique_ptr<Connection> takeConnection();
  void giveBack(std::unique_ptr<Connection> connection);

  std::filesystem::path file_;
  MapRect extent_;
  std::mutex poolMutex_;  // guards pool_ only; never held while querying
  std::vector<std::unique_ptr<Connection>> pool_;
};

// "lon,lat;lon,lat|…" as map points, one path per '|'-separated part;
// unreadable points are skipped.
std::vector<MapPath> parseGeometry(std::string_view text);

}  // namespace platform::map
