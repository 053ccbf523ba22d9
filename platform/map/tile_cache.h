#pragma once
// The map's raster tiles, drawn and kept by key. The cache holds at most a
// byte budget of pixels: adding past it drops the tiles used least recently,
// so panning across a city does not make memory grow. A tile may be marked
// stale (the traffic changed): it still shows until its fresh picture comes.
// Main thread only, except the pixel pool.
//
// Tiles are drawn on the background thread and dropped on the main one; left
// to the allocator, their freed pixels stay scattered in per-thread heaps
// and the process keeps growing past the cap. So the cache owns its tiles'
// pixel buffers: a dropped tile's buffer waits in the pool for the next tile,
// and the cap counts the waiting buffers as well as the tiles.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/map/tile_source.h"

namespace platform::render {
class Image;
}

namespace platform::map {

// Pixel buffers of one size for tile images, recycled. An image made here
// gives its buffer back when its last holder lets it go, from any thread;
// buffers are mapped straight from the system, so one freed is gone from
// the process at once. Thread-safe.
class TilePixelPool : public std::enable_shared_from_this<TilePixelPool> {
 public:
  // An image of the size: a waiting buffer when one fits (its pixels are
  // what the last tile left: the drawer paints every one), else a new one.
  std::shared_ptr<platform::render::Image> makeImage(int pixelWidth, int pixelHeight, double scale);
  // Whether the image's pixels are one of this pool's buffers.
  bool owns(const platform::render::Image* image) const;
  // Buffers handed out and not back yet (tiles in the cache, tiles being drawn).
  size_t bytesOut() const;
  // Buffers waiting for a tile.
  size_t bytesWaiting() const;
  // Frees waiting buffers until at most `bytes` of them are left.
  void trim(size_t bytes);
  ~TilePixelPool();

 private:
  static std::uint32_t* map(size_t bytes);
  static void unmap(std::uint32_t* words, size_t bytes);
  void giveBack(std::uint32_t* words, size_t bytes);

  mutable std::mutex mutex_;
  size_t bufferBytes_ = 0;  // the size of every waiting buffer
  std::vector<std::uint32_t*> waiting_;
  std::unordered_set<const std::uint32_t*> out_;
  size_t bytesOut_ = 0;
};

class TileCache {
 public:
  // 32 MiB: a phone screen's tiles at zoom 16 several times over, at scale 2.
  static constexpr size_t kDefaultCapacity = size_t(32) << 20;

  explicit TileCache(size_t capacityBytes = kDefaultCapacity);

  // An image to draw a new tile into, from the pool (every pixel to be painted). The cap has room
  // for it first: the least recently used tiles go until a buffer is free.
  std::shared_ptr<platform::render::Image> makeTileImage(int pixelWidth, int pixelHeight, double scale);

  // The tile and whether it is fresh; null when absent. Counts as a use.
  std::shared_ptr<platform::render::Image> get(TileKey key, bool* fresh = nullptr);
  // Looks without counting as a use (for the coarser stand-ins of missing tiles).
  std::shared_ptr<platform::render::Image> peek(TileKey key) const;
  // Adds or replaces a tile (fresh unless told: a drawing begun before the
  // tiles went stale shows until its redrawing comes), then drops the least
  // recently used tiles past the capacity.
  void put(TileKey key, std::shared_ptr<platform::render::Image> image, bool fresh = true);
  bool contains(TileKey key) const { return index_.count(key) != 0; }
  void markAllStale();
  void clear();

  size_t capacity() const { return capacity_; }
  void setCapacity(size_t bytes);
  // What the cap counts: the pool's buffers (tiles held, tiles being drawn,
  // buffers waiting) and the tiles whose pixels are not the pool's.
  size_t bytes() const;
  size_t count() const { return index_.size(); }
  const TilePixelPool& pool() const { return *pool_; }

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
    size_t cost = 0;  // 0 for the pool's: the pool counts those
    bool fresh = true;
  };
  void evict();
  void dropLeastRecent();

  size_t capacity_;
  std::shared_ptr<TilePixelPool> pool_ = std::make_shared<TilePixelPool>();
  size_t bytes_ = 0;      // the tiles whose pixels are not the pool's
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<TileKey, std::list<Entry>::iterator, Hash> index_;
};

// The tiles of one zoom that a map rect touches, row by row (within the world).
std::vector<TileKey> tilesCovering(const MapRect& rect, int zoom);

}  // namespace platform::map
