#pragma once
// What the map view asks for its picture: one 256-point tile at a time, drawn
// on the background queue. The view keeps the drawn tiles in its own cache;
// a source keeps no pictures.
#include <memory>
#include <vector>

#include "platform/base/color.h"
#include "platform/map/projection.h"

namespace platform::render {
class Image;
}

namespace platform::map {

// Tile x, y at a zoom: the world is 2^zoom tiles across; tile (0, 0) is the north-west one.
struct TileKey {
  int x = 0, y = 0, zoom = 0;
  bool operator==(const TileKey&) const = default;
};

inline constexpr double kTilePoints = 256;

// The colour of bare land: the ground of every drawn tile, and what the map
// view shows where a tile is not ready yet.
platform::base::Color landColor();

// The map rect a tile covers.
MapRect mapRectForTile(TileKey key);

// A road's congestion, as the live-traffic layer draws it.
struct TrafficRoad {
  std::vector<Coordinate> points;
  int status = 1;  // 1 smooth, 2 slow, 3 congested, 4 blocked
};

class TileSource {
 public:
  virtual ~TileSource() = default;
  // Thread-safe; called on the background queue, several tiles at once. The
  // tile at `scale` pixels per point; null when no package covers it (the
  // view shows the land colour).
  virtual std::shared_ptr<platform::render::Image> drawTile(TileKey key, double scale) = 0;
  // The same, drawn into `into`: an image of the tile's size in
  // pixels, at the tile's scale, that the view's cache hands out so that the
  // pixels of dropped tiles are used again; they hold an old tile, so the
  // source paints every pixel. Answers `into` once drawn, or what drawTile
  // answers. By default it is drawTile at the image's scale.
  virtual std::shared_ptr<platform::render::Image> drawTileInto(TileKey key,
                                                                std::shared_ptr<platform::render::Image> into);
  // The congestion drawn over the roads of tiles drawn from now on; empty: none.
  virtual void setTraffic(std::vector<TrafficRoad> roads) = 0;
  // Reopens the packages (packagesToDraw()) after an install or delete.
  virtual void reload() = 0;
};

}  // namespace platform::map
