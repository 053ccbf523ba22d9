#pragma once
// The stand-in server's own state in one SQLite file: accounts, sessions,
// messages, favourites, feedback, validation codes and system parameters.
// The schema is created when the store opens; seed() adds the sample rows.
//
// One connection serves every worker thread. A handler holds lock() while it
// uses the store (statements and transactions on one connection would
// otherwise mix between threads); the helpers here take it themselves. Every
// statement is prepared from constant SQL with its values bound: no SQL text
// is built from input.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/store/statement.h"

namespace citysim {

// Names of the server's own settings in the system parameters.
namespace param {
inline constexpr std::string_view kDesKey = "DES_KEY";                    // key text of the DES payloads
inline constexpr std::string_view kMapCloudKey = "LBS_AK";                // access key of the map-cloud search
inline constexpr std::string_view kParkingTable = "LBS_TABLE_PARKING";    // table id of the car parks
inline constexpr std::string_view kBicycleTable = "LBS_TABLE_BICYCLE";    // table id of the bicycle stations
inline constexpr std::string_view kServiceTable = "LBS_TABLE_SERVICE";    // table id of the service points
inline constexpr std::string_view kNewestVersion = "VERSION_NEWEST";      // newest application version, "1.2.3"
inline constexpr std::string_view kVersionNotes = "VERSION_NOTES";        // its change notes, lines joined by "%"
inline constexpr std::string_view kVersionDownload = "VERSION_DOWNLOAD";  // address of its download page
inline constexpr std::string_view kVersionForced = "VERSION_FORCED";      // "1": the update is forced
inline constexpr std::string_view kVersionAlertMinutes = "VERSION_ALERT_MINUTES";  // minutes between update reminders
}  // namespace param

// Statements throw platform::store::SqlError (a std::runtime_error); the
// router turns it into a 500 reply.
using platform::store::Statement;

// The store's lock: recursive, and taken in the order it was asked for. A
// lock that lets whoever is running take it first left a request waiting
// while others, each holding it a millisecond, came and went a hundred
// times before it; in turn, a request waits for at most those that came
// before it.
class FairMutex {
 public:
  void lock();
  void unlock();
  // How many threads wait for it now.
  int waiting();

 private:
  struct Waiter;
  std::mutex mutex_;
  Waiter* first_ = nullptr;  // waiting, in the order they came
  Waiter* last_ = nullptr;
  const void* owner_ = nullptr;  // the holding thread's tag
  int depth_ = 0;
  int waiting_ = 0;
};

class Store {
 public:
  // Opens (or creates) the database file and its schema. Throws when it cannot.
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Statement prepare(std::string_view sql);
  // Held while a handler uses the store; recursive, so helpers may be called
  // under it. Not held while the store is destroyed.
  std::unique_lock<FairMutex> lock() { return std::unique_lock(mutex_); }
  std::int64_t lastInsertId();
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes();
  // Runs SQL without values (schema, pragmas); hold lock().
  void exec(const char* sql);
  // BEGIN, body, COMMIT under lock(); a body that throws is rolled back and
  // the exception goes on.
  void transaction(const std::function<void()>& body);

  // The sample accounts and system parameters. Adds only what is not there
  // yet, so a kept data folder keeps its state across restarts. The sample
  // accounts' messages and favourites come from seedSampleUsers().
  void seed(std::int64_t createdAt);

  // Virtual-machine instructions the server's connection has run, in
  // hundreds (those of a statement's last unfinished hundred are not
  // counted): what requests have cost the store, for tests to compare.
  std::int64_t stepsRun() const { return steps_.load(std::memory_order_relaxed); }

  std::optional<std::string> systemParam(std::string_view name);
  void setSystemParam(std::string_view name, std::string_view value);

 private:
  void migrate();
  void foldNames();
  bool hasColumn(std::string_view table, std::string_view column);

  sqlite3* db_ = nullptr;
  std::atomic<std::int64_t> steps_{0};
  FairMutex mutex_;
  // Copies the write-ahead log into the database file on a thread and
  // connection of its own (store.cpp).
  class Checkpoints;
  std::unique_ptr<Checkpoints> checkpoints_;
};

}  // namespace citysim
