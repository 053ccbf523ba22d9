/*
 * Picks the labels a tile draws by a rule applied in map space, so that every tile reaching the
 * same candidates picks the same ones. Candidates are bucketed into square cells by anchor, and
 * each cell keeps its best one by `before`. The cell winners are then sorted by `before`, and each
 * is dropped if its box meets any earlier winner's box.
 */
#include "platform/map/tile_labels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace platform::map {

namespace {
// A strict order with no equal ranks: higher rank first, then smaller tie, then text, so the same
// candidates sort the same way on every tile.
bool before(const LabelCandidate& a, const LabelCandidate& b) {
  if (a.rank != b.rank) return a.rank > b.rank;
  if (a.tie != b.tie) return a.tie < b.tie;
  return a.text < b.text;
}
}  // namespace

std::vector<LabelCandidate> placeLabels(std::vector<LabelCandidate> candidates, double mapPointsPerPoint) {
  // The cell side in map points; for example, with mapPointsPerPoint 2 it is 256.
  double cell = kLabelCellPoints * mapPointsPerPoint;
  std::map<std::pair<long long, long long>, LabelCandidate> winners;
  for (auto& c : candidates) {
    // floor, not truncation: an anchor at x = -10 with cell 256 lands in cell -1 rather than
    // sharing cell 0 with x = +10.
    std::pair<long long, long long> key{static_cast<long long>(std::floor(c.anchor.x / cell)),
                                        static_cast<long long>(std::floor(c.anchor.y / cell))};
    auto it = winners.find(key);
    if (it == winners.end())
      winners.emplace(key, std::move(c));
    else if (before(c, it->second))
      it->second = std::move(c);
  }
  std::vector<LabelCandidate> ranked;
  ranked.reserve(winners.size());
  for (auto& [key, c] : winners) ranked.push_back(std::move(c));
  std::sort(ranked.begin(), ranked.end(), before);
  // Against the winners, not against what is kept so far: a kept name then
  // depends only on its neighbours, never on a chain reaching across the map.
  std::vector<char> keep(ranked.size(), 1);
  // Compares each winner only with the higher-ordered winners before it, whether or not those were
  // kept.
  for (size_t i = 0; i < ranked.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (rectsIntersect(ranked[i].box, ranked[j].box)) {
        keep[i] = 0;
        break;
      }
  std::vector<LabelCandidate> out;
  for (size_t i = 0; i < ranked.size(); ++i)
    if (keep[i]) out.push_back(std::move(ranked[i]));
  return out;
}

}  // namespace platform::map
