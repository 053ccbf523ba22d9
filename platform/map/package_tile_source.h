#pragma once
// The map's picture drawn from the installed city packages: land, water,
// parks, buildings (zoom 15 and closer), roads by class with casings,
// one-way arrows, district lines, live traffic over the roads and names that
// never overlap. While there is traffic the roads are drawn white with grey
// casings, so that the traffic's colours stand apart from them. Zoom 3–19; a
// tile that no package covers is null.
//
// drawTile runs on any number of background threads at once: each query takes
// a package connection of its own, and the only lock is held just long enough
// to take the current package list or traffic. The packages open at the first
// draw after construction or reload(), not on the caller's thread; the
// sources that withTraffic makes share them.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/map/tile_source.h"

namespace platform::map {

class TilePackage;

inline constexpr int kMinTileZoom = 3;
inline constexpr int kMaxTileZoom = 19;

class PackageTileSource : public TileSource {
 public:
  using PackageList = std::function<std::vector<std::filesystem::path>()>;

  // Draws packagesToDraw().
  PackageTileSource();
  // Draws the files the list names, asked again on each reload.
  explicit PackageTileSource(PackageList list);
  ~PackageTileSource() override;

  std::shared_ptr<platform::render::Image> drawTile(TileKey key, double scale) override;
  std::shared_ptr<platform::render::Image> drawTileInto(TileKey key,
                                                        std::shared_ptr<platform::render::Image> into) override;
  // The congestion drawn over the roads of the tiles this source draws from
  // now on; empty: none. For a source of one's own (a tool's): a map takes
  // its traffic with withTraffic, leaving the source it shares alone.
  void setTraffic(std::vector<TrafficRoad> roads);
  std::shared_ptr<TileSource> withTraffic(std::vector<TrafficRoad> roads) override;
  void reload() override;

  // A name as a tile shows it: the map rect its box covers.
  struct Label {
    std::string text;
    MapRect box;
  };
  // The names drawTile draws on that tile.
  std::vector<Label> labelsForTile(TileKey key);

  struct TrafficLine;

 private:
  struct Packages;
  struct Shared;
  PackageTileSource(std::shared_ptr<Shared> shared, std::vector<TrafficRoad> roads);
  std::shared_ptr<const Packages> packages();
  // Draws into the image that `canvas` gives once the tile is known to have a package.
  std::shared_ptr<platform::render::Image> draw(
      TileKey key, double scale, const std::function<std::shared_ptr<platform::render::Image>()>& canvas);

  std::shared_ptr<Shared> shared_;  // the package list and the packages open now
  std::mutex mutex_;                // guards traffic_ only
  std::shared_ptr<const std::vector<TrafficLine>> traffic_;
};

}  // namespace platform::map
