#pragma once
// The outline of a speech bubble: a rectangle with rounded corners over the
// top of a box and a pointer whose tip stands at the middle of the box's
// bottom edge. The callout bubbles of the map pins draw it. The points run
// from the pointer's right base through its tip and left base, then round
// the corners bottom left, top left, top right and bottom right; the path
// closes back to the first point. Each corner is a quarter circle in a few
// straight steps.
#include <vector>

#include "platform/base/geometry.h"

namespace mapbubble {

struct Pointer {
  double halfWidth = 15;
  double height = 15;
  // How far right of the box's middle the pointer stands (left when negative).
  double shift = 0;
};

std::vector<platform::base::Point> bubblePath(const platform::base::Rect& bounds, Pointer pointer, double radius);

}  // namespace mapbubble
