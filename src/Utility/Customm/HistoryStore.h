#pragma once
// A history of what the user searched or picked: a property-list array in the
// documents folder, newest first. Each screen's history is one row of the
// table below (file, what an entry keeps, what names it, how many are kept);
// a screen holds a Store made from its row.
//
// An entry is either a record of texts (the row's keys, every value kept as
// text) or, for a row without keys, one text. Adding puts the entry at the top,
// an older entry of the same name going as the row's dedupe rule says, then
// drops the oldest beyond the cap. Every change writes the whole file; a failed write goes unnoticed and
// the list in memory holds. A missing or unreadable file is an empty history.
// Main thread only.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"

namespace history {

// How two names are compared.
enum class Match {
  Exact,
  IgnoringCase,    // ASCII letters in either case are one
  NameBeforeHash,  // text entries "name#code#..." are named by the text before the first "#"
};

// What adding does to older entries of the same name.
enum class Dedupe {
  EveryOlder,  // they all go
  FirstOlder,  // the newest of them goes; a copy further down (from an older file) stays
  KeepOlder,   // the newest of them moves to the top instead of the new entry
};

struct Rules {
  std::string file = {};  // in the documents folder; empty: the history lives in memory only
  // The texts an entry keeps; none: an entry is one text.
  std::vector<std::string> keys = {};
  // The keys whose texts together name an entry; none for text entries (the text names itself).
  std::vector<std::string> names = {};
  std::size_t cap = 0;  // the most entries kept; 0: no limit
  Match match = Match::Exact;
  Dedupe dedupe = Dedupe::EveryOlder;
  // Entries that lack a name are left out when the file is read.
  bool dropsNameless = false;
  // Other screens write the same file: each addition starts again from the file.
  bool shared = false;
};

class Store {
 public:
  explicit Store(Rules rules);
  ~Store();

  // The list becomes the file's entries (objects for a row with keys, texts
  // otherwise; anything else is left out). A history without a file stays.
  void read();
  // The entry at the top (a record, or a text for a row without keys); writes the file.
  void add(const platform::base::Record& entry);
  // Removes a row and writes the file; false for a row past the list.
  bool remove(int row);
  // Deletes the file; the list empties only when the file is gone (or was never there).
  bool clear();

  const platform::base::Record& entries() const { return *entries_; }
  std::size_t size() const;
  // The entries of a row without keys.
  std::vector<std::string> texts() const;
  const Rules& rules() const { return rules_; }
  std::filesystem::path path() const;

 private:
  std::string nameOf(const platform::base::Record& entry) const;
  platform::base::Record kept(const platform::base::Record& entry) const;
  void write() const;
  Rules rules_;
  std::unique_ptr<platform::base::Record> entries_;
};

// ---- each screen's history ----

// The line search: lines opened, one a line name.
Rules busLines();
// The stop search: stops opened, one a stop name.
Rules busStops();
// The bus transfer form: trips searched, one a pair of names.
Rules busTransfers();
// The trip start page, transit and driving tabs: trips searched, one a pair of names, 50 at most.
Rules transitTrips();
Rules drivingTrips();
// The service-station map and "Around Me": search texts, 15 at most, shared between the two.
Rules serviceSearches();
// The city picker: cities picked, "name#code#pinyin", five at most; kind 1 trains, 2 flights, others in memory.
Rules cityPicks(int kind);
// The car-removal page: plates sent for, one a plate whatever its case.
Rules carRemovals();

}  // namespace history
