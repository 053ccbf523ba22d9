#pragma once
// The map's raster tiles, drawn and kept by key. The cache holds at most a
// byte budget of pixels: adding past it drops the tiles used least recently,
// so panning across a city does not make memory grow. A tile may be marked
// stale (the traffic changed): it still shows until its fresh picture comes.
// Main thread only.
#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/map/tile_source.h"

namespace platform::render {
class Image;
}

namespace platform::map {

class TileCache {
 public:
  // 32 MiB: a phone screen's tiles at zoom 16 several times over, at scale 2.
  static constexpr size_t kDefaultCapacity = size_t(32) << 20;

  explicit TileCache(size_t capacityBytes = kDefaultCapacity) : capacity_(capacityBytes) {}

  // The tile and whether it is fresh; null when absent. Counts as a use.
  std::shared_ptr<platform::render::Image> get(TileKey key, bool* fresh = nullptr);
  // Looks without counting as a use (for the coarser stand-ins of missing tiles).
  std::shared_ptr<platform::render::Image> peek(TileKey key) const;
  // Adds or replaces a tile (fresh), then drops the least recently used tiles past the capacity.
  void put(TileKey key, std::shared_ptr<platform::render::Image> image);
  bool contains(TileKey key) const { return index_.count(key) != 0; }
  void markAllStale();
  void clear();

  size_t capacity() const { return capacity_; }
  void setCapacity(size_t bytes);
  size_t bytes() const { return bytes_; }
  size_t count() const { return index_.size(); }

  // A tile's pixel bytes (what the capacity counts).
  static size_t costOf(const platform::render::Image* image);

 private:
  struct Hash {
    size_t operator()(const TileKey& k) const {
      return (size_t(unsigned(k.x)) * 73856093u) ^ (size_t(unsigned(k.y)) * 19349663u) ^ (size_t(k.zoom) * 83492791u);
    }
  };
  struct Entry {
    TileKey key;
    std::shared_ptr<platform::render::Image> image;
    size_t cost = 0;
    bool fresh = true;
  };
  void evict();

  size_t capacity_;
  size_t bytes_ = 0;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<TileKey, std::list<Entry>::iterator, Hash> index_;
};

// The tiles of one zoom that a map rect touches, row by row (within the world).
std::vector<TileKey> tilesCovering(const MapRect& rect, int zoom);

}  // namespace platform::map
