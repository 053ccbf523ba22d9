#pragma once
// Property-list files as records. Reading accepts XML and binary lists;
// writing always produces XML and replaces the file atomically.
//
// Mapping: dictionary ↔ object, array ↔ array, string, integer, real and
// boolean as themselves. A date reads as ISO 8601 text in UTC
// ("2024-05-01T08:30:00Z") and data as Base64 text; both are written back as
// strings, since records have no date or data type (a record's binary value
// is written as data). Null values have no property-list form and are left out.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/record.h"

namespace platform::store {

// Nothing when the file is missing, unreadable or not a property list. Never throws.
std::optional<platform::base::Record> readPlist(const std::filesystem::path& path);
// The same for a property list's bytes already in memory.
std::optional<platform::base::Record> readPlistBytes(std::string_view bytes);

// Creates missing parent folders. False when the file could not be written;
// the previous file is then left as it was.
bool writePlist(const std::filesystem::path& path, const platform::base::Record& record);

}  // namespace platform::store
