#pragma once
// The transfer form's past trips: a property-list array in the documents
// folder ("paststuff.plist"), newest first, with no limit on its length.
// Each entry keeps texts only: city, startname, startlatitude,
// startlongitude, endname, endlatitude, endlongitude, the coordinates as
// whole millionths of a degree ("%d", cut toward zero).
//
// Entries that are not objects or lack a name are left out when the file is
// read; every change rewrites the whole file. A missing or unreadable file is
// an empty history. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/map/search_types.h"

namespace bus {

// A named point of a trip; a latitude of 0 means "not chosen".
struct TransferPlace {
  std::string name;
  platform::map::Coordinate at;
  bool isSet() const { return at.latitude != 0; }
};

class TransferHistory {
 public:
  static constexpr const char* kFile = "paststuff.plist";

  TransferHistory();
  ~TransferHistory();

  void read();
  // The trip at the top: the first entry with the same two names goes.
  void save(const std::string& city, const TransferPlace& start, const TransferPlace& end);
  // Removes a row; false for a row past the list.
  bool remove(int row);

  const platform::base::Record& entries() const { return *entries_; }
  std::size_t size() const;

  // The place a side ("start" or "end") of an entry stands for.
  static TransferPlace placeOf(const platform::base::Record& entry, const std::string& side);

 private:
  void write() const;
  std::unique_ptr<platform::base::Record> entries_;
};

}  // namespace bus
