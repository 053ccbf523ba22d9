/*
 * Implements AlertPaging over PageTickets and the free helpers for alert badges and the road
 * picker.
 */
#include "src/driving/TrafficRules.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "src/Utility/Customm/Widgets/UICustomColor.h"

using platform::base::Record;

namespace driving {

AlertPaging::Request AlertPaging::refresh() {
  tickets_.reset();
  return *tickets_.requestCurrentPage();
}

// The accepted request is kept so that rollBack knows which page to step back from.
bool AlertPaging::accept(const Request& request) {
  if (!tickets_.isLoading() || !tickets_.settle(request)) return false;
  accepted_ = request;
  return true;
}

platform::base::Color alertBadgeColour(const TrafficAlert& alert) {
  if (alert.colour.empty()) return platform::base::Color::rgba(94, 94, 94);
  return UICustomColor::hexStringToColor(alert.colour, 1);
}

// Example: 3 rows give 177 points; 5 or more give 245; a negative count gives 0.
double roadTableHeight(int rows) { return rows < 5 ? std::max(rows, 0) * 59.0 : 245.0; }

std::string roadsJson(const std::vector<Record>& roads) {
  Record list = Record::array();
  for (const auto& road : roads) {
    Record entry = Record::object();
    for (const char* key : {"provinceName", "cityName", "districtName", "roadName"})
      entry[key] = platform::base::textOf(road, key, "");
    list.push_back(std::move(entry));
  }
  return list.dump();
}

}  // namespace driving
