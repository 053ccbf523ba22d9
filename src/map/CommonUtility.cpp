/*
 * Turns the service's route coordinate texts into map polylines and computes the map rects that
 * bound overlays, points or annotations. coordinatesForString splits a text and reads it as
 * longitude,latitude pairs. The step and bus-line helpers each build one polyline from it, and the
 * walking, path, segment and transit builders gather these in route order, adding a dashed
 * connector wherever one piece ends away from where the next begins. The rect operations feed each
 * other (overlays into the union, annotations into the points version), and bad input logs a
 * warning and gives the default rect.
 */
#include "src/map/CommonUtility.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/base/record_reader.h"
#include "platform/map/annotation.h"
#include "platform/map/overlay.h"
#include "src/map/NaviRoute.h"

using platform::map::Coordinate;
using platform::map::MapPoint;
using platform::map::MapRect;
using platform::map::Polyline;

namespace {

// A part that is no number counts as 0.
double degreesIn(const std::string& part) { return platform::base::read::numberIn(part).value_or(0); }

// Keeps empty parts: "a,,b" gives "a", "", "b", a trailing separator adds a final empty part, and
// an empty text gives one empty part, so it reads as no point.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Logs under the caller's name and returns the default-built rect, which callers get in place of a
// result.
MapRect invalidArguments(const char* operation) {
  platform::base::logWarning("{}: 无效的参数.", operation);
  return {};
}

// Draws nothing unless both ends are known, so a piece without points never gets a connector.
void appendConnector(CommonUtility::Overlays& into, std::optional<Coordinate> from, std::optional<Coordinate> to) {
  if (!from || !to) return;
  into.push_back(std::make_shared<LineDashPolyline>(Polyline::withCoordinates({*from, *to})));
}

}  // namespace

std::optional<CommonUtility::Coordinates> CommonUtility::coordinatesForString(const std::optional<std::string>& text,
                                                                              const std::string& token) {
  if (!text) return std::nullopt;
  std::string source = *text;
  const std::string separator = token.empty() ? "," : token;
  // Rewrites every separator to ",", so "116.3,39.9;116.4,40.0" with ";" becomes
  // "116.3,39.9,116.4,40.0".
  if (separator != ",") {
    std::string replaced;
    size_t start = 0;
    for (size_t at; (at = source.find(separator, start)) != std::string::npos; start = at + separator.size())
      replaced += source.substr(start, at - start) + ",";
    source = replaced + source.substr(start);
  }
  const auto parts = split(source, ',');
  // Integer halving drops a lone trailing value: 4 parts give 2 points, and 5 parts also give 2.
  Coordinates points(parts.size() / 2);
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = Coordinate{degreesIn(parts[2 * i + 1]), degreesIn(parts[2 * i])};
  return points;
}

std::shared_ptr<Polyline> CommonUtility::polylineForCoordinateString(const std::string& text) {
  if (text.empty()) return nullptr;
  auto points = coordinatesForString(text, ";");
  // A text without one whole point draws nothing: it counts as missing.
  if (!points || points->empty()) return nullptr;
  return Polyline::withCoordinates(*points);
}

std::optional<Coordinate> CommonUtility::firstPoint(const std::shared_ptr<Polyline>& line) {
  if (!line || line->points().empty()) return std::nullopt;
  return platform::map::coordinateForMapPoint(line->points().front());
}

std::optional<Coordinate> CommonUtility::lastPoint(const std::shared_ptr<Polyline>& line) {
  if (!line || line->points().empty()) return std::nullopt;
  return platform::map::coordinateForMapPoint(line->points().back());
}

std::shared_ptr<Polyline> CommonUtility::polylineForStep(const platform::map::Step* step) {
  return step ? polylineForCoordinateString(step->polyline) : nullptr;
}

std::shared_ptr<Polyline> CommonUtility::polylineForBusLine(const platform::map::BusLine* line) {
  return line ? polylineForCoordinateString(line->polyline) : nullptr;
}

MapRect CommonUtility::mapRectForOverlays(const Overlays& overlays) {
  // Null overlays are skipped; if every one is null, the union below gets no rects and logs under
  // its own name.
  if (overlays.empty()) return invalidArguments(__func__);
  std::vector<MapRect> rects;
  rects.reserve(overlays.size());
  for (const auto& overlay : overlays)
    if (overlay) rects.push_back(overlay->boundingMapRect());
  return mapRectUnion(rects);
}

MapRect CommonUtility::mapRectUnion(const std::vector<MapRect>& rects) {
  if (rects.empty()) return invalidArguments(__func__);
  MapRect result = rects.front();
  for (size_t i = 1; i < rects.size(); ++i) result = unionMapRect(result, rects[i]);
  return result;
}

MapRect CommonUtility::unionMapRect(const MapRect& a, const MapRect& b) {
  // As for screen rects: the box of both, whatever their size.
  const double minX = std::min(a.minX(), b.minX()), minY = std::min(a.minY(), b.minY());
  const double maxX = std::max(a.maxX(), b.maxX()), maxY = std::max(a.maxY(), b.maxY());
  // For a = {0,0,10,10} and b = {20,5,5,5}, the corners run from (0,0) to (25,10), giving
  // {0,0,25,10}.
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}

MapRect CommonUtility::minMapRectForMapPoints(const std::vector<MapPoint>& points) {
  // At least two points are needed; for (1,5) and (4,2) the result is origin (1,2), size (3,3).
  if (points.size() <= 1) return invalidArguments(__func__);
  double minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
  for (const auto& p : points) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  return {{minX, minY}, {std::fabs(maxX - minX), std::fabs(maxY - minY)}};
}

MapRect CommonUtility::minMapRectForAnnotations(
    const std::vector<std::shared_ptr<platform::map::Annotation>>& annotations) {
  // The count is checked before null annotations are dropped, so if nulls leave fewer than two
  // points, the points version logs instead.
  if (annotations.size() < 2) return invalidArguments(__func__);
  std::vector<MapPoint> points;
  for (const auto& a : annotations)
    if (a) points.push_back(platform::map::mapPointForCoordinate(a->coordinate()));
  return minMapRectForMapPoints(points);
}

CommonUtility::Overlays CommonUtility::polylinesForWalking(const platform::map::Walking* walking) {
  if (!walking || walking->steps.empty()) return {};
  Overlays result;
  std::shared_ptr<Polyline> previous;
  for (size_t i = 0; i < walking->steps.size(); ++i) {
    auto line = polylineForStep(&walking->steps[i]);
    // A step with no drawable line clears the previous one, so no connector bridges the gap it
    // leaves.
    if (!line) {
      previous = nullptr;
      continue;
    }
    result.push_back(line);
    // Ends are compared exactly; pieces that already meet get no connector.
    if (previous && lastPoint(previous) != firstPoint(line))
      appendConnector(result, lastPoint(previous), firstPoint(line));
    previous = line;
  }
  return result;
}

CommonUtility::Overlays CommonUtility::polylinesForPath(const platform::map::Path* path) {
  if (!path || path->steps.empty()) return {};
  platform::map::Walking asWalking;
  // A path's steps are copied into a walking so that the same joining rules apply.
  asWalking.steps = path->steps;
  return polylinesForWalking(&asWalking);
}

CommonUtility::Overlays CommonUtility::polylinesForSegment(const platform::map::Segment* segment) {
  if (!segment) return {};
  Overlays result = polylinesForWalking(segment->walking.get());
  const bool walked = !result.empty();
  // Only the segment's first bus line is drawn.
  auto line = segment->buslines.empty() ? nullptr : polylineForBusLine(segment->buslines.front().get());
  if (line) {
    result.push_back(line);
    // The connector runs from the walking's destination to the bus line's start. It is only drawn
    // when the walking drew something, which also means walking is non-null here.
    if (walked && firstPoint(line) != segment->walking->destination)
      appendConnector(result, segment->walking->destination, firstPoint(line));
  }
  return result;
}

CommonUtility::Overlays CommonUtility::polylinesForTransit(const platform::map::Transit* transit) {
  if (!transit || transit->segments.empty()) return {};
  Overlays result;
  for (size_t i = 0; i < transit->segments.size(); ++i) {
    const auto& segment = transit->segments[i];
    auto pieces = polylinesForSegment(&segment);
    result.insert(result.end(), pieces.begin(), pieces.end());
    if (i == 0) continue;
    const auto& before = transit->segments[i - 1];
    std::optional<Coordinate> end, start;
    // The earlier segment ends where its bus line ends. Failing that, it ends at its walking
    // destination, but only if that walking has steps.
    if (!before.buslines.empty()) end = lastPoint(polylineForBusLine(before.buslines.front().get()));
    if (!end && before.walking && !before.walking->steps.empty()) end = before.walking->destination;
    // This segment starts at its first walking step if it has steps, otherwise at its bus line. If
    // that first step yields no line, there is no start and so no connector.
    if (segment.walking && !segment.walking->steps.empty())
      start = firstPoint(polylineForStep(&segment.walking->steps.front()));
    else if (!segment.buslines.empty())
      start = firstPoint(polylineForBusLine(segment.buslines.front().get()));
    appendConnector(result, end, start);
  }
  return result;
}
