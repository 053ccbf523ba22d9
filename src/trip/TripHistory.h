#pragma once
// One tab's history of searched trips on the trip start page: a property-list
// array in the documents folder ("publictTransport.plist" for transit,
// "DrivingGo.plist" for driving), newest first, at most 50 entries. Each
// entry holds texts: startCityName, startName, startLatitude,
// startLongitude, endCityName, endName, endLatitude, endLongitude, the
// coordinates as whole millionths of a degree ("%d", cut toward zero).
//
// The list in memory and the file stay in step: every change rewrites the
// whole file. A missing or unreadable file is an empty history. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/map/search_types.h"

class TripHistory {
 public:
  static constexpr const char* kTransitFile = "publictTransport.plist";
  static constexpr const char* kDrivingFile = "DrivingGo.plist";
  static constexpr std::size_t kMaxEntries = 50;

  explicit TripHistory(std::string fileName);
  ~TripHistory();

  // Appends the file's entries (objects only) to the list.
  void read();
  // The trip between the two places at the top: the first entry with the
  // same start and end names goes, and the oldest beyond 50 fall off.
  void save(const platform::map::Poi& start, const platform::map::Poi& end);
  // Removes the entry of a row; false for a row beyond the list.
  bool remove(int row);

  const platform::base::Record& entries() const { return *entries_; }
  std::size_t size() const;
  const std::string& fileName() const { return fileName_; }

  // The entry a search between the two places leaves.
  static platform::base::Record entryOf(const platform::map::Poi& start, const platform::map::Poi& end);
  // The place a side of an entry stands for ("start" or "end").
  static platform::map::Poi placeOf(const platform::base::Record& entry, const std::string& side);

 private:
  void write() const;
  std::string fileName_;
  std::unique_ptr<platform::base::Record> entries_;
};
