/*
 * Shared helpers for tile sources: the land colour, the map rect of a tile key, and the defaults
 * of drawTileInto and withTraffic.
 */
#include "platform/map/tile_source.h"

#include <cmath>

#include "platform/render/image.h"

namespace platform::map {

platform::base::Color landColor() { return platform::base::Color::rgba(244, 241, 234); }

MapRect mapRectForTile(TileKey key) {
  // side = kWorldMapPoints / 2^zoom; at zoom 2, tile (1, 3) starts at (side, 3·side).
  double side = kWorldMapPoints / std::ldexp(1.0, key.zoom);
  return {{key.x * side, key.y * side}, {side, side}};
}

std::shared_ptr<platform::render::Image> TileSource::drawTileInto(TileKey key,
                                                                  std::shared_ptr<platform::render::Image> into) {
  // The default does not draw into `into`: it draws a new image at `into`'s scale, or at scale 1
  // when `into` is null.
  return drawTile(key, into ? into->scale() : 1);
}

std::shared_ptr<TileSource> TileSource::withTraffic(std::vector<TrafficRoad>) { return nullptr; }

}  // namespace platform::map
