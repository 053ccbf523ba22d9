#pragma once
// What the trip screens read from the records they are handed or answered
// with, as values: a trip's ends, the plans of a transit search and one plan,
// its walking and bus legs and a leg's bicycle alternative, a driving plan,
// the saved places (home, office, favourite roads, hot spots) and the daily
// trips. Records stay where screens hand them on or keep them (the plan
// record, the walking leg a map draws, the places of the daily schedule);
// a value is read from them where a screen reads fields.
//
// Each reads as the screens always did: a missing or unreadable field is ""
// or 0, a number may be written as a text; where a screen took nothing from a
// damaged record, fromRecord gives nothing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "platform/map/projection.h"

namespace trip {

using platform::base::Record;
using platform::map::Coordinate;

// The number or numeric text under key; nothing when it is neither.
std::optional<double> numberUnder(const Record& record, std::string_view key);
// A point written under two keys; an unreadable axis is 0.
Coordinate pointUnder(const Record& record, std::string_view latitudeKey, std::string_view longitudeKey);

// A trip's start or end as the trip screens hand it on:
// {name, city, location: {latitude, longitude}}.
struct TripPlace {
  std::string name;
  std::string city;
  Coordinate location;
  static TripPlace fromRecord(const Record& place);
};

// A plan's walking segment: from origin to destination along named steps.
struct WalkLeg {
  Coordinate origin, destination;
  long metres = 0;  // the walk's length as the service gives it
  // The road of the first and last step, when they name one.
  std::optional<std::string> firstRoad, lastRoad;
  static WalkLeg fromRecord(const Record& walking);
};

// A plan's bus leg: where to board, where to get off, the line, how many
// stops and the stops passed on the way.
struct BusLeg {
  std::string boarding, alighting;
  std::optional<std::string> line;
  std::string stops;
  std::vector<std::string> stations;
  // A leg has at least where to board and where to get off.
  static std::optional<BusLeg> fromRecord(const Record& entry);
};

// A walking leg's bicycle alternative: walk to a bicycle, ride, walk on.
struct BicycleRide {
  std::string id;  // the leg key the question was sent with
  Coordinate start, startBicycle, endBicycle, end;
  // Nothing unless it has an id, a bicycle to start from and four numeric points.
  static std::optional<BicycleRide> fromRecord(const Record& reply);
  // The points as they are, an unreadable one at 0.
  static BicycleRide pointsOf(const Record& ride);
};

// What the walking map is handed: {MapRoute: a walking leg, bicycle: its bicycle alternative}.
struct WalkSearch {
  std::optional<WalkLeg> walk;      // only when the leg is a record
  std::optional<BicycleRide> ride;  // when an alternative is given, its points as they are
  static WalkSearch fromRecord(const Record& search);
};

// The time ("HH:MM") transit plans are for when it is not the time their
// search asked for: nothing runs then, and the plans are those of the next
// service (the next morning when it reads earlier). Read from "askedTime" and
// "MapPlanResult" → "time" of a plan record or a plan's hand-off; nothing
// when the two agree or either is missing.
std::optional<std::string> laterPlanTime(const Record& plans);

// One transit plan, as the plan list hands it to its details.
struct TransitPlan {
  std::string title, distance, stops;
  std::optional<std::string> laterTime;  // laterPlanTime of the hand-off
  std::string startName, endName;
  // The text of each leg, walks and rides in turn ("0", "1", …).
  std::vector<std::string> legs;
  std::map<long, BusLeg> busLegs;  // by bus segment
  // By leg, handed on to the walking map as they are.
  std::map<long, std::shared_ptr<const Record>> walkSegments;
  // The plan's points for the road picker, when it has any.
  std::shared_ptr<const Record> roadPoints;
  // What the map screen draws the plan from.
  std::shared_ptr<const Record> mapResult;
  Coordinate startNode, endNode;  // single-precision, as handed over
  static TransitPlan fromRecord(const Record& plan);

  const BusLeg* busLeg(long segment) const;
  const Record* walkSegment(long leg) const;
};

// The plans of one transit search, one entry per plan under "0", "1", …
struct TransitPlanSet {
  int count = 0;
  std::optional<std::string> laterTime;  // laterPlanTime of the record
  struct Summary {
    std::string title, distance, stops;
  };
  std::map<int, Summary> summaries;  // by plan
  static TransitPlanSet fromRecord(const Record& plans);
  // The points of plan i, when it has them.
  static const Record* pointsOf(const Record& plans, int plan);
  // The record plan i's details are handed: the plan's parts and the trip's ends.
  static Record handOff(const Record& plans, int plan, const TripPlace& start, const TripPlace& end);
};

// One driving plan: its distance, time, instructions and roads.
struct DrivingPlan {
  int steps = 0;
  long metres = 0;
  std::string time;
  std::vector<std::string> instructions;
  std::shared_ptr<const Record> roads;      // the roads for the road picker, when it has any
  std::shared_ptr<const Record> mapResult;  // what the map screen draws the plan from
  static DrivingPlan fromRecord(const Record& plan);
  // "%.1f" of the whole hundreds of metres, in kilometres.
  std::string kilometres() const;
};

// A place the user keeps on the city server: home ("A"), office ("B") or a
// favourite road, as a list of the server's answer gives it.
struct SavedPlace {
  std::string roadType, roadName, cityName, provinceName, districtName, id;
  // The degrees as the server wrote them.
  std::string latitudeText, longitudeText;
  bool named = false;  // the road name is given
  static SavedPlace fromRecord(const Record& place);
  // Province, city, district and, when it has one, road.
  std::string address() const;
  // Single-precision degrees; 0 where unreadable.
  Coordinate location() const;
};

// A recommended place of the city ("hot spot").
struct HotSpot {
  std::string name;
  std::optional<std::string> address;
  static HotSpot fromRecord(const Record& spot);
};

// A daily trip the user set up: its days and start time.
struct DailyTrip {
  std::string type, id;
  std::optional<std::string> startTime, days;
  static DailyTrip fromRecord(const Record& trip);
};

// A road on the way of a daily trip, ticked or not.
struct CommuteRoad {
  std::string name;
  bool ticked = false;
  static CommuteRoad fromRecord(const Record& road);
  static void setTicked(Record& road, bool ticked);
  // The roads a daily trip was saved with, ticked: the place names of each.
  static Record ofTrip(const Record& trip);
};

// The record a server list holds first, when the list has one.
const Record* firstOf(const Record& reply, std::string_view list);

}  // namespace trip
