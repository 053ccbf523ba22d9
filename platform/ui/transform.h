#pragma once
// A view's transform: a scale followed by a translation, applied about the
// view's centre. That is all the screens use (the drag-back picture shrinks,
// panels slide), so there is no rotation or shear.
#include <cmath>

#include "platform/base/geometry.h"

namespace platform::ui {

struct Transform {
  double sx = 1, sy = 1, tx = 0, ty = 0;

  static Transform identity() { return {}; }
  static Transform scale(double sx, double sy) { return {sx, sy, 0, 0}; }
  static Transform translation(double tx, double ty) { return {1, 1, tx, ty}; }
  // This transform followed by a translation / a scale of its result.
  Transform translated(double dx, double dy) const { return {sx, sy, tx + dx, ty + dy}; }
  Transform scaled(double fx, double fy) const { return {sx * fx, sy * fy, tx * fx, ty * fy}; }

  bool isIdentity() const { return sx == 1 && sy == 1 && tx == 0 && ty == 0; }
  bool isInvertible() const { return sx != 0 && sy != 0; }
  platform::base::Point apply(platform::base::Point p) const { return {p.x * sx + tx, p.y * sy + ty}; }
  platform::base::Point invert(platform::base::Point p) const { return {(p.x - tx) / sx, (p.y - ty) / sy}; }
  bool operator==(const Transform&) const = default;
};

}  // namespace platform::ui
