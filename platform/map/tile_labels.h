#pragma once
// Which names a tile shows. Neighbouring tiles are drawn apart, on different
// threads and at different times, yet a name that crosses their edge must be
// drawn whole on both or on neither. So the choice is made in map space by a
// rule that looks only at nearby candidates, never at the tile:
//  1. the map is cut into square cells; in each cell the candidate anchored
//     there with the highest priority wins;
//  2. a winner is kept unless its box meets the box of a winner of higher
//     priority.
// Kept names never overlap, and a tile that sees every candidate within
// labelMargin() of itself decides as every other tile does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/map/projection.h"

namespace platform::map {

struct LabelCandidate {
  std::string text;
  MapPoint anchor;        // the centre of the name
  double angle = 0;       // radians, clockwise from east, kept within ±90°
  MapRect box;            // the map rect it covers, with its padding
  int rank = 0;           // higher wins
  std::uint64_t tie = 0;  // breaks equal ranks, the same on every tile
  int style = 0;          // the drawer's own style index
  bool column = false;    // upright characters one under another, as down a steep road
};

// The largest half extent of a label's box, in points: longer names are not shown.
inline constexpr double kMaxLabelHalfExtent = 80;
// The side of a label cell, in points.
inline constexpr double kLabelCellPoints = 128;
// How far around a tile, in points, candidates must be gathered for the rule above: a
// name shown on the tile is anchored within one half extent of it, the winners that
// could overlap it within two more, and their cells reach one cell further.
inline constexpr double labelMargin() { return 3 * kMaxLabelHalfExtent + 2 * kLabelCellPoints; }

// The kept candidates, highest priority first. mapPointsPerPoint: the zoom's scale.
std::vector<LabelCandidate> placeLabels(std::vector<LabelCandidate> candidates, double mapPointsPerPoint);

}  // namespace platform::map
