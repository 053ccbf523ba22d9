#pragma once
// The roads a route passes: reverse-geocodes the route's points one after
// another and keeps each street once, in the order first met, then posts
// NoticeRoloadNameList with the list. Road entry: {"roadName",
// "provinceName", "districtName", "cityName"} as texts, cut at the first
// value the answer lacks.
//
// The notification's object is the collector's own list
// (std::shared_ptr<const platform::base::Record>, an array): the same object
// for the collector's whole life, emptied by the next run, so readers copy
// the entries they keep.
//
// A failed or empty look-up counts as a point without a street and the run
// goes on; "0"/"0" points are skipped; the list is always posted, at once
// for no points. A new run drops the answers of the one before. Made with
// make_shared (the search client holds it weakly); main thread only.
#include <memory>

#include "platform/base/record.h"
#include "platform/map/search_client.h"
#include "src/roles/Notices.h"

class GetRoadNameFromMap : public platform::map::SearchDelegate,
                           public std::enable_shared_from_this<GetRoadNameFromMap> {
 public:
  // The client to ask; the process-wide service when none is given.
  explicit GetRoadNameFromMap(std::unique_ptr<platform::map::SearchClient> client = nullptr);
  ~GetRoadNameFromMap() override;

  // Prepares a run: empties the list and takes the points ({"0": {"latitude",
  // "longitude"}, ...}, texts of millionths of a degree).
  void getRoadLatAndLongData(const platform::base::Record& points);
  // Looks up point index and goes on from there; a run starts at 0.
  void getRoadName(int index);
  void searchReGeocodeWithCoordinate(platform::map::Coordinate coordinate);

  void onReGeocodeSearchDone(const platform::map::ReGeocodeRequest& request,
                             const platform::map::ReGeocodeResponse& response) override;
  void searchRequestDidFail(const platform::map::SearchRequest& request, const platform::net::Error& error) override;

  const std::shared_ptr<platform::base::Record>& m_pRoadNameAry() const { return roads_; }
  // The tag the current run's requests carry.
  long currentRun() const { return run_; }

 private:
  void keepStreetOf(const platform::map::ReGeocode* result);
  void next();
  int pointCount() const;

  int m_iMark = 0;
  std::shared_ptr<platform::base::Record> roads_;
  std::unique_ptr<platform::base::Record> points_;
  std::unique_ptr<platform::map::SearchClient> GSearch;
  long run_ = 0;
};
