/*
 * Reads service replies and stored records into the driving value types. Each fromRecord builds
 * its struct through fromObject and textAt, so the rules for reading fields are those helpers'.
 * The list readers walk one named array of a reply and either drop elements that fail (car parks,
 * taxi points) or keep them as empty values (alerts, violations). The two toRecord methods write
 * the same keys their fromRecord reads.
 */
#include "src/driving/DrivingValues.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "src/Utility/Customm/ValueReading.h"

using platform::base::Record;
using valuereading::fromObject;
using valuereading::listAt;
using valuereading::textAt;

namespace {

// The leading number of a text, 0 without one: the services write some
// figures with units or stray characters after them.
double leadingNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

namespace parking {

std::optional<CarPark> CarPark::fromRecord(const Record& r) {
  // All five fields stay as text; the total and the free spaces are not parsed here.
  return fromObject(r, [&] {
    return CarPark{.name = textAt(r, "_name"),
                   .address = textAt(r, "_address"),
                   .location = textAt(r, "_location"),
                   .total = textAt(r, "total_num"),
                   .freeSpaces = textAt(r, "avainum")};
  });
}

CloudCarParks CloudCarParks::ofReply(const Record& reply) {
  CloudCarParks parks;
  // A reply that is not an object gives count 0 and no rows.
  if (!reply.is_object()) return parks;
  // The count's text, "0" when absent, is parsed by strtol: "12 parks" gives 12, and text without
  // leading digits gives 0.
  parks.count = std::strtol(platform::base::textOf(reply, "count", "0").c_str(), nullptr, 10);
  // The original records are kept, not the CarPark values, so the fields the map adds later travel
  // with them; fromRecord serves only as a check.
  if (const Record* rows = listAt(reply, "datas"))
    for (const Record& row : *rows)
      if (CarPark::fromRecord(row)) parks.rows.push_back(row);
  return parks;
}

Record liveList(const Record& reply) {
  if (!reply.is_object()) return Record();
  // A reply without parkInfoList gives a null record, just as a non-object reply does.
  auto list = reply.find("parkInfoList");
  return list != reply.end() ? *list : Record();
}

}  // namespace parking

namespace driving {

std::optional<TrafficAlert> TrafficAlert::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return TrafficAlert{.type = textAt(r, "atcTypeName"),
                        .content = textAt(r, "atcContent"),
                        .updated = textAt(r, "updateDate"),
                        .colour = textAt(r, "fontCol")};
  });
}

std::vector<TrafficAlert> alertsOnPage(const Record& reply) {
  std::vector<TrafficAlert> alerts;
  // value_or keeps one slot for every element, so index n of the result is element n of the reply.
  if (const Record* list = listAt(reply, "dataList"))
    for (const Record& element : *list) alerts.push_back(TrafficAlert::fromRecord(element).value_or(TrafficAlert{}));
  return alerts;
}

std::optional<TaxiPoint> TaxiPoint::fromRecord(const Record& r) {
  // The coordinates pass through leadingNumber, so "30.5N" reads as 30.5 and empty text as 0;
  // score and distance stay as text.
  return fromObject(r, [&] {
    return TaxiPoint{.latitude = leadingNumber(textAt(r, "geoLat")),
                     .longitude = leadingNumber(textAt(r, "geoLon")),
                     .score = textAt(r, "score"),
                     .distance = textAt(r, "distance")};
  });
}

std::vector<TaxiPoint> taxiPointsOf(const Record& reply) {
  std::vector<TaxiPoint> points;
  // A missing or non-list result gives an empty vector.
  if (const Record* list = listAt(reply, "result"))
    for (const Record& element : *list)
      if (auto point = TaxiPoint::fromRecord(element)) points.push_back(*point);
  return points;
}

std::optional<CarRemoval> CarRemoval::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return CarRemoval{.plate = textAt(r, "carnum"), .time = textAt(r, "time"), .size = textAt(r, "carstyle")};
  });
}

// Writes the keys CarRemoval::fromRecord reads, so a request saved in the history reads back
// unchanged.
Record CarRemoval::toRecord() const { return {{"carnum", plate}, {"time", time}, {"carstyle", size}}; }

}  // namespace driving

namespace carowner {

std::optional<Vehicle> Vehicle::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Vehicle{.typeName = textAt(r, "carname"),
                   .typeCode = textAt(r, "carstyle"),
                   .plate = textAt(r, "Licenseplatenum"),
                   .chassis = textAt(r, "ChassisNum"),
                   .identity = textAt(r, "IDnum"),
                   .reference = textAt(r, "IDref")};
  });
}

Record Vehicle::toRecord() const {
  Record record = {{"carname", typeName},
                   {"carstyle", typeCode},
                   {"Licenseplatenum", plate},
                   {"ChassisNum", chassis},
                   {"IDnum", identity}};
  // With an empty reference IDref is left out, so a new vehicle's record has five keys and reads
  // back with reference "".
  if (!reference.empty()) record["IDref"] = reference;
  return record;
}

std::optional<Violation> Violation::fromRecord(const Record& r) {
  return fromObject(r, [&] {
    return Violation{.time = textAt(r, "WFSJ"),
                     .address = textAt(r, "WFDZ"),
                     .reasons = textAt(r, "WFNR"),
                     .penalty = textAt(r, "FKJE_DUT")};
  });
}

std::vector<Violation> violationsOf(const Record& reply) {
  std::vector<Violation> violations;
  const Record* list = listAt(reply, "DATALIST");
  // The emptiness check comes before (*list)[0], so the index is always in range. A null or empty
  // first element means no violations at all, even when later elements hold content.
  if (!list || list->empty() || platform::base::isMissing((*list)[0]) || (*list)[0].empty()) return violations;
  // value_or keeps a slot for every element, so the result's size always equals the list's size.
  for (const Record& element : *list) violations.push_back(Violation::fromRecord(element).value_or(Violation{}));
  return violations;
}

}  // namespace carowner
