#pragma once
// User defaults: small typed values under text keys that outlast the process.
// Values are kept in a JSON file; every change is written at once, atomically,
// so nothing is lost if the process ends without saying goodbye.
// synchronize() retries a write that failed. Safe to use from any thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"

namespace platform::store {

class UserDefaults {
 public:
  // The app's defaults, in the sandbox's preferences folder. A new sandbox
  // root (tests) gets its own instance.
  static std::shared_ptr<UserDefaults> standard();

  // Reads the file if it exists; a missing or damaged file starts empty.
  // Removes what interrupted writes of it left beside it.
  explicit UserDefaults(std::filesystem::path file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  void setText(std::string_view key, std::string_view value);
  void setInteger(std::string_view key, int64_t value);
  void setDouble(std::string_view key, double value);
  void setBool(std::string_view key, bool value);
  // Any record: an object, an array or a single value. Null removes the key.
  void setRecord(std::string_view key, const platform::base::Record& value);
  void remove(std::string_view key);

  // Each getter answers nothing when the key is absent or holds another kind
  // of value; integer and double convert between each other.
  std::optional<std::string> text(std::string_view key) const;
  std::optional<int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> flag(std::string_view key) const;
  std::optional<platform::base::Record> record(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Writes what is not yet on disk; true when everything is.
  bool synchronize();
  const std::filesystem::path& file() const { return file_; }

 private:
  void store(std::string_view key, platform::base::Record value);
  bool writeLocked();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::unique_ptr<platform::base::Record> values_;  // an object; a pointer keeps json.hpp out of this header
  bool dirty_ = false;
};

}  // namespace platform::store
