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
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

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

// One prepared statement. Errors throw std::runtime_error; the router turns
// them into a 500 reply.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // Parameters are numbered from 1, as in the SQL.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bindNull(int index);

  // Runs to the next row: true when a row is ready to read.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  // Columns are numbered from 0.
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Store {
 public:
  // Opens (or creates) the database file and its schema. Throws when it cannot.
  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Statement prepare(std::string_view sql);
  // Held while a handler uses the store; recursive, so helpers may be called under it.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }
  std::int64_t lastInsertId();
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes();
  // Runs SQL without values (BEGIN, COMMIT, ROLLBACK, schema); hold lock().
  void exec(const char* sql);

  // The sample accounts and system parameters. Adds only what is not there
  // yet, so a kept data folder keeps its state across restarts. The sample
  // accounts' messages and favourites come from seedSampleUsers().
  void seed(std::int64_t createdAt);

  std::optional<std::string> systemParam(std::string_view name);
  void setSystemParam(std::string_view name, std::string_view value);

 private:
  void migrate();
  bool hasColumn(std::string_view table, std::string_view column);

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

}  // namespace citysim
