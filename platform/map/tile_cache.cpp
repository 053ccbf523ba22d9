#include "platform/map/tile_cache.h"

#include <algorithm>
#include <cmath>

#include "platform/render/image.h"

namespace platform::map {

size_t TileCache::costOf(const platform::render::Image* image) {
  return image ? size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4 : 0;
}

std::shared_ptr<platform::render::Image> TileCache::get(TileKey key, bool* fresh) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second);
  if (fresh) *fresh = it->second->fresh;
  return it->second->image;
}

std::shared_ptr<platform::render::Image> TileCache::peek(TileKey key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second->image;
}

void TileCache::put(TileKey key, std::shared_ptr<platform::render::Image> image) {
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  size_t cost = costOf(image.get());
  lru_.push_front({key, std::move(image), cost, true});
  index_[key] = lru_.begin();
  bytes_ += cost;
  evict();
}

void TileCache::evict() {
  // The newest tile stays even when it alone is over the capacity: the screen needs it.
  while (bytes_ > capacity_ && lru_.size() > 1) {
    bytes_ -= lru_.back().cost;
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
}

void TileCache::markAllStale() {
  for (auto& e : lru_) e.fresh = false;
}

void TileCache::clear() {
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

void TileCache::setCapacity(size_t bytes) {
  capacity_ = bytes;
  evict();
}

std::vector<TileKey> tilesCovering(const MapRect& rect, int zoom) {
  int n = 1 << zoom;
  double side = kWorldMapPoints / n;
  int x0 = std::max(0, int(std::floor(rect.minX() / side))), x1 = std::min(n - 1, int(std::floor(rect.maxX() / side)));
  int y0 = std::max(0, int(std::floor(rect.minY() / side))), y1 = std::min(n - 1, int(std::floor(rect.maxY() / side)));
  std::vector<TileKey> keys;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) keys.push_back({x, y, zoom});
  return keys;
}

}  // namespace platform::map
