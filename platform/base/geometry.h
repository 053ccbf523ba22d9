/*
 * Plain value types for layout; Rect derives edges, centre, containment, insets and intersections
 * from an origin and a size, always returning new values rather than changing itself.
 */
#pragma once
// Points, sizes and rectangles in points (the toolkit's unit), as on a phone.
#include <algorithm>

namespace platform::base {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct EdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Min and max edges allow a negative width or height: x 10 with width -4 spans 6 to 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  // Empty means no positive area, so a zero-width rect is empty even though its origin is a valid
  // point.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  // Half-open: min edges are inside, max edges are not, so two rects sharing an edge never both
  // contain a point on it.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  Rect insetBy(double dx, double dy) const {
    // Insetting by more than half the size leaves a negative extent, which isEmpty reports as
    // empty.
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
  Rect inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom};
  }
  Rect intersection(const Rect& o) const {
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Disjoint or merely touching rects give a zero rect at the origin; e.g. (0,0,10,10) and
    // (10,0,5,5) touch only at x 10, so they do not intersect.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool intersects(const Rect& o) const { return !intersection(o).isEmpty(); }
  bool operator==(const Rect&) const = default;
};

}  // namespace platform::base
