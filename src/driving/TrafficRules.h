#pragma once
// The pure rules of the traffic screens, apart from the views that use them:
// the paging of the alerts list with its numbered requests, an alert's badge
// colour and row height, the road picker's table height and the roads it
// sends to be saved. Stateless except AlertPaging; main thread only.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/record.h"
#include "src/Utility/Customm/Widgets/PageTickets.h"
#include "src/driving/DrivingValues.h"

namespace driving {

// The alerts list's paging, on the paging tickets every paged list uses. A
// pull down asks for page 1 at once, superseding a request that is out (its
// ticket goes stale: its reply is dropped and nothing is rolled back); a pull
// up asks for the next page only while nothing is out. A failed or refused
// page takes the page number back by one, never below 1; the next pull up
// asks for the page after the last one loaded (page 1 again when the first
// page failed).
class AlertPaging {
 public:
  using Request = PageTickets::Ticket;
  int pageNum() const { return std::max(1, tickets_.page()); }
  bool isLoading() const { return tickets_.isLoading(); }
  Request refresh();
  std::optional<Request> more() { return tickets_.requestNextPage(); }
  // Whether the reply of this request still counts; when it does, nothing is out any more.
  bool accept(const Request& request);
  // The accepted page failed or was refused: the next pull up asks for it again.
  void rollBack() { tickets_.setPage(accepted_.page - 1); }

 private:
  PageTickets tickets_;
  Request accepted_;
};

// The type badge's colour: fontCol as six hex digits (anything else black),
// grey RGB(94, 94, 94) when fontCol is missing.
platform::base::Color alertBadgeColour(const TrafficAlert& alert);
// A row of the alerts list: the text's wrapped height plus the card's margins.
inline double alertRowHeight(double textHeight) { return textHeight + 65; }

// The road picker's table: 59 points a row, at most 245 (from the fifth row on it scrolls).
double roadTableHeight(int rows);
// ROADS_JSON: one object per road with exactly provinceName, cityName,
// districtName and roadName, each "" when the road lacks it.
std::string roadsJson(const std::vector<platform::base::Record>& roads);

}  // namespace driving
