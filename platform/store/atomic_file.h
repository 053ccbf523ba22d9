#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file in the same folder (PATH.tmp-XXXXXX), are flushed to
// disk, and the temporary file is renamed over the target. A crash leaves the
// old file or the new one, never a mix.
//
// A writer holds a lock on its temporary file from creation to rename, so a
// temporary file nobody holds is one whose writer ended mid-write: the sweeps
// below remove only those, and a write removes those of its own file.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::store {

// Creates the parent folder when it is missing. mode is the new file's
// permission bits (the folder keeps its own). False on any failure; the old
// file is then untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Writes all of bytes to the open file at offset at, through interrupted
// calls; false on an error (part may be written).
bool writeAllAt(int fd, std::string_view bytes, off_t at);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Whether name is a temporary file of the file named target (target.tmp-XXXXXX).
bool isTemporaryOf(std::string_view name, std::string_view target);

// Removes the temporary files that writers of path left when they ended
// mid-write. Only regular files of that name pattern go; links are never
// followed, and the temporary file of a write still going on stays. Answers
// how many went.
int removeStaleTemporaries(const std::filesystem::path& path);
// The same for every file of the folder whose name `owns` accepts.
int removeStaleTemporariesIn(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& owns);

// Makes folder the app's alone: the folders missing on the way to it are made
// 0700, and folder itself, new or not, is left 0700. False when it cannot be
// made or is no folder.
bool makePrivateFolder(const std::filesystem::path& folder);

}  // namespace platform::store
