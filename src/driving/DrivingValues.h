#pragma once
// What the driving services answer and what the driving pages keep, read as
// values where they are used: car parks, traffic alerts, taxi points, the
// user's vehicles, their violations and the car-removal requests sent. A text
// the server leaves out, or writes as "(null)" and the like, reads as ""; a
// field of the wrong kind fails the whole record. Records stay where a page
// hands them on or keeps them in a file; these are read from them.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"

namespace parking {

// A car park of the map-cloud table, with what the parking map added to it
// (`avainum`, the free spaces as text: "-1" when the live service gave none).
struct CarPark {
  std::string name;
  std::string address;
  std::string location;  // "lon,lat"
  std::string total;
  std::string freeSpaces;
  static std::optional<CarPark> fromRecord(const platform::base::Record& record);
};

// A map-cloud search's answer: how many car parks it counts (its leading
// whole number, 0 when there is none) and its rows that read as car parks, as
// records: the map adds to them and hands them to the list page.
struct CloudCarParks {
  long count = 0;
  std::vector<platform::base::Record> rows;
  static CloudCarParks ofReply(const platform::base::Record& reply);
};

// The live service's list of free spaces (`parkInfoList`); null when the reply has none.
platform::base::Record liveList(const platform::base::Record& reply);

}  // namespace parking

namespace driving {

// A traffic alert of the government's list.
struct TrafficAlert {
  std::string type;
  std::string content;
  std::string updated;
  std::string colour;  // the badge's colour as hex text, "" for the default grey
  static std::optional<TrafficAlert> fromRecord(const platform::base::Record& record);
};
// The alerts of a list page, in order; an element that does not read is an
// empty alert, so that the pages count as the server counted them.
std::vector<TrafficAlert> alertsOnPage(const platform::base::Record& reply);

// A point where taxis are found, with how likely one is and how far it is to walk.
struct TaxiPoint {
  // The leading number of each coordinate's text, 0 without one, as the service writes them.
  double latitude = 0;
  double longitude = 0;
  std::string score;
  std::string distance;
  static std::optional<TaxiPoint> fromRecord(const platform::base::Record& record);
};
// The points of a reply's `result`, in order; an element that does not read is left out.
std::vector<TaxiPoint> taxiPointsOf(const platform::base::Record& reply);

// A car-removal request as the page's history keeps it.
struct CarRemoval {
  std::string plate;
  std::string time;
  std::string size;  // the car-size label as shown when sent
  static std::optional<CarRemoval> fromRecord(const platform::base::Record& record);
  platform::base::Record toRecord() const;
};

}  // namespace driving

namespace carowner {

// One of the user's vehicles as the vehicle file keeps it.
struct Vehicle {
  std::string typeName;   // as the type picker shows it
  std::string typeCode;   // two digits
  std::string plate;      // without the city's letter
  std::string chassis;    // the last six characters
  std::string identity;   // the owner's identity number
  std::string reference;  // where the file keeps the identity number apart; "" for a new vehicle
  static std::optional<Vehicle> fromRecord(const platform::base::Record& record);
  // The record the vehicle file takes: the reference only when there is one.
  platform::base::Record toRecord() const;
};

// A traffic violation of a vehicle.
struct Violation {
  std::string time;
  std::string address;
  std::string reasons;
  std::string penalty;  // "" when the service gives none
  static std::optional<Violation> fromRecord(const platform::base::Record& record);
};
// The violations of a reply's `DATALIST`; none when the list is missing, empty
// or starts with an empty element. An element that does not read is an empty
// violation, so that the pages count as the server counted them.
std::vector<Violation> violationsOf(const platform::base::Record& reply);

}  // namespace carowner
