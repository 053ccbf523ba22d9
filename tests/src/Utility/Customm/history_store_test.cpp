// Every screen's search history, one row each: its file, what an entry keeps,
// what names it, how many are kept, and the store's rules run on each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "tests/src/Utility/Customm/core_test_env.h"

using platform::base::Record;

namespace {

// One screen's expected history settings and the Rules under test, plus two entry makers, so every
// shared test can run on every row.
struct Row {
  const char* what;
  history::Rules rules;
  const char* file;
  std::vector<std::string> keys;  // none: text entries
  std::size_t cap;                // 0: none
  history::Dedupe dedupe;
  // True when reading a file drops record entries that lack their naming keys, as the reading test
  // checks.
  bool dropsNameless;
  // An entry numbered i, and another that bears entry 0's name.
  Record (*entry)(const history::Rules&, int i);
  Record (*sameNameAsFirst)(const history::Rules&);
};

// A record whose every key holds "<key><i>".
Record numbered(const history::Rules& rules, int i) {
  // Example: bus stop rules with i of 3 give {"stationName": "stationName3"}.
  Record entry = Record::object();
  for (const auto& key : rules.keys) entry[key] = key + std::to_string(i);
  return entry;
}

// Entry 0's names with other texts elsewhere.
Record renamedOthers(const history::Rules& rules) {
  // Number 7000 makes every key that does not name the entry differ from entry 0, so any match
  // must come from the name keys.
  Record entry = numbered(rules, 7000);
  for (const auto& key : rules.names) entry[key] = key + "0";
  return entry;
}

Record plate(const history::Rules&, int i) {
  return {{"carnum", "ab" + std::to_string(i)}, {"time", "t" + std::to_string(i)}, {"carstyle", "Small Vehicle"}};
}
// Differs from plate 0 in every field, and in its plate only by letter case. The rows expect it to
// name the same entry, so plates compare without case.
Record upperPlate(const history::Rules&) { return {{"carnum", "AB0"}, {"time", "later"}, {"carstyle", "Large"}}; }

Record text(const history::Rules&, int i) { return "text" + std::to_string(i); }
Record sameText(const history::Rules&) { return "text0"; }

// Entries take the form name#code#letter. sameCity shares only the text before the first '#' with
// city 0, and the rows treat it as the same name.
Record city(const history::Rules&, int i) { return "城" + std::to_string(i) + "#C" + std::to_string(i) + "#c"; }
Record sameCity(const history::Rules&) { return "城0#X#x"; }

const std::vector<std::string> kTransferKeys = {"city",    "startname",   "startlatitude", "startlongitude",
                                                "endname", "endlatitude", "endlongitude"};
const std::vector<std::string> kTripKeys = {"startCityName", "startName", "startLatitude", "startLongitude",
                                            "endCityName",   "endName",   "endLatitude",   "endLongitude"};

// The numeric column is the cap, where 0 means no limit.
std::vector<Row> rows() {
  using D = history::Dedupe;
  // clang-format off
  return {
      {"bus lines",        history::busLines(),        "buslinehistory.plist",    {"busLineName", "busLineId"},     0,  D::EveryOlder, true,  numbered, renamedOthers},
      {"bus stops",        history::busStops(),        "busstationhistory.plist", {"stationName"},                  0,  D::EveryOlder, true,  numbered, renamedOthers},
      {"bus transfers",    history::busTransfers(),    "paststuff.plist",         kTransferKeys,                    0,  D::FirstOlder, true,  numbered, renamedOthers},
      {"transit trips",    history::transitTrips(),    "publictTransport.plist",  kTripKeys,                        50, D::FirstOlder, false, numbered, renamedOthers},
      {"driving trips",    history::drivingTrips(),    "DrivingGo.plist",         kTripKeys,                        50, D::FirstOlder, false, numbered, renamedOthers},
      {"service searches", history::serviceSearches(), "driversearch.plist",      {},                               15, D::FirstOlder, false, text,     sameText},
      {"train cities",     history::cityPicks(1),      "VQJ_TRAINQUERY_CITY",     {},                               5,  D::KeepOlder,  false, city,     sameCity},
      {"air cities",       history::cityPicks(2),      "VQJ_AIRQUERY_CITY",       {},                               5,  D::KeepOlder,  false, city,     sameCity},
      {"car removals",     history::carRemovals(),     "parkingassis.plist",      {"carnum", "time", "carstyle"},   0,  D::EveryOlder, false, plate,    upperPlate},
  };
  // clang-format on
}

class HistoryStoreTest : public hesha::test::CoreTest {};

Record stored(const history::Store& store) {
  auto file = platform::store::readPlist(store.path());
  return file ? *file : Record();
}

TEST_F(HistoryStoreTest, EveryRowKeepsItsFileEntriesNamesAndCap) {
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.rules.file, row.file);
    EXPECT_EQ(row.rules.keys, row.keys);
    EXPECT_EQ(row.rules.cap, row.cap);
    EXPECT_EQ(row.rules.dedupe, row.dedupe);

    // With no file on disk, reading gives an empty history rather than failing.
    history::Store store(row.rules);
    store.read();
    EXPECT_EQ(store.size(), 0u) << "no file: an empty history";

    // Added at the top; an entry of the same name replaces the older one, or brings it up.
    store.add(row.entry(row.rules, 0));
    store.add(row.entry(row.rules, 1));
    store.add(row.sameNameAsFirst(row.rules));
    ASSERT_EQ(store.size(), 2u);
    // Worked order after adding 0, then 1, then a same-name entry: KeepOlder brings entry 0 back
    // to the top and drops the new one. The other rules put the new entry on top in place of entry
    // 0. Either way entry 1 stays second.
    EXPECT_EQ(store.entries()[0],
              row.dedupe == history::Dedupe::KeepOlder ? row.entry(row.rules, 0) : row.sameNameAsFirst(row.rules));
    EXPECT_EQ(store.entries()[1], row.entry(row.rules, 1));
    EXPECT_EQ(stored(store), store.entries()) << "every change writes the whole file";

    // Removing a row; a row past the list removes nothing.
    EXPECT_TRUE(store.remove(0));
    // After the first removal only one row is left, so index 1 is past the end and the call
    // answers false.
    EXPECT_FALSE(store.remove(1));
    EXPECT_EQ(stored(store), Record::array({row.entry(row.rules, 1)}));

    // The newest stay, up to the cap (in memory: the file is written alike above).
    history::Rules inMemory = row.rules;
    // An empty file name keeps the store in memory only, so the 60 adds write nothing to disk.
    inMemory.file.clear();
    history::Store capped(inMemory);
    for (int i = 0; i < 60; ++i) capped.add(row.entry(row.rules, i));
    // 60 differently named entries: a capped row keeps only its cap of newest entries and an
    // uncapped row keeps all 60. Entry 59 is on top either way.
    EXPECT_EQ(capped.size(), row.cap ? row.cap : 60u);
    EXPECT_EQ(capped.entries()[0], row.entry(row.rules, 59));

    // Clearing deletes the file, and clears a history with no file too.
    EXPECT_TRUE(store.clear());
    EXPECT_EQ(store.size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(store.path()));
    // A second clear, with nothing left to remove, still answers true.
    EXPECT_TRUE(store.clear());
  }
}

TEST_F(HistoryStoreTest, ReadingKeepsTextsOfTheKeysAndLeavesOutWhatCannotBeAnEntry) {
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.what);
    history::Store store(row.rules);
    const bool texts = row.keys.empty();
    Record good = row.entry(row.rules, 1);
    Record nameless = row.entry(row.rules, 2);
    if (!texts) {
      good["extra"] = "not kept";
      // A number under the last key must read back as the text "42", and the extra key must be
      // dropped.
      good[row.keys.back()] = 42;  // kept as text
      for (const auto& key : row.rules.names) nameless.erase(key);
    }
    // The middle entry is of the wrong kind for the row, a number among texts or a text among
    // records, and is always left out.
    platform::store::writePlist(store.path(), Record::array({good, texts ? Record(3) : Record("a text"), nameless}));
    store.read();
    Record expected = row.entry(row.rules, 1);
    if (!texts) expected[row.keys.back()] = "42";
    ASSERT_GE(store.size(), 1u);
    EXPECT_EQ(store.entries()[0], expected);
    // The nameless entry is kept only by rows whose dropsNameless is false.
    EXPECT_EQ(store.size(), row.dropsNameless ? 1u : 2u) << "the wrong kind of entry is left out";

    // A file that is no plist reads as an empty history rather than keeping the rows read before.
    std::ofstream(store.path()) << "not a list";
    store.read();
    EXPECT_EQ(store.size(), 0u);
  }
}

TEST_F(HistoryStoreTest, EachDedupeRuleOnAFileThatHoldsTwoCopiesOfAName) {
  // a#1 and a#2 share the name "a", and a#3 is added on top of a file holding both.
  const Record a = "a#1", b = "b#1", olderA = "a#2", newA = "a#3";
  const struct {
    history::Dedupe dedupe;
    Record after;
  } cases[] = {
      {history::Dedupe::EveryOlder, Record::array({newA, b})},
      {history::Dedupe::FirstOlder, Record::array({newA, b, olderA})},
      {history::Dedupe::KeepOlder, Record::array({a, b, olderA})},
  };
  for (const auto& c : cases) {
    history::Rules rules = history::cityPicks(1);
    rules.dedupe = c.dedupe;
    history::Store store(rules);
    platform::store::writePlist(store.path(), Record::array({a, b, olderA}));
    store.read();
    store.add(newA);
    // EveryOlder removes both older copies and FirstOlder only the first. KeepOlder drops the new
    // entry, and since a#1 is already on top the order stays as it was.
    EXPECT_EQ(store.entries(), c.after) << int(c.dedupe);
  }
}

TEST_F(HistoryStoreTest, ASharedFileKeepsWhatTheOtherScreenAdded) {
  history::Store mine(history::serviceSearches()), theirs(history::serviceSearches());
  mine.read();
  theirs.add("加油站");
  mine.add("驾校");
  // The service-search store reads its file again before adding, so the entry added through the
  // other store is kept beneath the new one.
  EXPECT_EQ(mine.texts(), (std::vector<std::string>{"驾校", "加油站"}));
  mine.add("a");
  mine.add("A");
  // "a" and "A" are separate entries, so the history holds four.
  EXPECT_EQ(mine.texts().front(), "A") << "case counts";
  EXPECT_EQ(mine.size(), 4u);

  // A history of its own is not read again: what this screen holds stays.
  history::Store lines(history::busLines()), other(history::busLines());
  lines.add(Record{{"busLineName", "1路"}});
  other.add(Record{{"busLineName", "2路"}});
  lines.add(Record{{"busLineName", "3路"}});
  // The bus-line store adds from its own list and does not read again, so the entry the other
  // store added is not among its two.
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(HistoryStoreTest, AFileThatCannotGoIsNotCleared) {
  history::Store store(history::carRemovals());
  store.add(Record{{"carnum", "ab1"}});
  std::filesystem::remove(store.path());
  // The history file is replaced by a folder holding a subfolder, so removing that path fails.
  std::filesystem::create_directories(store.path() / "inside");  // a folder with contents cannot go
  EXPECT_FALSE(store.clear());
  EXPECT_EQ(store.size(), 1u) << "the rows stay with the file";
  // Removes the folder so that later tests find the path free.
  std::filesystem::remove_all(store.path());
}

TEST_F(HistoryStoreTest, ACityKindWithoutAFileKeepsItsPicksForTheRun) {
  // Kind 0 has no file, so its picks are kept only in memory.
  history::Store store(history::cityPicks(0));
  store.add("北京#BJS#bj");
  store.add("上海#SHA#sh");
  // Reading with no file keeps the two picks already held in memory.
  store.read();
  store.add("北京#BJS#bj");
  // The repeated pick comes back to the top without adding a second copy.
  EXPECT_EQ(store.texts(), (std::vector<std::string>{"北京#BJS#bj", "上海#SHA#sh"}));
  EXPECT_TRUE(store.path().empty());
}

}  // namespace
