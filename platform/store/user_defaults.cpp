/*
 * Keeps small values in memory as one JSON object and mirrors the whole object to a file after
 * every change. Every setter and remove() go through store(), which edits the object under mutex_
 * and rewrites the file atomically through writeLocked(). dirty_ stays true only while the last
 * write has failed, and synchronize() retries that write. The getters read under the same mutex
 * and give nothing for an absent key or a value of the wrong kind. standard() hands out one shared
 * instance per preferences path.
 */
#include "platform/store/user_defaults.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"

namespace platform::store {

using platform::base::Record;

std::shared_ptr<UserDefaults> UserDefaults::standard() {
  static std::mutex mutex;
  static std::shared_ptr<UserDefaults> shared;
  // The path is worked out before taking the lock. A caller still holding an earlier instance
  // keeps writing to that instance's own file.
  std::filesystem::path file = Sandbox::preferences() / "defaults.json";
  std::lock_guard lock(mutex);
  // The instance is replaced whenever the sandbox's preferences folder has moved, so each sandbox
  // root gets its own values.
  if (!shared || shared->file() != file) shared = std::make_shared<UserDefaults>(file);
  return shared;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<Record>(Record::object())) {
  // Writes of this file that an earlier run ended half way left their temporary files.
  removeStaleTemporaries(file_);
  // With no file, values_ stays the empty object it was given above.
  if (std::optional<std::string> bytes = readWholeFile(file_)) {
    Record stored = platform::base::parseRecord(*bytes);
    // A stored value that is not an object is left aside with a warning, and the defaults start
    // empty.
    if (stored.is_object()) {
      *values_ = std::move(stored);
    } else {
      platform::base::logWarning("user defaults: {} is damaged; starting empty", file_.string());
    }
  }
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::setText(std::string_view key, std::string_view value) { store(key, std::string(value)); }
void UserDefaults::setInteger(std::string_view key, int64_t value) { store(key, value); }
void UserDefaults::setDouble(std::string_view key, double value) { store(key, value); }
void UserDefaults::setBool(std::string_view key, bool value) { store(key, value); }
void UserDefaults::setRecord(std::string_view key, const Record& value) { store(key, value); }
void UserDefaults::remove(std::string_view key) { store(key, nullptr); }

void UserDefaults::store(std::string_view key, Record value) {
  std::lock_guard lock(mutex_);
  std::string k(key);
  if (value.is_null()) {
    // Removing an absent key changes nothing, so the file is not rewritten and dirty_ keeps its
    // current value.
    if (values_->erase(k) == 0) return;
  } else {
    (*values_)[k] = std::move(value);
  }
  // dirty_ is set before the write, so a failed write leaves it true for synchronize() to retry.
  dirty_ = true;
  writeLocked();
}

bool UserDefaults::writeLocked() {
  // This indents one tab per level and keeps non-ASCII text as UTF-8. The replace handler writes
  // U+FFFD for invalid UTF-8 instead of throwing.
  std::string bytes = values_->dump(1, '\t', false, Record::error_handler_t::replace);
  if (!writeFileAtomically(file_, bytes)) {
    platform::base::logWarning("user defaults: could not write {}", file_.string());
    return false;
  }
  dirty_ = false;
  return true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  // When nothing is pending this is true without touching the disk.
  return !dirty_ || writeLocked();
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_->find(std::string(key));
  if (it == values_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_->find(std::string(key));
  if (it == values_->end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    // Out-of-range or not-a-number doubles have no integer value.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> UserDefaults::number(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_->find(std::string(key));
  // An integer converts, so a stored 5 reads as 5.0.
  if (it == values_->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> UserDefaults::flag(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_->find(std::string(key));
  if (it == values_->end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<Record> UserDefaults::record(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_->find(std::string(key));
  if (it == values_->end()) return std::nullopt;
  // This returns a copy of whatever kind the key holds, text and numbers included.
  return *it;
}

bool UserDefaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_->contains(std::string(key));
}

}  // namespace platform::store
