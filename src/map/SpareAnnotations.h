#pragma once
// Annotations and overlays of the map framework that no screen creates yet:
// pins that wrap answers of the search service (an input tip, a map-cloud
// point, a forward-geocoding answer), a pin with a picture sequence, and
// simple shapes (a circle by centre and radius, two circles as one overlay,
// tiles from the app's own resources). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/map/annotation.h"
#include "platform/map/overlay.h"
#include "platform/map/search_types.h"

namespace platform::render {
class Image;
}

class AnimatedAnnotation : public platform::map::Annotation {
 public:
  explicit AnimatedAnnotation(platform::map::Coordinate coordinate) : coordinate_(coordinate) {}
  platform::map::Coordinate coordinate() const override { return coordinate_; }
  void setCoordinate(platform::map::Coordinate c) override { coordinate_ = c; }
  std::string title() const override { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::string subtitle() const override { return subtitle_; }
  void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
  const std::vector<std::shared_ptr<platform::render::Image>>& animatedImages() const { return animatedImages_; }
  void setAnimatedImages(std::vector<std::shared_ptr<platform::render::Image>> images) {
    animatedImages_ = std::move(images);
  }

 private:
  platform::map::Coordinate coordinate_;
  std::string title_, subtitle_;
  std::vector<std::shared_ptr<platform::render::Image>> animatedImages_;
};

// An input tip: its name over its district.
class TipAnnotation : public platform::map::Annotation {
 public:
  explicit TipAnnotation(platform::map::Tip tip) : tip_(std::move(tip)) {}
  const platform::map::Tip& tip() const { return tip_; }
  platform::map::Coordinate coordinate() const override { return tip_.location; }
  std::string title() const override { return tip_.name; }
  std::string subtitle() const override { return tip_.district; }

 private:
  platform::map::Tip tip_;
};

// A map-cloud point: "ID:<uid> <name>" over its address.
class CloudPOIAnnotation : public platform::map::Annotation {
 public:
  explicit CloudPOIAnnotation(platform::map::CloudPoi poi) : cloudPOI_(std::move(poi)) {}
  const platform::map::CloudPoi& cloudPOI() const { return cloudPOI_; }
  platform::map::Coordinate coordinate() const override { return cloudPOI_.location; }
  std::string title() const override;
  std::string subtitle() const override { return cloudPOI_.address; }

 private:
  platform::map::CloudPoi cloudPOI_;
};

// A forward-geocoding answer: its address over its point written out.
class GeocodeAnnotation : public platform::map::Annotation {
 public:
  explicit GeocodeAnnotation(platform::map::Geocode geocode) : geocode_(std::move(geocode)) {}
  const platform::map::Geocode& geocode() const { return geocode_; }
  platform::map::Coordinate coordinate() const override { return geocode_.location; }
  std::string title() const override { return geocode_.formattedAddress; }
  // "<+latitude, +longitude>" with six decimals.
  std::string subtitle() const override;

 private:
  platform::map::Geocode geocode_;
};

// A circle of a radius in metres, as an overlay of its own drawing.
class CustomOverlay : public platform::map::Overlay {
 public:
  CustomOverlay(platform::map::Coordinate center, double radiusMeters);
  platform::map::Coordinate coordinate() const override { return center_; }
  // The square about the centre's map point whose half side is the radius in
  // map points at the centre's latitude (empty for radius 0).
  platform::map::MapRect boundingMapRect() const override { return bounds_; }
  double radius() const { return radius_; }

 private:
  platform::map::Coordinate center_;
  double radius_;
  platform::map::MapRect bounds_;
};

// Two circles, left and right, as one shape.
class TwinCircleOverlay : public platform::map::Shape {
 public:
  static std::shared_ptr<TwinCircleOverlay> twinCircle(platform::map::Coordinate leftCenter, double leftRadius,
                                                       platform::map::Coordinate rightCenter, double rightRadius);
  // The midpoint of the two centres.
  platform::map::Coordinate coordinate() const override { return coordinate_; }
  // The union of the two circles' squares.
  platform::map::MapRect boundingMapRect() const override { return bounds_; }
  platform::map::Coordinate leftCenter() const { return leftCenter_; }
  double leftRadius() const { return leftRadius_; }
  platform::map::Coordinate rightCenter() const { return rightCenter_; }
  double rightRadius() const { return rightRadius_; }

 private:
  platform::map::Coordinate leftCenter_, rightCenter_, coordinate_;
  double leftRadius_ = 0, rightRadius_ = 0;
  platform::map::MapRect bounds_;
};

// Tiles from the resources: localtiles/<z>/<z>_<x>_<y>.png. A tile that is
// not there answers the error -1 "load tile data error" and no picture.
class ResourceTileOverlay : public platform::map::TileOverlay {
 public:
  static constexpr const char* kFolder = "localtiles";
  static std::string tilePath(const platform::map::TileKey& key);
  void loadTile(platform::map::TileKey key, platform::map::TileResult result) override;
};

// The square about a point whose half side is radius metres in map points at its latitude.
platform::map::MapRect squareAround(platform::map::Coordinate center, double radiusMeters);
