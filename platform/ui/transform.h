#pragma once
// A view's transform, applied about the view's centre: a turn by a whole
// number of quarter turns, then a scale, then a translation. That is all the
// screens use (the drag-back picture shrinks, panels slide, a strip of rows is
// turned to run across the screen), so there is no free rotation or shear.
#include <cmath>
#include <numbers>

#include "platform/base/geometry.h"

namespace platform::ui {

struct Transform {
  double sx = 1, sy = 1, tx = 0, ty = 0;
  // Quarter turns clockwise on the screen (y grows downwards), 0 to 3.
  int turns = 0;

  static Transform identity() { return {}; }
  static Transform scale(double sx, double sy) { return {sx, sy, 0, 0}; }
  static Transform translation(double tx, double ty) { return {1, 1, tx, ty}; }
  // A turn by the angle rounded to whole quarter turns; positive is clockwise
  // on the screen, so -pi/2 makes a table's rows run from left to right.
  static Transform rotation(double radians) {
    long q = std::lround(radians / (std::numbers::pi / 2)) % 4;
    return {1, 1, 0, 0, static_cast<int>(q < 0 ? q + 4 : q)};
  }
  // This transform followed by a translation / a scale of its result.
  Transform translated(double dx, double dy) const { return {sx, sy, tx + dx, ty + dy, turns}; }
  Transform scaled(double fx, double fy) const { return {sx * fx, sy * fy, tx * fx, ty * fy, turns}; }

  bool isIdentity() const { return sx == 1 && sy == 1 && tx == 0 && ty == 0 && turns == 0; }
  bool isInvertible() const { return sx != 0 && sy != 0; }
  // The turn swaps a view's width and height on the screen.
  bool swapsAxes() const { return turns % 2 != 0; }
  double radians() const { return turns * std::numbers::pi / 2; }
  platform::base::Point apply(platform::base::Point p) const {
    platform::base::Point r = turned(p, turns);
    return {r.x * sx + tx, r.y * sy + ty};
  }
  platform::base::Point invert(platform::base::Point p) const {
    return turned({(p.x - tx) / sx, (p.y - ty) / sy}, (4 - turns) % 4);
  }
  bool operator==(const Transform&) const = default;

 private:
  static platform::base::Point turned(platform::base::Point p, int quarterTurns) {
    switch (quarterTurns) {
      case 1:
        return {-p.y, p.x};
      case 2:
        return {-p.x, -p.y};
      case 3:
        return {p.y, -p.x};
      default:
        return p;
    }
  }
};

}  // namespace platform::ui
