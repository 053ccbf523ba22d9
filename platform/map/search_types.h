#pragma once
// What the geographic search service answers, as immutable values. The
// search client hands them out behind shared pointers to const, so a screen
// may keep any part of an answer (a route, one bus line, one stop) as long as
// it likes and pass it on without copying; nothing changes under it.
//
// The place record of a trip is the one exception screens write to: they keep
// a Poi of their own by value and set its name, city and location (or take a
// changed copy of a found one with withPlace()).
//
// Field names follow the service's answer (docs/city-package.md). Distances
// are metres, durations seconds; texts are UTF-8. A polyline is kept as the
// service wrote it: "lon,lat;lon,lat;..." with six decimals.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/map/projection.h"

namespace platform::map {

// A point of interest; also the place record of a trip's start or end.
struct Poi {
  std::string uid;
  std::string name;
  std::string type;      // a category text for display (医院, 加油站, ...)
  std::string category;  // the service's category code (hospital, fuel, ...)
  std::string address;
  std::string tel;  // several numbers joined by "/"
  Coordinate location;
  long distance = 0;  // whole metres from the search's centre; 0 for keyword searches
  std::string city;
  std::string district;

  // A copy standing for another place: the rest of the record is kept.
  Poi withPlace(std::string newName, std::string newCity, Coordinate newLocation) const {
    Poi copy = *this;
    copy.name = std::move(newName);
    copy.city = std::move(newCity);
    copy.location = newLocation;
    return copy;
  }
};

struct StreetNumber {
  std::string street;  // "" when no named road is near
  std::string number;
  long distance = 0;
  Coordinate location;
};

struct AddressComponent {
  std::string province;
  std::string city;
  std::string district;
  std::string township;
  std::string neighborhood;
  std::string building;
  StreetNumber streetNumber;
};

struct NearbyRoad {
  std::string name;
  long distance = 0;
};

struct ReGeocode {
  std::string formattedAddress;
  AddressComponent addressComponent;
  std::vector<NearbyRoad> roads;
};

struct BusStop {
  std::string uid;
  std::string name;
  int sequence = 0;  // position on its line from 0; 0 where the answer gives none
  Coordinate location;
};
using BusStops = std::vector<std::shared_ptr<const BusStop>>;

// A bus line as the bus-line search finds it, or as a transit segment rides
// it. The line search fills the timetable fields and busStops; a transit
// fills departure and arrival, the stops in between and the ride's figures.
struct BusLine {
  std::string uid;
  std::string name;  // "12路(火车站--大学城)"
  std::string type;  // "普通公交" in transits
  std::string ref;   // "12路"
  std::string city;
  std::string startStop, endStop;                             // names of the line's first and last stop
  double distance = 0;                                        // the whole line, or the ride in a transit
  long duration = 0;                                          // the ride in a transit
  long headway = 0;                                           // seconds between buses
  std::string firstBus, lastBus;                              // "HH:MM"
  BusStops busStops;                                          // every stop in order (line search)
  std::shared_ptr<const BusStop> departureStop, arrivalStop;  // transit only
  BusStops viaBusStops;                                       // transit only: between the two
  int viaNum = 0;
  std::string polyline;
};
using BusLines = std::vector<std::shared_ptr<const BusLine>>;

struct Step {
  std::string instruction;  // "沿中山路向东步行300米"
  std::string road;         // "无名道路" for an unnamed road
  std::string orientation;
  std::string action;  // the turn at the step's end; "" for the last step
  long distance = 0;
  long duration = 0;
  double tolls = 0;
  std::string polyline;
};

// A walking leg of a transit: to the first stop, between stops of a change, or to the destination.
struct Walking {
  Coordinate origin, destination;
  long distance = 0;
  long duration = 0;
  std::vector<Step> steps;
};

// The walk to a stop (absent when none is needed), then the ride: buslines[0]
// is the line ridden, the others serve the same two stops. The last segment
// of a transit may be a walk only.
struct Segment {
  std::shared_ptr<const Walking> walking;
  BusLines buslines;
};

struct Transit {
  long duration = 0;
  long walkingDistance = 0;
  long distance = 0;
  int changes = 0;
  std::vector<Segment> segments;
};

// A walking or driving way, the best first in a route.
struct Path {
  long distance = 0;
  long duration = 0;
  double tolls = 0;
  long tollDistance = 0;
  int strategy = 0;
  std::vector<Step> steps;
};

// A route answer: transits for a transit search, paths for walking and
// driving. Both lists are empty when the ends lie apart or no way joins them.
struct Route {
  Coordinate origin, destination;
  double taxiCost = 0;
  long distance = 0;
  // Transit: the city time ("HH:MM") the plans are for, later than asked
  // when nothing runs then; "" when the answer does not say.
  std::string time;
  std::vector<std::shared_ptr<const Transit>> transits;
  std::vector<std::shared_ptr<const Path>> paths;
};

// Kinds the service may answer that no request of ours asks for yet; screens
// can still build pins from them.
struct Tip {  // an input tip
  std::string uid;
  std::string name;
  std::string district;
  Coordinate location;
};

struct CloudPoi {  // a point of a map-cloud table
  long uid = 0;
  std::string name;
  std::string address;
  Coordinate location;
};

struct Geocode {  // a forward-geocoding answer
  std::string formattedAddress;
  Coordinate location;
};

}  // namespace platform::map
