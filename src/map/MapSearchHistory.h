#pragma once
// The search history that the service-station map and "Around Me" share:
// "driversearch.plist" in the documents folder, a property-list array of
// texts, newest first, at most 15, no two equal (case-sensitive). Both
// screens run these same rules on the same file, so a search on one shows
// in the other's drop-down. Main thread only.
#include <filesystem>
#include <string>
#include <vector>

namespace map_history {

inline constexpr std::size_t kMaxEntries = 15;

std::filesystem::path historyFile();

// The file's texts; a missing or unreadable file, or one that is not an
// array, is an empty history. Non-text entries are skipped.
std::vector<std::string> read();

// The writing rule: text first, then the earlier entries without it, cut to
// 15. Returns the new list, which holds even when the write fails.
std::vector<std::string> store(const std::string& text);

// The entries of shown that contain typed; shown itself when none does or
// typed is empty (the drop-down only narrows).
std::vector<std::string> narrow(const std::vector<std::string>& shown, const std::string& typed);

// Moves every entry equal to picked to the front, re-reading the file first
// so that another screen's searches are kept, and writes the result.
std::vector<std::string> moveToFront(const std::string& picked);

}  // namespace map_history
