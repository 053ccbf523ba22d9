/*
 * Filters by plain substring and keeps the order; typing that matches nothing leaves the list as
 * shown.
 */
#include "src/map/MapSearchHistory.h"

namespace map_history {

std::vector<std::string> narrow(const std::vector<std::string>& shown, const std::string& typed) {
  if (typed.empty()) return shown;
  std::vector<std::string> hits;
  for (const auto& entry : shown)
    if (entry.find(typed) != std::string::npos) hits.push_back(entry);
  return hits.empty() ? shown : hits;
}

}  // namespace map_history
