/*
 * Builds the speech-bubble outline as a point list: three pointer points, then four quarter-circle
 * corners of seven points each, 31 points in all.
 */
#include "src/map/BubblePath.h"

#include <cmath>
#include <numbers>

using platform::base::Point;

namespace mapbubble {

namespace {

constexpr int kCornerSteps = 6;

// A quarter circle about centre from angle `from` to `from` + 90° (clockwise on screen).
void addCorner(std::vector<Point>& path, Point centre, double radius, double from) {
  // Steps run from 0 to kCornerSteps inclusive, so each corner's first and last points lie on the
  // straight edges it joins.
  for (int i = 0; i <= kCornerSteps; ++i) {
    // With from = π/2 and i = 3 the angle is π/2 + π/4, halfway round that corner.
    const double a = from + std::numbers::pi / 2 * i / kCornerSteps;
    path.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

}  // namespace

std::vector<Point> bubblePath(const platform::base::Rect& bounds, Pointer pointer, double radius) {
  const double minX = bounds.origin.x, maxX = bounds.origin.x + bounds.size.width;
  const double minY = bounds.origin.y;
  // The pointer's height comes off the box: a box 100 high with a 15-pt pointer has its body end
  // at 85 and the tip at 100.
  const double bottom = bounds.origin.y + bounds.size.height - pointer.height;
  const double tipX = minX + bounds.size.width / 2 + pointer.shift;
  constexpr double pi = std::numbers::pi;
  std::vector<Point> path = {
      {tipX + pointer.halfWidth, bottom}, {tipX, bottom + pointer.height}, {tipX - pointer.halfWidth, bottom}};
  addCorner(path, {minX + radius, bottom - radius}, radius, pi / 2);  // bottom left
  addCorner(path, {minX + radius, minY + radius}, radius, pi);        // top left
  addCorner(path, {maxX - radius, minY + radius}, radius, -pi / 2);   // top right
  addCorner(path, {maxX - radius, bottom - radius}, radius, 0);       // bottom right
  return path;
}

}  // namespace mapbubble
