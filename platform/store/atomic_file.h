#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file in the same folder, are flushed to disk, and the
// temporary file is renamed over the target. A crash leaves the old file or
// the new one, never a mix.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::store {

// Creates the parent folder when it is missing. mode is the new file's
// permission bits (the folder keeps its own). False on any failure; the old
// file is then untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace platform::store
