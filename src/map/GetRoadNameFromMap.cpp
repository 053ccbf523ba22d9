/*
 * Turns a set of route points into a list of distinct road names by reverse-geocoding the points
 * one at a time. getRoadLatAndLongData resets the roads, stores the points keyed "0", "1" and so
 * on, and bumps a run counter. getRoadName walks the keys and sends one request per real point;
 * each answer or failure moves on to the next index. Requests carry the run counter as their tag,
 * so answers from an earlier run are dropped. Once the index passes the last point, the roads are
 * posted as kNoticeRoloadNameList.
 */
#include "src/map/GetRoadNameFromMap.h"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "src/map/PlanRecords.h"

using platform::base::Record;

GetRoadNameFromMap::GetRoadNameFromMap(std::unique_ptr<platform::map::SearchClient> client)
    : roads_(std::make_shared<Record>(Record::array())),
      points_(std::make_unique<Record>(Record::object())),
      GSearch(std::move(client)) {}

GetRoadNameFromMap::~GetRoadNameFromMap() = default;

void GetRoadNameFromMap::getRoadLatAndLongData(const Record& points) {
  // Creates a search client if none was given, and sets the delegate on each run through a weak
  // reference.
  if (!GSearch) GSearch = std::make_unique<platform::map::SearchClient>();
  GSearch->setDelegate(weak_from_this());
  *roads_ = Record::array();
  *points_ = points.is_object() ? points : Record::object();
  ++run_;  // answers of an earlier run are stale from now on
}

int GetRoadNameFromMap::pointCount() const { return int(points_->size()); }

void GetRoadNameFromMap::getRoadName(int index) {
  m_iMark = index;
  // Points that stand for nothing ("0"/"0", as a transit record fills a missing walk) are passed over.
  while (m_iMark < pointCount()) {
    // Keys are the index as decimal text; a missing key reads as an empty point, which is skipped.
    const auto key = fmt::format("{}", m_iMark);
    const Record point = points_->contains(key) ? (*points_)[key] : Record::object();
    // A point counts when either coordinate differs from "0"; a missing field reads as "0".
    if (platform::base::textOf(point, "latitude", "0") != "0" ||
        platform::base::textOf(point, "longitude", "0") != "0") {
      searchReGeocodeWithCoordinate(PlanRecords::coordinateOf(point));
      // Stops here; the walk continues from the answer or failure callback.
      return;
    }
    ++m_iMark;
  }
  // The notice carries the shared list itself, not a copy, and the next getRoadLatAndLongData
  // empties that same object.
  platform::base::NotificationCenter::defaultCenter().post(kNoticeRoloadNameList,
                                                           std::shared_ptr<const Record>(roads_));
}

void GetRoadNameFromMap::searchReGeocodeWithCoordinate(platform::map::Coordinate coordinate) {
  if (!GSearch) return;
  platform::map::ReGeocodeRequest request;
  request.location = coordinate;
  request.requireExtension = true;
  // Tagged with the run, so answers sent before a restart are ignored.
  request.tag = run_;
  GSearch->search(request);
}

void GetRoadNameFromMap::onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                                               const platform::map::ReGeocodeResponse& response) {
  // A stale answer neither records a road nor advances, so the new run's walk is not run twice.
  if (request.tag != run_) return;
  keepStreetOf(response.regeocode.get());
  next();
}

void GetRoadNameFromMap::searchRequestDidFail(const platform::map::SearchRequest& request,
                                              const platform::net::Error& error) {
  if (request.tag != run_) return;
  platform::base::logWarning("{}: searchRequest = {}, errInfo= {}", __func__,
                             platform::map::searchKindName(request.kind()), error.message);
  // A failed point is passed over, so one error does not stall the walk.
  next();
}

void GetRoadNameFromMap::next() { getRoadName(m_iMark + 1); }

void GetRoadNameFromMap::keepStreetOf(const platform::map::ReGeocode* result) {
  if (!result) return;
  const auto& component = result->addressComponent;
  const std::string& street = component.streetNumber.street;
  if (platform::base::isMissingText(street)) return;
  // A road already listed by name is skipped, so two points on one street give one entry.
  for (const auto& road : *roads_)
    if (platform::base::textOf(road, "roadName") == street) return;
  // The entry ends at the first value the answer lacks.
  Record entry = Record::object();
  const std::pair<const char*, const std::string*> values[] = {{"roadName", &street},
                                                               {"provinceName", &component.province},
                                                               {"districtName", &component.district},
                                                               {"cityName", &component.city}};
  for (const auto& [key, value] : values) {
    // A response with a street and a province but no district yields only roadName and
    // provinceName, even when a city is present.
    if (platform::base::isMissingText(*value)) break;
    entry[key] = *value;
  }
  roads_->push_back(std::move(entry));
}
