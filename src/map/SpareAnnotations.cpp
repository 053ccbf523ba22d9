/*
 * Gives the bodies that the spare pins and overlays keep out of line: the cloud pin's title and
 * the geocode pin's subtitle as formatted text, the square bounds that both circle overlays take
 * from squareAround, and the resource tile loader. The loader builds a tile's path from its key,
 * loads the picture from the bundle and calls the result once, with either the picture or an
 * error.
 */
#include "src/map/SpareAnnotations.h"

#include <fmt/core.h>

#include "platform/render/image.h"
#include "src/Utility/Customm/UICustommFile.h"

using platform::map::Coordinate;
using platform::map::MapRect;

std::string CloudPOIAnnotation::title() const { return fmt::format("ID:{} {}", cloudPOI_.uid, cloudPOI_.name); }

std::string GeocodeAnnotation::subtitle() const {
  return fmt::format("<{:+.6f}, {:+.6f}>", geocode_.location.latitude, geocode_.location.longitude);
}

// Both axes use the scale at the centre's latitude, so a 5,000 m radius gives a square 10,000 m on
// a side there; radius 0 gives an empty rect at the point.
MapRect squareAround(Coordinate center, double radiusMeters) {
  const auto point = platform::map::mapPointForCoordinate(center);
  const double half = radiusMeters * platform::map::mapPointsPerMeterAtLatitude(center.latitude);
  return {{point.x - half, point.y - half}, {2 * half, 2 * half}};
}

CustomOverlay::CustomOverlay(Coordinate center, double radiusMeters)
    : center_(center), radius_(radiusMeters), bounds_(squareAround(center, radiusMeters)) {}

std::shared_ptr<TwinCircleOverlay> TwinCircleOverlay::twinCircle(Coordinate leftCenter, double leftRadius,
                                                                 Coordinate rightCenter, double rightRadius) {
  auto twin = std::make_shared<TwinCircleOverlay>();
  twin->leftCenter_ = leftCenter;
  twin->leftRadius_ = leftRadius;
  twin->rightCenter_ = rightCenter;
  twin->rightRadius_ = rightRadius;
  // For example, centres (30, 120) and (32, 122) give the midpoint (31, 121).
  twin->coordinate_ = {(leftCenter.latitude + rightCenter.latitude) / 2,
                       (leftCenter.longitude + rightCenter.longitude) / 2};
  twin->bounds_ =
      platform::map::unionRect(squareAround(leftCenter, leftRadius), squareAround(rightCenter, rightRadius));
  return twin;
}

std::string ResourceTileOverlay::tilePath(const platform::map::TileKey& key) {
  // For example, zoom 12, x 3400 and y 1600 give localtiles/12/12_3400_1600.png.
  return fmt::format("{}/{}/{}_{}_{}.png", kFolder, key.zoom, key.zoom, key.x, key.y);
}

void ResourceTileOverlay::loadTile(platform::map::TileKey key, platform::map::TileResult result) {
  std::shared_ptr<platform::render::Image> image;
  // A missing bundle path and an unloadable file both leave image null, so both end in the same
  // error answer.
  if (auto file = UICustommFile::getBundleFilePath(tilePath(key), "")) image = platform::render::Image::loadFile(*file);
  if (image)
    result(image, std::nullopt);
  else
    result(nullptr, platform::map::TileLoadError{-1, "load tile data error"});
}
