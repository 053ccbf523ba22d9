#pragma once
// What the nearby services answer, read as values where they are used: the
// secretary's weather advice, the state of the user's favourite roads, the
// shared reports about a road, and a public bicycle station as the map keeps
// it. A text the server leaves out, or writes as
// "(null)" and the like, reads as ""; a field of the wrong kind fails the
// whole record.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "src/app/FavoriteValues.h"

namespace nearby {

// The weather advice of the day (the reply's `result`).
struct Weather {
  std::string condition;    // "晴", "雨", ...
  std::string trafficTool;  // "bus", "walk", "taxi", anything else a bicycle
  std::string warn;
  std::string cityTraffic;
  static std::optional<Weather> fromRecord(const platform::base::Record& record);
  // The advice of a weather reply; nothing when it holds no readable one.
  static std::optional<Weather> ofReply(const platform::base::Record& reply);
};

// The user's favourite roads of a list page ({"dataGridData": {"rows": [...]}})
// that have a name, in order, each with its traffic state ("A" to "E"); a row
// that does not read is left out.
std::vector<FavoriteRoad> namedRoadsOnPage(const platform::base::Record& reply);

// A shared report about a road.
struct RoadReport {
  std::string message;
  std::string time;
  std::string road;
  static std::optional<RoadReport> fromRecord(const platform::base::Record& record);
};

// A public bicycle station as the bicycle map keeps it and hands it to its card.
// The figures read as the bicycle service writes them (bicycleFigure,
// bicycleFlag): a text as it is, a number as its text, a flag also as text.
struct BicycleStation {
  std::string name;
  std::string address;   // `_address`, else `address`
  std::string location;  // "lon,lat"
  std::string code;
  std::string total;
  std::string bikes;  // "-1" when the live service gave no figure
  bool favourite = false;
  std::string favouriteId;
  static std::optional<BicycleStation> fromRecord(const platform::base::Record& record);
  // The name a favourite takes: the name, else the address, else the code.
  std::string favouriteName() const;
};

}  // namespace nearby
