#pragma once
// The keychain stand-in: one record per item name, each in a private file
// (mode 0600) in a private folder (mode 0700). A save replaces the item whole
// and is atomic, so a crash leaves the old item or the new one. Item files are
// named by a digest of the item name, so no name can reach outside the folder.
//
// What items hold is secret (passwords, device ids): nothing here logs it.
// Not thread-safe by itself; the app calls it from the main thread.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/record.h"

namespace platform::store {

class Keychain {
 public:
  // Items in the sandbox's keychain folder.
  Keychain();
  // Items in that folder; removes what interrupted saves left there.
  explicit Keychain(std::filesystem::path folder);

  // Replaces the item; false when it could not be written (the old item then stays).
  bool save(std::string_view name, const platform::base::Record& item);
  // Nothing when there is no such item, or its file cannot be read or decoded.
  std::optional<platform::base::Record> load(std::string_view name) const;
  // Removes the item if there is one; false only when it exists and stays.
  bool remove(std::string_view name);

  const std::filesystem::path& folder() const { return folder_; }
  // Where an item's file lives (tests check its mode).
  std::filesystem::path itemPath(std::string_view name) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace platform::store
