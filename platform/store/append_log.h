#pragma once
// Append-only files of one record a line (as JSON lines are), where every
// append is whole or absent for a reader. A line counts once its newline is
// on disk: an append writes the line and its newline together and flushes
// them, and a reader takes only lines that end in a newline, so an append
// still under way, or one cut short when its process ended, is never read.
// The next append first cuts off such a torn tail, so that it can never run
// into the following line. Appends from several threads or processes take
// turns through a lock on the file.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

// Appends line and a newline, creating the file (with mode) and its folder
// when missing. False, and nothing added, when line holds a newline or the
// file cannot be written.
bool appendLine(const std::filesystem::path& file, std::string_view line, mode_t mode = 0600);

// Appends whole lines at once (`text` ends in a newline), with one flush: a
// reader sees each of them whole or not at all. False, and nothing added,
// when text does not end in a newline or the file cannot be written.
bool appendLines(const std::filesystem::path& file, std::string_view text, mode_t mode = 0600);

// The whole lines of the file, oldest first, without their newlines; nothing
// when it is missing or unreadable.
std::vector<std::string> readLines(const std::filesystem::path& file);

}  // namespace platform::store
