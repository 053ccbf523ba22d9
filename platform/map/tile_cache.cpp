/*
 * Keeps tile images in a least-recently-used cache with a byte budget, and draws their pixels from
 * a pool of same-size mapped buffers. A pooled image's shared pointer has a deleter that hands the
 * buffer back to the pool when the last holder lets go. The pool keeps the buffer waiting for the
 * next tile of that size. The cache counts pooled memory through the pool's bytesOut and
 * bytesWaiting, and unpooled images by their own cost, so each byte is counted once. Only the pool
 * has a mutex, because its deleters run on whatever thread drops the last reference.
 */
#include "platform/map/tile_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/render/image.h"

namespace platform::map {

std::uint32_t* TilePixelPool::map(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::uint32_t*>(p);
}

void TilePixelPool::unmap(std::uint32_t* words, size_t bytes) { ::munmap(words, bytes); }

TilePixelPool::~TilePixelPool() {
  for (auto* words : waiting_) unmap(words, bufferBytes_);
}

// Size is width × height × 4 bytes: a 512×512 tile takes 1,048,576 bytes. A zero or negative size
// gets an ordinary image that the pool does not track.
std::shared_ptr<platform::render::Image> TilePixelPool::makeImage(int pixelWidth, int pixelHeight, double scale) {
  const size_t bytes = size_t(std::max(pixelWidth, 0)) * size_t(std::max(pixelHeight, 0)) * 4;
  if (bytes == 0) return platform::render::Image::create(pixelWidth, pixelHeight, scale);
  std::uint32_t* words = nullptr;
  std::vector<std::uint32_t*> otherSize;
  size_t otherBytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (bufferBytes_ != bytes) {  // the scale changed: the waiting buffers fit no tile now
      otherSize.swap(waiting_);
      otherBytes = std::exchange(bufferBytes_, bytes);
    }
    if (!waiting_.empty()) {
      words = waiting_.back();
      waiting_.pop_back();
    }
  }
  // Buffers of the old size are unmapped outside the lock, so no munmap call holds the mutex.
  for (auto* w : otherSize) unmap(w, otherBytes);
  // If mmap fails, the tile still gets an ordinary image; owns() is then false for it, and the
  // cache charges its full cost.
  if (!words && !(words = map(bytes))) return platform::render::Image::create(pixelWidth, pixelHeight, scale);
  {
    std::lock_guard lock(mutex_);
    out_.insert(words);
    bytesOut_ += bytes;
  }
  // If the pool has gone by release time (or was never owned by a shared_ptr, leaving weak empty),
  // the deleter unmaps the buffer itself.
  std::weak_ptr<TilePixelPool> weak = weak_from_this();
  std::shared_ptr<std::uint32_t[]> pixels(words, [weak, bytes](std::uint32_t* w) {
    if (auto pool = weak.lock())
      pool->giveBack(w, bytes);
    else
      unmap(w, bytes);
  });
  return platform::render::Image::adopt(pixelWidth, pixelHeight, scale, std::move(pixels));
}

void TilePixelPool::giveBack(std::uint32_t* words, size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    out_.erase(words);
    bytesOut_ -= bytes;
    // A buffer of a size the pool no longer hands out is unmapped instead of waiting.
    if (bytes == bufferBytes_) {
      waiting_.push_back(words);
      return;
    }
  }
  unmap(words, bytes);
}

bool TilePixelPool::owns(const platform::render::Image* image) const {
  if (!image) return false;
  std::lock_guard lock(mutex_);
  return out_.count(image->data()) != 0;
}

size_t TilePixelPool::bytesOut() const {
  std::lock_guard lock(mutex_);
  return bytesOut_;
}

size_t TilePixelPool::bytesWaiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size() * bufferBytes_;
}

void TilePixelPool::trim(size_t bytes) {
  std::vector<std::uint32_t*> freed;
  size_t each = 0;
  {
    std::lock_guard lock(mutex_);
    each = bufferBytes_;
    // Frees from the back until the waiting bytes fit: five 1 MiB buffers trimmed to 2.5 MiB keep
    // two.
    while (!waiting_.empty() && waiting_.size() * bufferBytes_ > bytes) {
      freed.push_back(waiting_.back());
      waiting_.pop_back();
    }
  }
  for (auto* w : freed) unmap(w, each);
}

TileCache::TileCache(size_t capacityBytes) : capacity_(capacityBytes) {}

size_t TileCache::bytes() const { return bytes_ + pool_->bytesOut() + pool_->bytesWaiting(); }

std::shared_ptr<platform::render::Image> TileCache::makeTileImage(int pixelWidth, int pixelHeight, double scale) {
  const size_t need = size_t(std::max(pixelWidth, 0)) * size_t(std::max(pixelHeight, 0)) * 4;
  while (!lru_.empty() && bytes() + need > capacity_ && pool_->bytesWaiting() < need) dropLeastRecent();
  return pool_->makeImage(pixelWidth, pixelHeight, scale);
}

size_t TileCache::costOf(const platform::render::Image* image) {
  return image ? size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4 : 0;
}

std::shared_ptr<platform::render::Image> TileCache::get(TileKey key, bool* fresh) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // Moves the entry to the front as most recent; peek leaves the order alone.
  lru_.splice(lru_.begin(), lru_, it->second);
  if (fresh) *fresh = it->second->fresh;
  return it->second->image;
}

std::shared_ptr<platform::render::Image> TileCache::peek(TileKey key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second->image;
}

void TileCache::put(TileKey key, std::shared_ptr<platform::render::Image> image, bool fresh) {
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  // A pooled image is charged 0 here, because its buffer is already counted in the pool's
  // bytesOut.
  size_t cost = pool_->owns(image.get()) ? 0 : costOf(image.get());
  lru_.push_front({key, std::move(image), cost, fresh});
  index_[key] = lru_.begin();
  bytes_ += cost;
  evict();
}

void TileCache::dropLeastRecent() {
  bytes_ -= lru_.back().cost;
  index_.erase(lru_.back().key);
  lru_.pop_back();  // a pooled tile's buffer waits in the pool, unless someone still shows it
}

void TileCache::evict() {
  // Waiting buffers go before tiles. The newest tile stays even when it alone
  // is over the capacity: the screen needs it.
  for (size_t total = bytes(); total > capacity_; total = bytes()) {
    if (size_t waiting = pool_->bytesWaiting()) {
      // Trims only the excess: at 10 MiB total, 8 MiB capacity and 3 MiB waiting, 1 MiB stays
      // waiting. If the excess exceeds what waits, all of it goes and later rounds drop tiles.
      pool_->trim(waiting > total - capacity_ ? waiting - (total - capacity_) : 0);
    } else if (lru_.size() > 1) {
      // A dropped tile still shown elsewhere frees nothing yet, so the loop may drop several.
      dropLeastRecent();
    } else {
      break;
    }
  }
}

void TileCache::markAllStale() {
  for (auto& e : lru_) e.fresh = false;
}

void TileCache::clear() {
  // Pooled buffers leave bytesOut only as their images are released elsewhere.
  lru_.clear();
  index_.clear();
  bytes_ = 0;
}

void TileCache::setCapacity(size_t bytes) {
  capacity_ = bytes;
  evict();
}

std::vector<TileKey> tilesCovering(const MapRect& rect, int zoom) {
  // n tiles per side, each kWorldMapPoints / n wide; indices are clamped to 0..n−1. A rect whose
  // max edge falls exactly on a tile boundary also lists the tile beyond it.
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
