#pragma once
// Route geometry: the service's coordinate texts ("lon,lat;lon,lat") as map
// polylines, and the map rect that holds a set of overlays, points or
// annotations, so that a route can be drawn and the map fitted to it.
// Invalid arguments to the rect operations are logged and give the zero rect.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/map/projection.h"
#include "platform/map/search_types.h"

namespace platform::map {
class Annotation;
class Overlay;
class Polyline;
}  // namespace platform::map

class CommonUtility {
 public:
  using Coordinates = std::vector<platform::map::Coordinate>;
  using Overlays = std::vector<std::shared_ptr<platform::map::Overlay>>;

  // Points of a text: the separator (default ",") becomes ",", the parts are
  // read in pairs of longitude and latitude; a trailing odd value is dropped
  // and a part that is not a number reads as 0. Nothing for no text.
  static std::optional<Coordinates> coordinatesForString(const std::optional<std::string>& text,
                                                         const std::string& token = ",");
  // A polyline of a ";"-joined text; none for an empty text or one without a complete point.
  static std::shared_ptr<platform::map::Polyline> polylineForCoordinateString(const std::string& text);
  static std::shared_ptr<platform::map::Polyline> polylineForStep(const platform::map::Step* step);
  static std::shared_ptr<platform::map::Polyline> polylineForBusLine(const platform::map::BusLine* line);
  // The first and the last point of a polyline; none for no polyline.
  static std::optional<platform::map::Coordinate> firstPoint(const std::shared_ptr<platform::map::Polyline>& line);
  static std::optional<platform::map::Coordinate> lastPoint(const std::shared_ptr<platform::map::Polyline>& line);

  static platform::map::MapRect mapRectForOverlays(const Overlays& overlays);
  static platform::map::MapRect mapRectUnion(const std::vector<platform::map::MapRect>& rects);
  static platform::map::MapRect unionMapRect(const platform::map::MapRect& a, const platform::map::MapRect& b);
  static platform::map::MapRect minMapRectForMapPoints(const std::vector<platform::map::MapPoint>& points);
  static platform::map::MapRect minMapRectForAnnotations(
      const std::vector<std::shared_ptr<platform::map::Annotation>>& annotations);

  // Whole polyline sets with a connector wherever two pieces do not meet
  // (no minimum length); route drawing itself goes through NaviRoute.
  static Overlays polylinesForWalking(const platform::map::Walking* walking);
  static Overlays polylinesForPath(const platform::map::Path* path);
  static Overlays polylinesForSegment(const platform::map::Segment* segment);
  static Overlays polylinesForTransit(const platform::map::Transit* transit);
};
