#pragma once
// What the map view asks for its picture: one 256-point tile at a time, drawn
// on the background queue. The view keeps the drawn tiles in its own cache;
// a source keeps no pictures. One source serves every map of the app, so
// what one map shows of its own (live traffic) is drawn by a source of that
// map's own (withTraffic).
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
  // A source that draws what this one draws with the roads' congestion over
  // it, for one map's own live traffic: this source, and every other map
  // that draws from it, shows none of it. It shares what this one has opened,
  // and a reload of either reaches both. Null: this source draws no traffic.
  virtual std::shared_ptr<TileSource> withTraffic(std::vector<TrafficRoad> roads);
  // Reopens the packages (packagesToDraw()) after an install or delete.
  virtual void reload() = 0;
};

}  // namespace platform::map
